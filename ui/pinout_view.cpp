#include "pinout_view.hpp"

#include <QMouseEvent>

#include "twips.hpp"
#include "widgets.hpp"

namespace panneau::ui {

namespace {

constexpr int gauche = 240;
constexpr int haut = 180;
constexpr int largeur = 9015;
constexpr int hauteur_initiale = 195;
constexpr int hauteur_ouverte = 7155;

}  // namespace

PinoutView::PinoutView(QWidget* parent)
    : Cadre(QStringLiteral("Frame3"), QStringLiteral("Brochages des ports"),
            rect_twips(gauche, haut, largeur, hauteur_initiale), parent) {
    auto* Image1 = new Image(QStringLiteral("Image1"), QPoint(px(2340), px(360)),
                             QPixmap(QStringLiteral(":/brochage_serie.bmp")), this);
    auto* Image2 = new Image(QStringLiteral("Image2"), QPoint(px(240), px(3840)),
                             QPixmap(QStringLiteral(":/brochage_parallele.bmp")), this);
    connect(Image1, &Image::clique, this, &PinoutView::fermer);
    connect(Image2, &Image::clique, this, &PinoutView::fermer);
    hide();
}

void PinoutView::ouvrir() {
    show();
    resize(width(), px(hauteur_ouverte));
}

void PinoutView::fermer() {
    hide();
}

void PinoutView::mousePressEvent(QMouseEvent* event) {
    clic_.appui(*event);
}

void PinoutView::mouseReleaseEvent(QMouseEvent* event) {
    if (clic_.relache(*event, rect())) {
        fermer();
    }
}

}  // namespace panneau::ui
