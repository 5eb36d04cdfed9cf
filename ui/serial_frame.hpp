#pragma once

#include "widgets.hpp"

#include <array>

#include "frame_context.hpp"

class QRadioButton;
class QPushButton;

namespace panneau::ui {

class Switch;
class Lamp;

// "Port Série": the DTR and RTS switches, the CTS, DSR, RI and DCD lamps with their
// "Acquisition" button, and the choice of the COM port.
class SerialFrame final : public Frame {
    Q_OBJECT
public:
    SerialFrame(const FrameContext& context, QWidget* parent);

    std::array<QRadioButton*, 3> options() const { return {Option1_, Option2_, Option3_}; }
    QPushButton* Command1() const { return Command1_; }

private:
    void Command1_Click();

    FrameContext context_;
    std::array<Lamp*, 4> Shape2_{};
    QPushButton* Command1_ = nullptr;
    QRadioButton* Option1_ = nullptr;
    QRadioButton* Option2_ = nullptr;
    QRadioButton* Option3_ = nullptr;
};

}  // namespace panneau::ui
