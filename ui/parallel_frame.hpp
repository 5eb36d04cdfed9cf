#pragma once

#include "widgets.hpp"

#include <array>

#include "frame_context.hpp"

class QRadioButton;
class QPushButton;

namespace panneau::ui {

class Lamp;

// "Port parallèle": the four control switches, the eight data switches, the five status lamps
// with their "Acquisition" button, the choice of the LPT port and the button that opens the
// pin assignments.
class ParallelFrame final : public Frame {
    Q_OBJECT
public:
    ParallelFrame(const FrameContext& context, QWidget* parent);

    QPushButton* Command2() const { return Command2_; }
    QPushButton* Command3() const { return Command3_; }
    std::array<QRadioButton*, 3> options() const { return {Option5_, Option6_, Option7_}; }

signals:
    // "Brochage des ports " was clicked.
    void pinout_requested();

private:
    void Command2_Click();

    FrameContext context_;
    // led1(3) to led1(7), indexed by status bit - 3.
    std::array<Lamp*, 5> led1_{};
    QPushButton* Command2_ = nullptr;
    QPushButton* Command3_ = nullptr;
    QRadioButton* Option5_ = nullptr;
    QRadioButton* Option6_ = nullptr;
    QRadioButton* Option7_ = nullptr;
};

}  // namespace panneau::ui
