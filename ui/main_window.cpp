#include "main_window.hpp"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <ostream>
#include <utility>

#include "messages.hpp"
#include "parallel_frame.hpp"
#include "pinout_view.hpp"
#include "serial_frame.hpp"
#include "twips.hpp"
#include "widgets.hpp"

namespace panneau::ui {

namespace {

// The client area: the background texture drawn once at its top-left corner, unscaled and
// clipped, the button-face colour beyond it, and the red line between the two panels.
class ZoneClient final : public QWidget {
public:
    explicit ZoneClient(QWidget* parent) : QWidget(parent), fond_(QStringLiteral(":/fond.bmp")) {
        setObjectName(QStringLiteral("Form1.client"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.drawPixmap(0, 0, fond_);
        // Line1, from (960, 2400) to (7740, 2400).
        p.setPen(QPen(couleur(rouge), 0));
        p.drawLine(px(960), px(2400), px(7740), px(2400));
    }

private:
    QPixmap fond_;
};

constexpr int largeur_client = 9015;
constexpr int hauteur_client = 7650;
constexpr int gauche_ecran = 1725;
constexpr int haut_ecran = 720;

}  // namespace

MainWindow::MainWindow(std::unique_ptr<SerialDevice> MSComm1, PortAccess& acces,
                       std::string dossier, std::ostream& erreurs, DescriptionPorts description)
    : MSComm1_(std::move(MSComm1)),
      noyau_(acces, *MSComm1_, std::move(dossier)),
      erreurs_(erreurs),
      moteur_(std::move(description.moteur)),
      garde_(this, erreurs),
      images_(erreurs) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("DLL pour piloter les ports d 'un PC"));
    setWindowIcon(QIcon(QStringLiteral(":/panneau-ports.ico")));

    n_fichier_ = menuBar()->addMenu(QStringLiteral("Fichier"));
    n_fichier_->setObjectName(QStringLiteral("n_fichier"));
    n_a_propos_ = n_fichier_->addAction(QStringLiteral("à propos de ..."));
    n_a_propos_->setObjectName(QStringLiteral("n_a_propos"));
    n_quit_ = menuBar()->addAction(QStringLiteral("Quitter"));
    n_quit_->setObjectName(QStringLiteral("n_quit"));
    connect(n_a_propos_, &QAction::triggered, this, &MainWindow::n_a_propos_Click);
    connect(n_quit_, &QAction::triggered, this, &MainWindow::n_quit_Click);

    auto* client = new ZoneClient(this);
    setCentralWidget(client);
    const Contexte contexte{noyau_, garde_, images_};
    // Created bottom-most first: Frame3 lies over Frame2, which lies over Frame1.
    auto* Frame1 = new SerialFrame(contexte, client);
    auto* Frame2 = new ParallelFrame(contexte, client);
    auto* Frame3 = new PinoutView(client);
    connect(Frame2, &ParallelFrame::brochage_demande, Frame3, &PinoutView::ouvrir);

    // Focus order: the COM options, the two "Acquisition" buttons, the LPT options, then
    // "Brochage des ports ".
    const auto com = Frame1->options();
    const auto lpt = Frame2->options();
    const std::array<QWidget*, 9> ordre{
        com[0], com[1], com[2], Frame1->Command1(), Frame2->Command2(),
        lpt[0], lpt[1], lpt[2], Frame2->Command3()};
    for (std::size_t i = 0; i + 1 < ordre.size(); ++i) {
        setTabOrder(ordre[i], ordre[i + 1]);
    }
    for (std::size_t i = 0; i < com.size(); ++i) {
        com[i]->setToolTip(description.com[i]);
        lpt[i]->setToolTip(description.lpt[i]);
    }

    // The client area is 601 x 510 pixels, its top-left corner at (115, 48) on the screen.
    const int hauteur_menu = menuBar()->sizeHint().height();
    setGeometry(px(gauche_ecran), px(haut_ecran) - hauteur_menu, px(largeur_client),
                px(hauteur_client) + hauteur_menu);
    com[0]->setFocus();

    Form_Load();
}

MainWindow::~MainWindow() = default;

void MainWindow::Form_Load() {
    if (!MSComm1_->PortOpen()) {
        // The window opens all the same; the reason goes to the error stream.
        try {
            MSComm1_->set_PortOpen(true);
        } catch (const PortAccessError& e) {
            erreurs_ << "panneau-ports: " << message_echec(e.echec()) << std::endl;
        }
    }
    noyau_.ports.init_ports();
}

void MainWindow::n_a_propos_Click() {
    QMessageBox::information(
        this, QString::fromUtf8(titre_a_propos),
        QStringLiteral("Dll pour piloter les ports d'un PC ver1.0\n") + moteur_);
}

void MainWindow::n_quit_Click() {
    if (MSComm1_->PortOpen()) {
        MSComm1_->set_PortOpen(false);
    }
    QApplication::exit(0);
}

}  // namespace panneau::ui
