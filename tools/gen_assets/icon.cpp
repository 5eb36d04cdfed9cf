#include <stdexcept>

#include "pictures.hpp"

namespace gen {

namespace {

// The 16 standard colours, in their usual order.
enum Colour : std::uint8_t {
    kBlack,
    kMaroon,
    kGreen,
    kOlive,
    kNavy,
    kPurple,
    kTeal,
    kSilver,
    kGrey,
    kRed,
    kLime,
    kYellow,
    kBlue,
    kFuchsia,
    kCyan,
    kWhite,
};

std::vector<QRgb> standardColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Draws on an icon image; every pixel drawn becomes opaque. In the 2-colour image a colour
// stands for black unless it is white.
class Canvas {
public:
    Canvas(int size, bool mono)
        : mono_(mono),
          image_{IndexedImage(size, size,
                              mono ? std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                   : standardColours()),
                 std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), 1)} {}

    // Fills the rectangle from (x0, y0) to (x1, y1), both included.
    void fill(int x0, int y0, int x1, int y1, Colour colour) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                point(x, y, colour);
            }
        }
    }

    void point(int x, int y, Colour colour) {
        const std::uint8_t index = mono_ ? (colour == kWhite ? 1 : 0) : colour;
        image_.colours.set(x, y, index);
        image_.transparent[static_cast<std::size_t>(y * image_.colours.width + x)] = 0;
    }

    void frame(int x0, int y0, int x1, int y1, Colour colour) {
        fill(x0, y0, x1, y0, colour);
        fill(x0, y1, x1, y1, colour);
        fill(x0, y0, x0, y1, colour);
        fill(x1, y0, x1, y1, colour);
    }

    // A round lamp, 5 pixels across, top-left corner at (x, y), outlined in `rim`.
    void lamp(int x, int y, Colour rim, Colour colour) {
        fill(x + 1, y, x + 3, y + 4, rim);
        fill(x, y + 1, x + 4, y + 3, rim);
        fill(x + 1, y + 1, x + 3, y + 3, colour);
    }

    // A switch 5 x 7, top-left corner at (x, y): black frame, rocker up or down.
    void rocker(int x, int y, bool up, Colour raised, Colour pressed) {
        fill(x, y, x + 4, y + 6, kBlack);
        fill(x + 1, y + 1, x + 3, y + 5, pressed);
        fill(x + 1, up ? y + 1 : y + 3, x + 3, up ? y + 3 : y + 5, raised);
    }

    IconImage result() const { return image_; }

private:
    bool mono_;
    IconImage image_;
};

IconImage icon32(bool mono) {
    Canvas c(32, mono);
    const Colour bar = mono ? kBlack : kCyan;
    const Colour caption = mono ? kWhite : kBlack;
    // Shadow, frame, title bar with its caption and two caption buttons, client area.
    c.fill(30, 4, 30, 29, mono ? kBlack : kGrey);
    c.fill(3, 29, 30, 29, mono ? kBlack : kGrey);
    c.frame(1, 2, 29, 28, kBlack);
    c.fill(2, 3, 28, 9, bar);
    c.fill(2, 10, 28, 10, kBlack);
    c.fill(4, 6, 12, 6, caption);
    for (int x : {17, 23}) {
        c.frame(x, 4, x + 4, 8, mono ? kWhite : kBlack);
        c.fill(x + 1, 5, x + 3, 7, mono ? kBlack : kSilver);
    }
    // A cross on the close button.
    for (int i = 0; i < 3; ++i) {
        c.point(24 + i, 5 + i, mono ? kWhite : kBlack);
        c.point(26 - i, 5 + i, mono ? kWhite : kBlack);
    }
    c.fill(2, 11, 28, 27, kWhite);
    // In the client area: a row of lamps and a row of switches, as on the panel.
    for (int i = 0; i < 4; ++i) {
        const bool on = i % 2 == 0;
        const int x = 5 + 6 * i;
        if (mono) {
            c.lamp(x, 13, kBlack, on ? kBlack : kWhite);
            c.rocker(x, 20, on, kWhite, kBlack);
        } else {
            c.lamp(x, 13, on ? kGreen : kGrey, on ? kLime : kSilver);
            c.rocker(x, 20, on, kWhite, kOlive);
        }
    }
    return c.result();
}

IconImage icon16() {
    Canvas c(16, false);
    c.fill(15, 2, 15, 15, kGrey);
    c.fill(1, 15, 15, 15, kGrey);
    c.frame(0, 1, 14, 14, kBlack);
    c.fill(1, 2, 13, 4, kCyan);
    c.fill(1, 5, 13, 5, kBlack);
    c.fill(2, 3, 6, 3, kBlack);
    c.fill(11, 2, 13, 4, kBlack);
    c.point(12, 3, kSilver);
    c.fill(1, 6, 13, 13, kWhite);
    c.fill(3, 8, 4, 9, kLime);
    c.fill(7, 8, 8, 9, kSilver);
    c.fill(10, 8, 11, 9, kLime);
    c.fill(2, 11, 12, 11, kGrey);
    return c.result();
}

}  // namespace

IconImage icon(int size, bool mono) {
    if (size == 32) {
        return icon32(mono);
    }
    if (size == 16 && !mono) {
        return icon16();
    }
    throw std::runtime_error("no such icon image");
}

}  // namespace gen
