/*
 * Builds the serial port frame: the DTR and RTS switches, the four input lamps with their
 * Acquisition button, and the three COM choices, all placed in twips. Switches go through
 * connect_switch. The button reads the modem status once through context_.link, and live_ keeps
 * the lamps following it. A port click does three things in order: it shows the modem-control byte
 * for the new port, switches the port inside guard, then tells live_.
 */
#include "serial_frame.hpp"

#include <QPushButton>
#include <QRadioButton>

#include "twips.hpp"
#include "widgets.hpp"
#include "wiring_dialog.hpp"

namespace panneau::ui {

SerialFrame::SerialFrame(const FrameContext& context, QWidget* parent)
    : Frame(QStringLiteral("Frame1"), QStringLiteral("Port Série"),
            rect_twips(960, 300, 6795, 2055), parent),
      context_(context) {
    // Outputs.
    new Outline(QStringLiteral("Shape1(1)"), rect_twips(120, 240, 1215, 1695), this);
    make_title(QStringLiteral("Label3(255)"), QStringLiteral("Sorties"),
               rect_twips(480, 360, 675, 195), this);
    constexpr std::array<int, 2> left_inter{180, 780};
    const std::array<QString, 2> output_names{QStringLiteral("DTR"), QStringLiteral("RTS")};
    // i stays an int for the group index and the object names; the casts only index the arrays.
    for (int i = 0; i < 2; ++i) {
        auto* inter_row = new Switch(QStringLiteral("Inter1(%1)").arg(i),
                                     QPoint(px(left_inter[static_cast<std::size_t>(i)]), px(840)),
                                     initial_switch_image(), this);
        inter_row->setAccessibleName(output_names[static_cast<std::size_t>(i)]);
        // Ties switch i to slot i of Group::Inter1. compose_byte later reads those same slots.
        connect_switch(inter_row, Group::Inter1, i, context_);
    }
    make_label(QStringLiteral("Label1(0)"), QStringLiteral("DTR"), rect_twips(180, 1680, 435, 195),
               this);
    make_label(QStringLiteral("Label2(0)"), QStringLiteral("RTS"), rect_twips(780, 1680, 375, 195),
               this);

    // Inputs.
    new Outline(QStringLiteral("Shape1(2)"), rect_twips(1380, 240, 3015, 1695), this);
    make_title(QStringLiteral("Label3(0)"), QStringLiteral("Entrées"),
               rect_twips(2580, 360, 675, 195), this);
    constexpr std::array<int, 4> left_lamp{1800, 2460, 3060, 3660};
    constexpr std::array<int, 4> left_name{1680, 2340, 3000, 3540};
    const std::array<QString, 4> names{QStringLiteral("CTS"), QStringLiteral("DSR"),
                                       QStringLiteral("RI"), QStringLiteral("DCD")};
    // k pairs each lamp with its name and x positions. Labels start at Label2(1), since Label2(0)
    // is the RTS label.
    for (std::size_t k = 0; k < Shape2_.size(); ++k) {
        Shape2_[k] = new Lamp(QStringLiteral("Shape2(%1)").arg(k),
                              rect_twips(left_lamp[k], 720, 195, 255), this);
        Shape2_[k]->setAccessibleName(names[k]);
        make_label(QStringLiteral("Label2(%1)").arg(k + 1), names[k],
                   rect_twips(left_name[k], 1140, 375, 195), this);
    }
    Command1_ = make_button(QStringLiteral("Command1"), QStringLiteral("Acquisition"),
                            rect_twips(1560, 1560, 2655, 315), this);
    Command1_->setAccessibleName(QStringLiteral("Acquisition du port série"));
    Command1_->setAccessibleDescription(
        QStringLiteral("Lit les lignes CTS, DSR, RI et DCD du port série choisi"));
    connect(Command1_, &QPushButton::clicked, this, &SerialFrame::Command1_Click);

    // Port choice.
    new Outline(QStringLiteral("Shape1(0)"), rect_twips(4560, 240, 1935, 1695), this);
    Option1_ = make_option(QStringLiteral("Option1"), QStringLiteral("Com1"),
                           rect_twips(5100, 420, 915, 255), this);
    Option2_ = make_option(QStringLiteral("Option2"), QStringLiteral("Com 2"),
                           rect_twips(5100, 900, 855, 375), this);
    Option3_ = make_option(QStringLiteral("Option3"), QStringLiteral("Com 3"),
                           rect_twips(5100, 1440, 855, 255), this);
    // setChecked emits no clicked signal, so no port handler runs during construction.
    Option1_->setChecked(true);
    const std::array<QRadioButton*, 3> options{Option1_, Option2_, Option3_};
    // n runs 1 to 3 because choisir_com takes the port number; n - 1 indexes the arrays.
    for (int n = 1; n <= 3; ++n) {
        options[static_cast<std::size_t>(n - 1)]->setAccessibleName(
            QStringLiteral("Port série COM%1").arg(n));
        connect(options[static_cast<std::size_t>(n - 1)], &QRadioButton::clicked, this, [this, n] {
            // The new port's lines are to show what DTR and RTS show, from its first open on.
            context_.link.show(
                static_cast<std::int16_t>(com_ports[static_cast<std::size_t>(n - 1)].base +
                                          register_offset(Register::modem_control)),
                compose_byte(context_.panel.switches.states(Group::Inter1)));
            context_.guard.execute([&] { context_.panel.ports.choisir_com(n); });
            // live_ is created later, in add_live_mode. The lambda runs only on a click, after
            // construction, when live_ already exists.
            live_->port_changed();
        });
    }
    add_live_mode();
}

void SerialFrame::add_live_mode() {
    // Four lamps, hence LiveFollow<4>. The address comes from a lambda, so each read follows the
    // port chosen at that moment.
    live_ = std::make_unique<LiveFollow<4>>(
        this, context_.link, context_.guard,
        LiveFollow<4>::Lamps{
            .serial = true,
            .address = [this] { return context_.panel.ports.address(Register::modem_status); },
            .lamps = Shape2_,
            .names = lamp_line_names});
    add_live_entry(acquisition_menu(Command1_), context_.live,
                   [this](bool on) { live_->set_on(on); });
    add_wiring_entry(acquisition_menu(Command1_), this, context_, ConnectorKind::serial);
    // The queued call runs only once control returns to the event loop, after this constructor.
    if (context_.live) {
        // Once the window has loaded: the ports are chosen then.
        QMetaObject::invokeMethod(
            this, [this] { live_->set_on(true); }, Qt::QueuedConnection);
    }
}

void SerialFrame::Command1_Click() {
    context_.link.read_serial(context_.panel.ports.address(Register::modem_status),
                              [this](const std::array<Colour, 4>* colours, const Failure* failure) {
                                  for (std::size_t k = 0; k < Shape2_.size(); ++k) {
                                      if (colours != nullptr) {
                                          Shape2_[k]->light_up((*colours)[k]);
                                      } else {
                                          Shape2_[k]->show_unknown();
                                      }
                                  }
                                  if (failure != nullptr) {
                                      context_.guard.tell(*failure);
                                  }
                              });
}

}  // namespace panneau::ui
