/*
 * Builds the panel's widgets: switches and pictures that report presses and clicks, lamps drawn as
 * circles, outline rectangles, captioned frames, and helpers that make labels, red titles, radio
 * options and buttons. Switch, Lamp, Image and Outline each call declare_accessibility in their
 * constructor, so the accessibility factory is installed before Qt first asks for one of their
 * interfaces. Clickable sends every press and release through a ClickTracking, which emits
 * was_clicked only for a left release inside the widget that follows a left press. Switch::present
 * and Lamp::light_up repaint every time but tell assistive technologies only when the state they
 * expose has changed.
 */
#include "widgets.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace panneau::ui {

namespace {

// What assistive technologies (AT-SPI on Linux) see of a switch: what Qt shows of a checkable
// button, a check box checked while the switch is on. It is never shown pressed: a press flips it
// at once.
class AccessibleSwitch final : public QAccessibleWidget {
public:
    explicit AccessibleSwitch(Switch* switch_)
        : QAccessibleWidget(switch_, QAccessible::CheckBox) {}

    // Starts from the widget's usual state, then forces checkable, takes checked from engaged()
    // and clears pressed, whatever the mouse is doing.
    QAccessible::State state() const override {
        QAccessible::State etat = QAccessibleWidget::state();
        etat.checkable = true;
        etat.checked = static_cast<const Switch*>(widget())->engaged();
        etat.pressed = false;
        return etat;
    }
};

// What they see of a lamp: a graphic whose name ends with whether it is lit.
class AccessibleLamp final : public QAccessibleWidget {
public:
    explicit AccessibleLamp(Lamp* lamp_) : QAccessibleWidget(lamp_, QAccessible::Graphic) {}

    // Only the Name text is changed; every other kind comes from the base class. For a lamp whose
    // accessible name is X, a lit lamp reads "X allumée".
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) {
            return QAccessibleWidget::text(t);
        }
        const auto* lamp_ = static_cast<const Lamp*>(widget());
        return lamp_->accessibleName() +
               (lamp_->lit() ? QStringLiteral(" allumée") : QStringLiteral(" éteinte"));
    }
};

// An outline rectangle is drawing only: a filler with no name (Qt would lend it the title of the
// frame around it).
class AccessibleOutline final : public QAccessibleWidget {
public:
    explicit AccessibleOutline(Outline* outline)
        : QAccessibleWidget(outline, QAccessible::Client) {}

    // Returns an empty string for every text kind, so both name and description are empty.
    QString text(QAccessible::Text) const override { return {}; }
};

// Qt calls the installed factory for each object it needs an interface for; returning nullptr for
// any other class leaves Qt to its usual interfaces. Images need no subclass: a plain Graphic
// interface already reads their accessible name and description.
QAccessibleInterface* accessible_factory(const QString&, QObject* object) {
    if (auto* switch_ = qobject_cast<Switch*>(object)) {
        return new AccessibleSwitch(switch_);
    }
    if (auto* lamp_ = qobject_cast<Lamp*>(object)) {
        return new AccessibleLamp(lamp_);
    }
    if (auto* image = qobject_cast<Image*>(object)) {
        return new QAccessibleWidget(image, QAccessible::Graphic);
    }
    if (auto* outline = qobject_cast<Outline*>(object)) {
        return new AccessibleOutline(outline);
    }
    return nullptr;
}

// Registers the interfaces above with Qt, once, before the first widget that needs them.
void declare_accessibility() {
    // A function-local static is initialised once, even across threads, so the factory is
    // installed a single time however many widgets are built.
    static const bool declare = [] {
        QAccessible::installFactory(&accessible_factory);
        return true;
    }();
    (void)declare;
}

}  // namespace

// The channels come from components(), following the 0x00BBGGRR layout of Colour described in the
// header.
QColor colour(Colour c) {
    const Rgb rgb = components(c);
    return QColor(rgb.r, rgb.g, rgb.b);
}

// A fixed teal (0, 128, 128), not read from the running desktop.
QColor desktop_colour() {
    return QColor(0, 128, 128);
}

// Only a left press arms the tracker; other buttons leave armed_ as it was.
void ClickTracking::appui(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) {
        armed_ = true;
    }
}

// A release of another button returns false without disarming, so a right click during a left
// press does not cancel the left click. A left release always disarms, so a second left release
// with no new press is not a click. The point and `area` are both in widget coordinates; releasing
// after dragging off the widget gives no click.
bool ClickTracking::released(const QMouseEvent& event, const QRect& area) {
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    const bool click = armed_ && area.contains(event.position().toPoint());
    armed_ = false;
    return click;
}

void Clickable::mousePressEvent(QMouseEvent* event) {
    // Arms first, then emits pressed_one for a press of any button, before anyone knows whether a
    // click will follow.
    click_.appui(*event);
    emit pressed_one();
}

void Clickable::mouseReleaseEvent(QMouseEvent* event) {
    // rect() is in the widget's own coordinates, like the event position tested against it.
    if (click_.released(*event, rect())) {
        emit was_clicked();
    }
}

Switch::Switch(const QString& name, QPoint position, const QPixmap& image, QWidget* parent)
    : Clickable(parent), image_(image) {
    declare_accessibility();
    setObjectName(name);
    setGeometry(QRect(position, image_.size()));
}

// The picture and size change on every call; the accessibility event goes out only when `engaged`
// differs from the stored state. engaged_ is updated before the event is sent, so AT that calls
// state() in response reads the new value; the change set holds only the checked flag.
void Switch::present(const QPixmap& image, bool engaged) {
    image_ = image;
    resize(image_.size());
    update();
    if (engaged != engaged_) {
        engaged_ = engaged;
        QAccessible::State change;
        change.checked = true;
        QAccessibleStateChangeEvent occurrence(this, change);
        QAccessible::updateAccessibility(&occurrence);
    }
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, image_);
}

Lamp::Lamp(const QString& name, QRect geometry_rect, QWidget* parent) : QWidget(parent) {
    declare_accessibility();
    setObjectName(name);
    setGeometry(geometry_rect);
}

// The name read by AT depends only on whether the colour is lamp_on, so moving from one unlit
// colour to another repaints but sends no NameChanged event.
void Lamp::light_up(Colour c) {
    const bool before = lit();
    colour_ = c;
    update();
    if (lit() != before) {
        QAccessibleEvent occurrence(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&occurrence);
    }
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The circle uses the shorter side and is centred along the longer one. For a 15×13 box:
    // diameter 13, offset (1, 0), and a 12×12 rectangle, which a one-pixel pen strokes across 13
    // pixels.
    const int diameter = std::min(width(), height());
    const QRect circle((width() - diameter) / 2, (height() - diameter) / 2, diameter - 1,
                       diameter - 1);
    // A pen width of 0 draws a cosmetic one-pixel line.
    p.setPen(QPen(ui::colour(dark_green), 0));
    p.setBrush(ui::colour(colour_));
    p.drawEllipse(circle);
}

Outline::Outline(const QString& name, QRect geometry_rect, QWidget* parent) : QWidget(parent) {
    declare_accessibility();
    setObjectName(name);
    setGeometry(geometry_rect);
    // Mouse events pass through to the widgets underneath, so the outline never hides a control it
    // frames.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Outline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(desktop_colour(), 0));
    p.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the stroked line, which reaches one pixel past the rectangle's
    // width, inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

Image::Image(const QString& name, QPoint position, const QPixmap& image, QWidget* parent)
    : Clickable(parent), image_(image) {
    declare_accessibility();
    setObjectName(name);
    setGeometry(QRect(position, image_.size()));
}

void Image::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, image_);
}

Frame::Frame(const QString& name, const QString& title_, QRect geometry_rect, QWidget* parent)
    : QGroupBox(title_, parent) {
    setObjectName(name);
    setGeometry(geometry_rect);
    // With autoFillBackground and the Button role, Qt fills the frame with the button-face colour
    // before paintEvent draws.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

// Replaces QGroupBox's style drawing entirely. The border starts half a font height down, so it
// runs through the middle of the caption. The dark and light rectangles are offset by a pixel to
// look etched; both are width − 2, so with a width of 100 the dark one covers x 0 to 98 and the
// light one 1 to 99. The title area, 6 pixels in and 4 wider than the text, is filled in button
// colour to erase the border behind the caption.
void Frame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics measures = fontMetrics();
    const int top_y = measures.height() / 2;
    const QPalette& pal = palette();
    p.setPen(QPen(pal.color(QPalette::Dark), 0));
    p.drawRect(QRect(0, top_y, width() - 2, height() - top_y - 2));
    p.setPen(QPen(pal.color(QPalette::Light), 0));
    p.drawRect(QRect(1, top_y + 1, width() - 2, height() - top_y - 2));
    const QRect title_area(6, 0, measures.horizontalAdvance(title()) + 4, measures.height());
    p.fillRect(title_area, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(title_area, Qt::AlignCenter, title());
}

QLabel* make_label(const QString& name, const QString& text_, QRect geometry_rect,
                   QWidget* parent) {
    auto* label = new QLabel(text_, parent);
    label->setObjectName(name);
    label->setGeometry(geometry_rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    // The label paints its own button-face background and uses ButtonText for its text; with
    // margin and indent at zero, the text starts at the corner of its geometry.
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setForegroundRole(QPalette::ButtonText);
    label->setMargin(0);
    label->setIndent(0);
    return label;
}

QLabel* make_title(const QString& name, const QString& text_, QRect geometry_rect,
                   QWidget* parent) {
    QLabel* title_ = make_label(name, text_, geometry_rect, parent);
    // Only ButtonText is changed, which is the foreground role make_label set, so just the text
    // turns red.
    QPalette palette = title_->palette();
    palette.setColor(QPalette::ButtonText, colour(red_));
    title_->setPalette(palette);
    return title_;
}

QRadioButton* make_option(const QString& name, const QString& text_, QRect geometry_rect,
                          QWidget* parent) {
    auto* option = new QRadioButton(text_, parent);
    option->setObjectName(name);
    option->setGeometry(geometry_rect);
    return option;
}

QPushButton* make_button(const QString& name, const QString& text_, QRect geometry_rect,
                         QWidget* parent) {
    auto* button = new QPushButton(text_, parent);
    button->setObjectName(name);
    button->setGeometry(geometry_rect);
    // With autoDefault and default both off, pressing Enter in a dialog does not press this
    // button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace panneau::ui
