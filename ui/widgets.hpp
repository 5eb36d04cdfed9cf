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

inline constexpr Couleur rouge = 0x000000FF;       // group titles, the line between the panels
inline constexpr Couleur vert_fonce = 0x00008000;  // lamp outlines

// A colour of the panel, laid out 0x00BBGGRR, as a QColor.
QColor couleur(Couleur c);

// The system colours the panel names: the desktop colour frames the groups of controls.
QColor couleur_bureau();

// Tells a click (the left button pressed, then released over the same widget) from a press.
class SuiviClic {
public:
    void appui(const QMouseEvent& event);
    // True when this release completes a click inside `zone`.
    bool relache(const QMouseEvent& event, const QRect& zone);

private:
    bool arme_ = false;
};

// Reports a press of any mouse button and a click.
class Cliquable : public QWidget {
    Q_OBJECT
public:
    explicit Cliquable(QWidget* parent) : QWidget(parent) {}

signals:
    void presse();
    void clique();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SuiviClic clic_;
};

// A switch: shows its picture unscaled from its top-left corner and takes the picture's size.
// Assistive technologies see a check box bearing its accessible name (its line's name), checked
// while the switch is on; it starts off.
class Interrupteur final : public Cliquable {
    Q_OBJECT
public:
    Interrupteur(const QString& nom, QPoint position, const QPixmap& image, QWidget* parent);

    // Shows the picture of the state the switch has just taken.
    void afficher(const QPixmap& image, bool enclenche);
    const QPixmap& image() const { return image_; }
    bool enclenche() const { return enclenche_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
    bool enclenche_ = false;
};

// A lamp: a circle 13 pixels across, centred in its box, outlined in dark green and filled with
// its colour. Assistive technologies read its accessible name (its line's name) followed by
// "allumée" while it shows lamp_on, "éteinte" otherwise.
class Lampe final : public QWidget {
    Q_OBJECT
public:
    Lampe(const QString& nom, QRect geometrie, QWidget* parent);

    void allumer(Couleur c);
    Couleur couleur() const { return couleur_; }
    bool allumee() const { return couleur_ == lamp_on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Couleur couleur_ = lamp_off;
};

// An outline rectangle framing a group of controls: a one-pixel line in the desktop colour,
// transparent inside, deaf to the mouse, nameless to assistive technologies.
class Contour final : public QWidget {
    Q_OBJECT
public:
    Contour(const QString& nom, QRect geometrie, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A picture shown unscaled at its own size, reporting clicks. Assistive technologies see a
// graphic with the accessible name and description its owner gives it.
class Image final : public Cliquable {
    Q_OBJECT
public:
    Image(const QString& nom, QPoint position, const QPixmap& image, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
};

// A captioned group frame: an etched border with the caption set into its top edge at the left,
// on the button-face colour. Its children are placed from its outer top-left corner.
class Cadre : public QGroupBox {
    Q_OBJECT
public:
    Cadre(const QString& nom, const QString& titre, QRect geometrie, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An opaque left-aligned label in the default colours, breaking at blanks.
QLabel* creer_label(const QString& nom, const QString& texte, QRect geometrie, QWidget* parent);
// A group title: a label in red.
QLabel* creer_titre(const QString& nom, const QString& texte, QRect geometrie, QWidget* parent);
QRadioButton* creer_option(const QString& nom, const QString& texte, QRect geometrie,
                           QWidget* parent);
QPushButton* creer_bouton(const QString& nom, const QString& texte, QRect geometrie,
                          QWidget* parent);

}  // namespace panneau::ui
