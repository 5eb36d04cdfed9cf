#pragma once

#include "widgets.hpp"

namespace panneau::ui {

// "Brochages des ports": the pin assignments of both connectors, over the panels. Hidden at
// start; a click on it or on either picture hides it again.
class PinoutView final : public Cadre {
    Q_OBJECT
public:
    explicit PinoutView(QWidget* parent);

    // Shows the view at its full height.
    void ouvrir();
    void fermer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SuiviClic clic_;
};

}  // namespace panneau::ui
