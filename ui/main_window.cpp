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
#include "port_menu.hpp"
#include "serial_frame.hpp"
#include "twips.hpp"
#include "widgets.hpp"

namespace panneau::ui {

namespace {

// The client area: the background texture drawn once at its top-left corner, unscaled and
// clipped, the button-face colour beyond it, and the red line between the two panels.
class ClientArea final : public QWidget {
public:
    explicit ClientArea(QWidget* parent)
        : QWidget(parent), backdrop_(QStringLiteral(":/fond.bmp")) {
        setObjectName(QStringLiteral("Form1.client"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.drawPixmap(0, 0, backdrop_);
        // Line1, from (960, 2400) to (7740, 2400).
        p.setPen(QPen(colour(red_), 0));
        p.drawLine(px(960), px(2400), px(7740), px(2400));
    }

private:
    QPixmap backdrop_;
};

constexpr int client_width = 9015;
constexpr int client_height = 7650;
constexpr int screen_left = 1725;
constexpr int screen_top = 720;

}  // namespace

MainWindow::MainWindow(std::unique_ptr<SerialDevice> MSComm1, PortAccess& access,
                       std::string folder, std::ostream& errors, PortDescription description,
                       PortDevices* devices)
    : MSComm1_(std::move(MSComm1)),
      kernel_(access, *MSComm1_, std::move(folder)),
      errors_(errors),
      engine_(std::move(description.engine)),
      guard_(this, errors),
      images_(errors) {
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

    auto* client = new ClientArea(this);
    setCentralWidget(client);
    const FrameContext context{kernel_, guard_, images_};
    // Created bottom-most first: Frame3 lies over Frame2, which lies over Frame1.
    auto* Frame1 = new SerialFrame(context, client);
    auto* Frame2 = new ParallelFrame(context, client);
    auto* Frame3 = new PinoutView(client);
    connect(Frame2, &ParallelFrame::pinout_requested, Frame3, &PinoutView::open_it);

    // Focus order: the COM options, the two "Acquisition" buttons, the LPT options, then
    // "Brochage des ports ".
    const auto com = Frame1->options();
    const auto lpt = Frame2->options();
    const std::array<QWidget*, 9> order{
        com[0], com[1], com[2], Frame1->Command1(), Frame2->Command2(),
        lpt[0], lpt[1], lpt[2], Frame2->Command3()};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    for (std::size_t i = 0; i < com.size(); ++i) {
        com[i]->setToolTip(description.com[i]);
        lpt[i]->setToolTip(description.lpt[i]);
    }
    if (devices != nullptr) {
        install_port_menus(com, lpt, *devices, guard_, this, errors);
    }

    // The client area is 601 x 510 pixels, its top-left corner at (115, 48) on the screen.
    const int menu_height = menuBar()->sizeHint().height();
    setGeometry(px(screen_left), px(screen_top) - menu_height, px(client_width),
                px(client_height) + menu_height);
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
            errors_ << "panneau-ports: " << failure_message(e.failure()) << std::endl;
        }
    }
    kernel_.ports.init_ports();
}

void MainWindow::n_a_propos_Click() {
    QMessageBox::information(
        this, QString::fromUtf8(about_title),
        QStringLiteral("Dll pour piloter les ports d'un PC ver1.0\n") + engine_);
}

void MainWindow::n_quit_Click() {
    if (MSComm1_->PortOpen()) {
        MSComm1_->set_PortOpen(false);
    }
    QApplication::exit(0);
}

}  // namespace panneau::ui
