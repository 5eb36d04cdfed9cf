#include "parallel_frame.hpp"

#include <QPushButton>
#include <QRadioButton>

#include "twips.hpp"
#include "widgets.hpp"

namespace panneau::ui {

namespace {

struct Place {
    int gauche;
    int haut;
    int largeur;
    int hauteur;
};

}  // namespace

ParallelFrame::ParallelFrame(const Contexte& contexte, QWidget* parent)
    : Cadre(QStringLiteral("Frame2"), QStringLiteral("Port parallèle"),
            rect_twips(960, 2460, 6795, 4935), parent),
      contexte_(contexte) {
    // Control outputs.
    new Contour(QStringLiteral("Shape1(3)"), rect_twips(120, 300, 2775, 1875), this);
    creer_titre(QStringLiteral("Label3(1)"), QStringLiteral("Sorties"),
                rect_twips(1140, 360, 675, 195), this);
    const std::array<QString, 4> noms_controle{QStringLiteral("STROBE*"),
                                               QStringLiteral("AUTO FEED*"), QStringLiteral("INIT"),
                                               QStringLiteral("SELECT IN*")};
    constexpr std::array<int, 4> gauche_inter3{240, 780, 1320, 1920};
    for (int i = 0; i < 4; ++i) {
        auto* inter =
            new Interrupteur(QStringLiteral("inter3(%1)").arg(i),
                             QPoint(px(gauche_inter3[static_cast<std::size_t>(i)]), px(660)),
                             image_interrupteur_initiale(), this);
        inter->setAccessibleName(noms_controle[static_cast<std::size_t>(i)]);
        brancher_interrupteur(inter, Groupe::inter3, i, contexte_);
    }
    // Created bottom-most first: "INIT" lies over "AUTO FEED*", which lies over "STROBE*".
    constexpr std::array<Place, 4> places_controle{{{180, 1860, 735, 195},
                                                    {780, 1440, 615, 435},
                                                    {1320, 1860, 435, 195},
                                                    {1800, 1440, 615, 495}}};
    for (std::size_t i = 0; i < noms_controle.size(); ++i) {
        const Place& p = places_controle[i];
        creer_label(QStringLiteral("Label1(%1)").arg(i + 1), noms_controle[i],
                    rect_twips(p.gauche, p.haut, p.largeur, p.hauteur), this);
    }

    // Status inputs.
    new Contour(QStringLiteral("Shape1(4)"), rect_twips(3120, 300, 3435, 1875), this);
    creer_titre(QStringLiteral("Label3(2)"), QStringLiteral("Entrées"),
                rect_twips(4620, 420, 675, 195), this);
    // From left to right: status bits 3 (ERROR) to 7 (BUSY*).
    constexpr std::array<int, 5> gauche_led{3480, 4080, 4740, 5400, 6000};
    constexpr std::array<int, 5> gauche_nom{3300, 3960, 4680, 5340, 5940};
    constexpr std::array<int, 5> largeur_nom{615, 615, 555, 375, 495};
    constexpr std::array<int, 5> index_nom{8, 7, 6, 5, 9};
    const std::array<QString, 5> noms_etat{QStringLiteral("ERROR"), QStringLiteral("SELECT"),
                                           QStringLiteral("PAPER"), QStringLiteral("ACK"),
                                           QStringLiteral("BUSY*")};
    for (std::size_t k = 0; k < led1_.size(); ++k) {
        led1_[k] = new Lampe(QStringLiteral("led1(%1)").arg(k + 3),
                             rect_twips(gauche_led[k], 840, 195, 255), this);
        led1_[k]->setAccessibleName(noms_etat[k]);
        creer_label(QStringLiteral("Label2(%1)").arg(index_nom[k]), noms_etat[k],
                    rect_twips(gauche_nom[k], 1200, largeur_nom[k], 195), this);
    }
    Command2_ = creer_bouton(QStringLiteral("Command2"), QStringLiteral("Acquisition"),
                             rect_twips(3300, 1740, 3015, 315), this);
    Command2_->setAccessibleName(QStringLiteral("Acquisition du port parallèle"));
    Command2_->setAccessibleDescription(QStringLiteral(
        "Lit les lignes ERROR, SELECT, PAPER, ACK et BUSY* du port parallèle choisi"));
    connect(Command2_, &QPushButton::clicked, this, &ParallelFrame::Command2_Click);

    // Data outputs, D7 at the left to D0 at the right.
    new Contour(QStringLiteral("Shape1(5)"), rect_twips(120, 2580, 5055, 1875), this);
    creer_titre(QStringLiteral("Label3(3)"), QStringLiteral("Sorties"),
                rect_twips(2100, 2700, 675, 195), this);
    constexpr std::array<int, 8> gauche_d7{300, 900, 1500, 2100, 2700, 3300, 3900, 4500};
    constexpr std::array<int, 8> gauche_nom_d{360, 960, 1620, 2220, 2760, 3360, 4020, 4620};
    for (std::size_t colonne = 0; colonne < gauche_d7.size(); ++colonne) {
        const int i = 7 - static_cast<int>(colonne);
        auto* inter = new Interrupteur(QStringLiteral("d7(%1)").arg(i),
                                       QPoint(px(gauche_d7[colonne]), px(3180)),
                                       image_interrupteur_initiale(), this);
        inter->setAccessibleName(QStringLiteral("D%1").arg(i));
        brancher_interrupteur(inter, Groupe::d7, i, contexte_);
        creer_label(QStringLiteral("Label1(%1)").arg(colonne + 5), QStringLiteral("D%1").arg(i),
                    rect_twips(gauche_nom_d[colonne], 4020, 255, 195), this);
    }

    // Port choice.
    new Contour(QStringLiteral("Shape1(6)"), rect_twips(5220, 2580, 1335, 1875), this);
    Option5_ = creer_option(QStringLiteral("Option5"), QStringLiteral("LPT1"),
                            rect_twips(5460, 2820, 855, 375), this);
    Option6_ = creer_option(QStringLiteral("Option6"), QStringLiteral("LPT2"),
                            rect_twips(5460, 3420, 1035, 315), this);
    Option7_ = creer_option(QStringLiteral("Option7"), QStringLiteral("LPT3"),
                            rect_twips(5460, 3960, 855, 315), this);
    Option5_->setChecked(true);
    const std::array<QRadioButton*, 3> options{Option5_, Option6_, Option7_};
    for (int n = 1; n <= 3; ++n) {
        options[static_cast<std::size_t>(n - 1)]->setAccessibleName(
            QStringLiteral("Port parallèle LPT%1").arg(n));
        connect(options[static_cast<std::size_t>(n - 1)], &QRadioButton::clicked, this,
                [this, n] { contexte_.noyau.ports.choisir_lpt(n); });
    }

    Command3_ = creer_bouton(QStringLiteral("Command3"), QStringLiteral("Brochage des ports "),
                             rect_twips(120, 4560, 6435, 315), this);
    Command3_->setAccessibleDescription(
        QStringLiteral("Montre le brochage des connecteurs série et parallèle"));
    connect(Command3_, &QPushButton::clicked, this, &ParallelFrame::brochage_demande);
}

void ParallelFrame::Command2_Click() {
    std::array<Couleur, 5> couleurs{};
    if (!contexte_.garde.executer(
            [&] { couleurs = contexte_.noyau.lampes.acquerir_parallele(); })) {
        return;
    }
    // The colours come for led1(7), led1(6), led1(5), led1(4), led1(3), in that order.
    for (std::size_t i = 0; i < couleurs.size(); ++i) {
        led1_[led1_.size() - 1 - i]->allumer(couleurs[i]);
    }
}

}  // namespace panneau::ui
