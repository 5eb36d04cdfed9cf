#pragma once

#include <QColor>
#include <QGroupBox>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "input_lamps.hpp"

class QLabel;
class QMouseEvent;
class QPushButton;
class QRadioButton;

namespace panneau::ui {

inline constexpr Colour red_ = 0x000000FF;        // group titles, the line between the panels
inline constexpr Colour dark_green = 0x00008000;  // lamp outlines

// A colour of the panel, laid out 0x00BBGGRR, as a QColor.
QColor colour(Colour c);

// The system colours the panel names: the desktop colour frames the groups of controls.
QColor desktop_colour();

// Tells a click (the left button pressed, then released over the same widget) from a press.
class ClickTracking {
public:
    void appui(const QMouseEvent& event);
    // True when this release completes a click inside `area`.
    bool released(const QMouseEvent& event, const QRect& area);

private:
    bool armed_ = false;
};

// Reports a press of any mouse button and a click.
class Clickable : public QWidget {
    Q_OBJECT
public:
    explicit Clickable(QWidget* parent) : QWidget(parent) {}

signals:
    void pressed_one();
    void was_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickTracking click_;
};

// A switch: shows its picture unscaled from its top-left corner and takes the picture's size.
// Assistive technologies see a check box bearing its accessible name (its line's name), checked
// while the switch is on; it starts off.
class Switch final : public Clickable {
    Q_OBJECT
public:
    Switch(const QString& name, QPoint position, const QPixmap& image, QWidget* parent);

    // Shows the picture of the state the switch has just taken.
    void present(const QPixmap& image, bool engaged);
    const QPixmap& image() const { return image_; }
    bool engaged() const { return engaged_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
    bool engaged_ = false;
};

// A lamp: a circle 13 pixels across, centred in its box, outlined in dark green and filled with
// its colour. Assistive technologies read its accessible name (its line's name) followed by
// "allumée" while it shows lamp_on, "éteinte" otherwise.
class Lamp final : public QWidget {
    Q_OBJECT
public:
    Lamp(const QString& name, QRect geometry_rect, QWidget* parent);

    void light_up(Colour c);
    Colour colour() const { return colour_; }
    bool lit() const { return colour_ == lamp_on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Colour colour_ = lamp_off;
};

// An outline rectangle framing a group of controls: a one-pixel line in the desktop colour,
// transparent inside, deaf to the mouse, nameless to assistive technologies.
class Outline final : public QWidget {
    Q_OBJECT
public:
    Outline(const QString& name, QRect geometry_rect, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A picture shown unscaled at its own size, reporting clicks. Assistive technologies see a
// graphic with the accessible name and description its owner gives it.
class Image final : public Clickable {
    Q_OBJECT
public:
    Image(const QString& name, QPoint position, const QPixmap& image, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
};

// A captioned group frame: an etched border with the caption set into its top edge at the left,
// on the button-face colour. Its children are placed from its outer top-left corner.
class Frame : public QGroupBox {
    Q_OBJECT
public:
    Frame(const QString& name, const QString& title_, QRect geometry_rect, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An opaque left-aligned label in the default colours, breaking at blanks.
QLabel* make_label(const QString& name, const QString& text_, QRect geometry_rect, QWidget* parent);
// A group title: a label in red.
QLabel* make_title(const QString& name, const QString& text_, QRect geometry_rect, QWidget* parent);
QRadioButton* make_option(const QString& name, const QString& text_, QRect geometry_rect,
                          QWidget* parent);
QPushButton* make_button(const QString& name, const QString& text_, QRect geometry_rect,
                         QWidget* parent);

}  // namespace panneau::ui
