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
class InterrupteurAccessible final : public QAccessibleWidget {
public:
    explicit InterrupteurAccessible(Interrupteur* interrupteur)
        : QAccessibleWidget(interrupteur, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State etat = QAccessibleWidget::state();
        etat.checkable = true;
        etat.checked = static_cast<const Interrupteur*>(widget())->enclenche();
        etat.pressed = false;
        return etat;
    }
};

// What they see of a lamp: a graphic whose name ends with whether it is lit.
class LampeAccessible final : public QAccessibleWidget {
public:
    explicit LampeAccessible(Lampe* lampe) : QAccessibleWidget(lampe, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) {
            return QAccessibleWidget::text(t);
        }
        const auto* lampe = static_cast<const Lampe*>(widget());
        return lampe->accessibleName() +
               (lampe->allumee() ? QStringLiteral(" allumée") : QStringLiteral(" éteinte"));
    }
};

// An outline rectangle is drawing only: a filler with no name (Qt would lend it the title of the
// frame around it).
class ContourAccessible final : public QAccessibleWidget {
public:
    explicit ContourAccessible(Contour* contour)
        : QAccessibleWidget(contour, QAccessible::Client) {}

    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* fabrique_accessible(const QString&, QObject* objet) {
    if (auto* interrupteur = qobject_cast<Interrupteur*>(objet)) {
        return new InterrupteurAccessible(interrupteur);
    }
    if (auto* lampe = qobject_cast<Lampe*>(objet)) {
        return new LampeAccessible(lampe);
    }
    if (auto* image = qobject_cast<Image*>(objet)) {
        return new QAccessibleWidget(image, QAccessible::Graphic);
    }
    if (auto* contour = qobject_cast<Contour*>(objet)) {
        return new ContourAccessible(contour);
    }
    return nullptr;
}

// Registers the interfaces above with Qt, once, before the first widget that needs them.
void declarer_accessibilite() {
    static const bool declare = [] {
        QAccessible::installFactory(&fabrique_accessible);
        return true;
    }();
    (void)declare;
}

}  // namespace

QColor couleur(Couleur c) {
    const Rgb rgb = composantes(c);
    return QColor(rgb.r, rgb.g, rgb.b);
}

QColor couleur_bureau() {
    return QColor(0, 128, 128);
}

void SuiviClic::appui(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) {
        arme_ = true;
    }
}

bool SuiviClic::relache(const QMouseEvent& event, const QRect& zone) {
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    const bool clic = arme_ && zone.contains(event.position().toPoint());
    arme_ = false;
    return clic;
}

void Cliquable::mousePressEvent(QMouseEvent* event) {
    clic_.appui(*event);
    emit presse();
}

void Cliquable::mouseReleaseEvent(QMouseEvent* event) {
    if (clic_.relache(*event, rect())) {
        emit clique();
    }
}

Interrupteur::Interrupteur(const QString& nom, QPoint position, const QPixmap& image,
                           QWidget* parent)
    : Cliquable(parent), image_(image) {
    declarer_accessibilite();
    setObjectName(nom);
    setGeometry(QRect(position, image_.size()));
}

void Interrupteur::afficher(const QPixmap& image, bool enclenche) {
    image_ = image;
    resize(image_.size());
    update();
    if (enclenche != enclenche_) {
        enclenche_ = enclenche;
        QAccessible::State change;
        change.checked = true;
        QAccessibleStateChangeEvent evenement(this, change);
        QAccessible::updateAccessibility(&evenement);
    }
}

void Interrupteur::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, image_);
}

Lampe::Lampe(const QString& nom, QRect geometrie, QWidget* parent) : QWidget(parent) {
    declarer_accessibilite();
    setObjectName(nom);
    setGeometry(geometrie);
}

void Lampe::allumer(Couleur c) {
    const bool avant = allumee();
    couleur_ = c;
    update();
    if (allumee() != avant) {
        QAccessibleEvent evenement(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&evenement);
    }
}

void Lampe::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int diametre = std::min(width(), height());
    const QRect cercle((width() - diametre) / 2, (height() - diametre) / 2, diametre - 1,
                       diametre - 1);
    p.setPen(QPen(ui::couleur(vert_fonce), 0));
    p.setBrush(ui::couleur(couleur_));
    p.drawEllipse(cercle);
}

Contour::Contour(const QString& nom, QRect geometrie, QWidget* parent) : QWidget(parent) {
    declarer_accessibilite();
    setObjectName(nom);
    setGeometry(geometrie);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Contour::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(couleur_bureau(), 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

Image::Image(const QString& nom, QPoint position, const QPixmap& image, QWidget* parent)
    : Cliquable(parent), image_(image) {
    declarer_accessibilite();
    setObjectName(nom);
    setGeometry(QRect(position, image_.size()));
}

void Image::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, image_);
}

Cadre::Cadre(const QString& nom, const QString& titre, QRect geometrie, QWidget* parent)
    : QGroupBox(titre, parent) {
    setObjectName(nom);
    setGeometry(geometrie);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void Cadre::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics mesures = fontMetrics();
    const int haut = mesures.height() / 2;
    const QPalette& pal = palette();
    p.setPen(QPen(pal.color(QPalette::Dark), 0));
    p.drawRect(QRect(0, haut, width() - 2, height() - haut - 2));
    p.setPen(QPen(pal.color(QPalette::Light), 0));
    p.drawRect(QRect(1, haut + 1, width() - 2, height() - haut - 2));
    const QRect zone_titre(6, 0, mesures.horizontalAdvance(title()) + 4, mesures.height());
    p.fillRect(zone_titre, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(zone_titre, Qt::AlignCenter, title());
}

QLabel* creer_label(const QString& nom, const QString& texte, QRect geometrie, QWidget* parent) {
    auto* label = new QLabel(texte, parent);
    label->setObjectName(nom);
    label->setGeometry(geometrie);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setForegroundRole(QPalette::ButtonText);
    label->setMargin(0);
    label->setIndent(0);
    return label;
}

QLabel* creer_titre(const QString& nom, const QString& texte, QRect geometrie, QWidget* parent) {
    QLabel* titre = creer_label(nom, texte, geometrie, parent);
    QPalette palette = titre->palette();
    palette.setColor(QPalette::ButtonText, couleur(rouge));
    titre->setPalette(palette);
    return titre;
}

QRadioButton* creer_option(const QString& nom, const QString& texte, QRect geometrie,
                           QWidget* parent) {
    auto* option = new QRadioButton(texte, parent);
    option->setObjectName(nom);
    option->setGeometry(geometrie);
    return option;
}

QPushButton* creer_bouton(const QString& nom, const QString& texte, QRect geometrie,
                          QWidget* parent) {
    auto* bouton = new QPushButton(texte, parent);
    bouton->setObjectName(nom);
    bouton->setGeometry(geometrie);
    bouton->setAutoDefault(false);
    bouton->setDefault(false);
    return bouton;
}

}  // namespace panneau::ui
