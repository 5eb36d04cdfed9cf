/*
 * Builds the "Port parallèle" frame: four control switches, eight data switches, five status lamps
 * with their "Acquisition" button, the LPT choice and the pinout button, all placed by twip
 * rectangles. Switches report through connect_switch to the shared context. The Acquisition button
 * reads the chosen port's status register once through context_.link and colours the lamps, while
 * a LiveFollow keeps the same lamps updated when live mode is on. Choosing another LPT first
 * writes the control switches' byte to the new port's control register, then changes the port
 * choice and tells the live follower.
 */
#include "parallel_frame.hpp"

#include <QPushButton>
#include <QRadioButton>

#include "twips.hpp"
#include "widgets.hpp"
#include "wiring_dialog.hpp"

namespace panneau::ui {

namespace {

// Position and size, in twips, of one control-line label.
struct Spot {
    int left_x;
    int top_y;
    int width_twips;
    int height_twips;
};

}  // namespace

ParallelFrame::ParallelFrame(const FrameContext& context, QWidget* parent)
    : Frame(QStringLiteral("Frame2"), QStringLiteral("Port parallèle"),
            rect_twips(960, 2460, 6795, 4935), parent),
      context_(context) {
    // Control outputs.
    new Outline(QStringLiteral("Shape1(3)"), rect_twips(120, 300, 2775, 1875), this);
    make_title(QStringLiteral("Label3(1)"), QStringLiteral("Sorties"),
               rect_twips(1140, 360, 675, 195), this);
    const std::array<QString, 4> control_names{QStringLiteral("STROBE*"),
                                               QStringLiteral("AUTO FEED*"), QStringLiteral("INIT"),
                                               QStringLiteral("SELECT IN*")};
    // Left edges, in twips, of the four control switches, in the order of control_names, so switch
    // i of Group::inter3 carries control_names[i].
    constexpr std::array<int, 4> left_inter3{240, 780, 1320, 1920};
    for (int i = 0; i < 4; ++i) {
        auto* inter_row = new Switch(QStringLiteral("inter3(%1)").arg(i),
                                     QPoint(px(left_inter3[static_cast<std::size_t>(i)]), px(660)),
                                     initial_switch_image(), this);
        inter_row->setAccessibleName(control_names[static_cast<std::size_t>(i)]);
        connect_switch(inter_row, Group::inter3, i, context_);
    }
    // Created bottom-most first: "INIT" lies over "AUTO FEED*", which lies over "STROBE*".
    constexpr std::array<Spot, 4> control_spots{{{180, 1860, 735, 195},
                                                 {780, 1440, 615, 435},
                                                 {1320, 1860, 435, 195},
                                                 {1800, 1440, 615, 495}}};
    // These labels are numbered Label1(1) to Label1(4); the data labels continue from Label1(5).
    for (std::size_t i = 0; i < control_names.size(); ++i) {
        const Spot& p = control_spots[i];
        make_label(QStringLiteral("Label1(%1)").arg(i + 1), control_names[i],
                   rect_twips(p.left_x, p.top_y, p.width_twips, p.height_twips), this);
    }

    // Status inputs.
    new Outline(QStringLiteral("Shape1(4)"), rect_twips(3120, 300, 3435, 1875), this);
    make_title(QStringLiteral("Label3(2)"), QStringLiteral("Entrées"),
               rect_twips(4620, 420, 675, 195), this);
    // From left to right: status bits 3 (ERROR) to 7 (BUSY*).
    constexpr std::array<int, 5> left_led{3480, 4080, 4740, 5400, 6000};
    constexpr std::array<int, 5> left_name{3300, 3960, 4680, 5340, 5940};
    constexpr std::array<int, 5> name_width{615, 615, 555, 375, 495};
    // The Label2 numbers do not follow the left-to-right order: ERROR gets Label2(8), ACK
    // Label2(5) and BUSY* Label2(9).
    constexpr std::array<int, 5> name_index{8, 7, 6, 5, 9};
    const std::array<QString, 5> status_names{QStringLiteral("ERROR"), QStringLiteral("SELECT"),
                                              QStringLiteral("PAPER"), QStringLiteral("ACK"),
                                              QStringLiteral("BUSY*")};
    // led1_[k] is named led1(k + 3), so led1_[0] is ERROR (bit 3) and led1_[4] is BUSY* (bit 7),
    // matching the header's indexing by status bit - 3.
    for (std::size_t k = 0; k < led1_.size(); ++k) {
        led1_[k] = new Lamp(QStringLiteral("led1(%1)").arg(k + 3),
                            rect_twips(left_led[k], 840, 195, 255), this);
        led1_[k]->setAccessibleName(status_names[k]);
        make_label(QStringLiteral("Label2(%1)").arg(name_index[k]), status_names[k],
                   rect_twips(left_name[k], 1200, name_width[k], 195), this);
    }
    // Command2_ must exist before add_live_mode runs, since that function hangs its menu entries
    // on this button's acquisition menu.
    Command2_ = make_button(QStringLiteral("Command2"), QStringLiteral("Acquisition"),
                            rect_twips(3300, 1740, 3015, 315), this);
    Command2_->setAccessibleName(QStringLiteral("Acquisition du port parallèle"));
    Command2_->setAccessibleDescription(QStringLiteral(
        "Lit les lignes ERROR, SELECT, PAPER, ACK et BUSY* du port parallèle choisi"));
    connect(Command2_, &QPushButton::clicked, this, &ParallelFrame::Command2_Click);

    // Data outputs, D7 at the left to D0 at the right.
    new Outline(QStringLiteral("Shape1(5)"), rect_twips(120, 2580, 5055, 1875), this);
    make_title(QStringLiteral("Label3(3)"), QStringLiteral("Sorties"),
               rect_twips(2100, 2700, 675, 195), this);
    constexpr std::array<int, 8> left_d7{300, 900, 1500, 2100, 2700, 3300, 3900, 4500};
    constexpr std::array<int, 8> left_name_d{360, 960, 1620, 2220, 2760, 3360, 4020, 4620};
    for (std::size_t column = 0; column < left_d7.size(); ++column) {
        // Column 0 holds D7 and column 7 holds D0; for example column 2 gives i = 5, switch d7(5)
        // and label Label1(7).
        const int i = 7 - static_cast<int>(column);
        auto* inter_row =
            new Switch(QStringLiteral("d7(%1)").arg(i), QPoint(px(left_d7[column]), px(3180)),
                       initial_switch_image(), this);
        inter_row->setAccessibleName(QStringLiteral("D%1").arg(i));
        connect_switch(inter_row, Group::d7, i, context_);
        make_label(QStringLiteral("Label1(%1)").arg(column + 5), QStringLiteral("D%1").arg(i),
                   rect_twips(left_name_d[column], 4020, 255, 195), this);
    }

    // Port choice.
    new Outline(QStringLiteral("Shape1(6)"), rect_twips(5220, 2580, 1335, 1875), this);
    Option5_ = make_option(QStringLiteral("Option5"), QStringLiteral("LPT1"),
                           rect_twips(5460, 2820, 855, 375), this);
    Option6_ = make_option(QStringLiteral("Option6"), QStringLiteral("LPT2"),
                           rect_twips(5460, 3420, 1035, 315), this);
    Option7_ = make_option(QStringLiteral("Option7"), QStringLiteral("LPT3"),
                           rect_twips(5460, 3960, 855, 315), this);
    // LPT1 is the port chosen at start.
    Option5_->setChecked(true);
    const std::array<QRadioButton*, 3> options{Option5_, Option6_, Option7_};
    for (int n = 1; n <= 3; ++n) {
        options[static_cast<std::size_t>(n - 1)]->setAccessibleName(
            QStringLiteral("Port parallèle LPT%1").arg(n));
        // The captured n runs from 1 to 3, and n - 1 indexes both options and lpt_ports. live_ is
        // only used on a click, by which time add_live_mode below has set it.
        connect(options[static_cast<std::size_t>(n - 1)], &QRadioButton::clicked, this, [this, n] {
            // A fresh claim of the new port is to load what the control switches show.
            context_.link.show(
                static_cast<std::int16_t>(lpt_ports[static_cast<std::size_t>(n - 1)].base +
                                          register_offset(Register::parallel_control)),
                compose_byte(context_.panel.switches.states(Group::inter3)));
            // The write above takes its address from lpt_ports rather than from ports.address,
            // because ports still answers for the previous port until this call.
            context_.panel.ports.choisir_lpt(n);
            live_->port_changed();
        });
    }
    // Runs after led1_ and Command2_ are set, since it hands both on.
    add_live_mode();

    Command3_ = make_button(QStringLiteral("Command3"), QStringLiteral("Brochage des ports "),
                            rect_twips(120, 4560, 6435, 315), this);
    Command3_->setAccessibleDescription(
        QStringLiteral("Montre le brochage des connecteurs série et parallèle"));
    connect(Command3_, &QPushButton::clicked, this, &ParallelFrame::pinout_requested);
}

// The address is a lambda over context_.panel.ports, so each live read goes to the LPT chosen at
// that moment, not the one chosen at construction.
void ParallelFrame::add_live_mode() {
    // In the order of the status decoding: led1(7) down to led1(3).
    live_ = std::make_unique<LiveFollow<5>>(
        this, context_.link, context_.guard,
        LiveFollow<5>::Lamps{
            .serial = false,
            .address = [this] { return context_.panel.ports.address(Register::parallel_status); },
            .lamps = {led1_[4], led1_[3], led1_[2], led1_[1], led1_[0]},
            .names = status_line_names});
    // The live entry starts from context_.live and switches following on or off through live_.
    add_live_entry(acquisition_menu(Command2_), context_.live,
                   [this](bool on) { live_->set_on(on); });
    add_wiring_entry(acquisition_menu(Command2_), this, context_, ConnectorKind::parallel);
    // Queued, set_on(true) runs from the event loop after the constructor has returned, not during
    // it.
    if (context_.live) {
        // Once the window has loaded: the ports are chosen then.
        QMetaObject::invokeMethod(
            this, [this] { live_->set_on(true); }, Qt::QueuedConnection);
    }
}

// One read of the chosen port's status register; the callback gets colours or null, and a failure
// or null, and handles each on its own.
void ParallelFrame::Command2_Click() {
    context_.link.read_parallel(
        context_.panel.ports.address(Register::parallel_status),
        [this](const std::array<Colour, 5>* colours, const Failure* failure) {
            // The colours come for led1(7), led1(6), led1(5), led1(4), led1(3), in that order.
            for (std::size_t i = 0; i < led1_.size(); ++i) {
                // The colours run from bit 7 down, so i = 0 lands on led1_[4] (BUSY*, led1(7)) and
                // i = 4 on led1_[0] (ERROR, led1(3)).
                Lamp* lamp = led1_[led1_.size() - 1 - i];
                if (colours != nullptr) {
                    lamp->light_up((*colours)[i]);
                } else {
                    // Without colours every lamp shows unknown, so no colour from an earlier read
                    // stays lit.
                    lamp->show_unknown();
                }
            }
            // A failure is reported even when colours came with it; a null failure means there is
            // nothing to report.
            if (failure != nullptr) {
                context_.guard.tell(*failure);
            }
        });
}

}  // namespace panneau::ui
