#include "widgets.hpp"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace panneau::ui {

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
    : Cliquable(parent) {
    setObjectName(nom);
    move(position);
    afficher(image);
}

void Interrupteur::afficher(const QPixmap& image) {
    image_ = image;
    resize(image_.size());
    update();
}

void Interrupteur::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, image_);
}

Lampe::Lampe(const QString& nom, QRect geometrie, QWidget* parent) : QWidget(parent) {
    setObjectName(nom);
    setGeometry(geometrie);
}

void Lampe::allumer(Couleur c) {
    couleur_ = c;
    update();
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
