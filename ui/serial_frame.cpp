#include "serial_frame.hpp"

#include <QPushButton>
#include <QRadioButton>

#include "twips.hpp"
#include "widgets.hpp"

namespace panneau::ui {

SerialFrame::SerialFrame(const Contexte& contexte, QWidget* parent)
    : Cadre(QStringLiteral("Frame1"), QStringLiteral("Port Série"),
            rect_twips(960, 300, 6795, 2055), parent),
      contexte_(contexte) {
    // Outputs.
    new Contour(QStringLiteral("Shape1(1)"), rect_twips(120, 240, 1215, 1695), this);
    creer_titre(QStringLiteral("Label3(255)"), QStringLiteral("Sorties"),
                rect_twips(480, 360, 675, 195), this);
    constexpr std::array<int, 2> gauche_inter{180, 780};
    const std::array<QString, 2> noms_sortie{QStringLiteral("DTR"), QStringLiteral("RTS")};
    for (int i = 0; i < 2; ++i) {
        auto* inter =
            new Interrupteur(QStringLiteral("Inter1(%1)").arg(i),
                             QPoint(px(gauche_inter[static_cast<std::size_t>(i)]), px(840)),
                             image_interrupteur_initiale(), this);
        inter->setAccessibleName(noms_sortie[static_cast<std::size_t>(i)]);
        brancher_interrupteur(inter, Groupe::Inter1, i, contexte_);
    }
    creer_label(QStringLiteral("Label1(0)"), QStringLiteral("DTR"), rect_twips(180, 1680, 435, 195),
                this);
    creer_label(QStringLiteral("Label2(0)"), QStringLiteral("RTS"), rect_twips(780, 1680, 375, 195),
                this);

    // Inputs.
    new Contour(QStringLiteral("Shape1(2)"), rect_twips(1380, 240, 3015, 1695), this);
    creer_titre(QStringLiteral("Label3(0)"), QStringLiteral("Entrées"),
                rect_twips(2580, 360, 675, 195), this);
    constexpr std::array<int, 4> gauche_lampe{1800, 2460, 3060, 3660};
    constexpr std::array<int, 4> gauche_nom{1680, 2340, 3000, 3540};
    const std::array<QString, 4> noms{QStringLiteral("CTS"), QStringLiteral("DSR"),
                                      QStringLiteral("RI"), QStringLiteral("DCD")};
    for (std::size_t k = 0; k < Shape2_.size(); ++k) {
        Shape2_[k] = new Lampe(QStringLiteral("Shape2(%1)").arg(k),
                               rect_twips(gauche_lampe[k], 720, 195, 255), this);
        Shape2_[k]->setAccessibleName(noms[k]);
        creer_label(QStringLiteral("Label2(%1)").arg(k + 1), noms[k],
                    rect_twips(gauche_nom[k], 1140, 375, 195), this);
    }
    Command1_ = creer_bouton(QStringLiteral("Command1"), QStringLiteral("Acquisition"),
                             rect_twips(1560, 1560, 2655, 315), this);
    Command1_->setAccessibleName(QStringLiteral("Acquisition du port série"));
    Command1_->setAccessibleDescription(
        QStringLiteral("Lit les lignes CTS, DSR, RI et DCD du port série choisi"));
    connect(Command1_, &QPushButton::clicked, this, &SerialFrame::Command1_Click);

    // Port choice.
    new Contour(QStringLiteral("Shape1(0)"), rect_twips(4560, 240, 1935, 1695), this);
    Option1_ = creer_option(QStringLiteral("Option1"), QStringLiteral("Com1"),
                            rect_twips(5100, 420, 915, 255), this);
    Option2_ = creer_option(QStringLiteral("Option2"), QStringLiteral("Com 2"),
                            rect_twips(5100, 900, 855, 375), this);
    Option3_ = creer_option(QStringLiteral("Option3"), QStringLiteral("Com 3"),
                            rect_twips(5100, 1440, 855, 255), this);
    Option1_->setChecked(true);
    const std::array<QRadioButton*, 3> options{Option1_, Option2_, Option3_};
    for (int n = 1; n <= 3; ++n) {
        options[static_cast<std::size_t>(n - 1)]->setAccessibleName(
            QStringLiteral("Port série COM%1").arg(n));
        connect(options[static_cast<std::size_t>(n - 1)], &QRadioButton::clicked, this, [this, n] {
            contexte_.garde.executer([&] { contexte_.noyau.ports.choisir_com(n); });
        });
    }
}

void SerialFrame::Command1_Click() {
    std::array<Couleur, 4> couleurs{};
    if (!contexte_.garde.executer([&] { couleurs = contexte_.noyau.lampes.acquerir_serie(); })) {
        return;
    }
    for (std::size_t k = 0; k < Shape2_.size(); ++k) {
        Shape2_[k]->allumer(couleurs[k]);
    }
}

}  // namespace panneau::ui
