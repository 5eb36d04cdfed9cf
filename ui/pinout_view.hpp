#pragma once

#include "widgets.hpp"

namespace panneau::ui {

// "Brochages des ports": the pin assignments of both connectors, over the panels. Hidden at
// start; a click on it or on either picture hides it again.
class PinoutView final : public Frame {
    Q_OBJECT
public:
    explicit PinoutView(QWidget* parent);

    // Shows the view at its full height.
    void open_it();
    void shut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickTracking click_;
};

}  // namespace panneau::ui
