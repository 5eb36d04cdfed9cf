/*
 * Shows the pin assignment pictures of the serial and parallel connectors in a frame that starts
 * hidden and only 195 twips high. open_it shows it and grows it to its full height. A click on
 * either picture, or a press and release on the frame itself, hides it again.
 */
#include "pinout_view.hpp"

#include <QMouseEvent>

#include "twips.hpp"
#include "widgets.hpp"

namespace panneau::ui {

namespace {

// Frame geometry in twips: built initial_height high, grown to open_height on opening; the width
// stays as built.
constexpr int left_x = 240;
constexpr int top_y = 180;
constexpr int width_twips = 9015;
constexpr int initial_height = 195;
constexpr int open_height = 7155;

}  // namespace

PinoutView::PinoutView(QWidget* parent)
    : Frame(QStringLiteral("Frame3"), QStringLiteral("Brochages des ports"),
            rect_twips(left_x, top_y, width_twips, initial_height), parent) {
    auto* Image1 = new Image(QStringLiteral("Image1"), QPoint(px(2340), px(360)),
                             QPixmap(QStringLiteral(":/brochage_serie.bmp")), this);
    auto* Image2 = new Image(QStringLiteral("Image2"), QPoint(px(240), px(3840)),
                             QPixmap(QStringLiteral(":/brochage_parallele.bmp")), this);
    // What the pictures show, for those who cannot see them: their texts, pin by pin.
    setAccessibleDescription(
        QStringLiteral("Brochage des connecteurs série et parallèle ; un clic dessus le referme"));
    Image1->setAccessibleName(QStringLiteral("Brochage du port série"));
    Image1->setAccessibleDescription(
        QStringLiteral("Connecteur sub-D 9 broches mâle : 1 DCD, 2 RxD, 3 TxD, 4 DTR, 5 GND, "
                       "6 DSR, 7 RTS, 8 CTS, 9 RI"));
    Image2->setAccessibleName(QStringLiteral("Brochage du port parallèle"));
    Image2->setAccessibleDescription(
        QStringLiteral("Connecteur sub-D 25 broches mâle : 1 STROBE, 2 D0, 3 D1, 4 D2, 5 D3, "
                       "6 D4, 7 D5, 8 D6, 9 D7, 10 ACK, 11 BUSY, 12 PAPER, 13 SELECT, 14 AUTO, "
                       "15 ERROR, 16 INIT, 17 SELECT, 18 à 25 GND"));
    connect(Image1, &Image::was_clicked, this, &PinoutView::shut);
    connect(Image2, &Image::was_clicked, this, &PinoutView::shut);
    hide();
}

void PinoutView::open_it() {
    show();
    // Resized after show, to the open height; width() keeps the built width.
    resize(width(), px(open_height));
}

// Only hides: the frame keeps its open height, so a later open_it resizes it to the same size.
void PinoutView::shut() {
    hide();
}

void PinoutView::mousePressEvent(QMouseEvent* event) {
    // Starts the click that mouseReleaseEvent completes.
    click_.appui(*event);
}

void PinoutView::mouseReleaseEvent(QMouseEvent* event) {
    // Closes only when click_ accepts the release against the frame's own rectangle, which pairs
    // it with the press recorded in mousePressEvent.
    if (click_.released(*event, rect())) {
        shut();
    }
}

}  // namespace panneau::ui
