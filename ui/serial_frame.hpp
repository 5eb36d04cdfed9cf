#pragma once

#include "widgets.hpp"

#include <array>

#include "contexte.hpp"

class QRadioButton;
class QPushButton;

namespace panneau::ui {

class Interrupteur;
class Lampe;

// "Port Série": the DTR and RTS switches, the CTS, DSR, RI and DCD lamps with their
// "Acquisition" button, and the choice of the COM port.
class SerialFrame final : public Cadre {
    Q_OBJECT
public:
    SerialFrame(const Contexte& contexte, QWidget* parent);

    std::array<QRadioButton*, 3> options() const { return {Option1_, Option2_, Option3_}; }
    QPushButton* Command1() const { return Command1_; }

private:
    void Command1_Click();

    Contexte contexte_;
    std::array<Lampe*, 4> Shape2_{};
    QPushButton* Command1_ = nullptr;
    QRadioButton* Option1_ = nullptr;
    QRadioButton* Option2_ = nullptr;
    QRadioButton* Option3_ = nullptr;
};

}  // namespace panneau::ui
