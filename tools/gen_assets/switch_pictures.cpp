#include "pictures.hpp"

namespace gen {

namespace {

constexpr int kWidth = 30;
constexpr int kHeight = 48;

enum Colour : std::uint8_t {
    kBlack,
    kGround,  // olive-yellow
    kGroundShadow,
    kWhite,
    kLightGrey,
    kGrey,
    kDarkGrey,
    kDeepGrey,
};

std::vector<QRgb> colours() {
    std::vector<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(184, 176, 48),  qRgb(120, 112, 24),  qRgb(255, 255, 255),
        qRgb(216, 216, 216), qRgb(160, 160, 160), qRgb(112, 112, 112), qRgb(72, 72, 72),
    };
    palette.resize(16, qRgb(0, 0, 0));
    return palette;
}

// Fills the rectangle from (x0, y0) to (x1, y1), both corners included.
void fill(IndexedImage& image, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            image.set(x, y, colour);
        }
    }
}

// The rocker face spans x 8..21 inside the frame, the shade being its three rightmost columns.
constexpr int kFaceLeft = 8;
constexpr int kFaceRight = 18;
constexpr int kShadeRight = 21;
constexpr int kTop = 5;
constexpr int kBottom = 42;

// The half of the rocker that stands out: white face, grey shade on its right.
void raisedHalf(IndexedImage& image, int y0, int y1) {
    fill(image, kFaceLeft, y0, kFaceRight, y1, kWhite);
    fill(image, kFaceRight + 1, y0, kShadeRight, y1, kGrey);
}

// The half pressed into the frame: grey, darkest where the raised half overhangs it.
void pressedHalf(IndexedImage& image, int y0, int y1, bool shadowAtTop) {
    fill(image, kFaceLeft, y0, kShadeRight, y1, kDarkGrey);
    fill(image, kFaceRight + 1, y0, kShadeRight, y1, kDeepGrey);
    const int shadow = shadowAtTop ? y0 : y1 - 2;
    fill(image, kFaceLeft, shadow, kShadeRight, shadow + 2, kDeepGrey);
}

// The "O" marking, drawn in black where the pattern has an X.
constexpr const char* kRing[] = {
    "..XXXX..", ".XXXXXX.", "XXX..XXX", "XX....XX", "XX....XX", "XXX..XXX", ".XXXXXX.", "..XXXX..",
};

template <std::size_t Rows>
void mark(IndexedImage& image, int left, int top, const char* const (&pattern)[Rows]) {
    for (std::size_t row = 0; row < Rows; ++row) {
        for (int col = 0; pattern[row][col] != '\0'; ++col) {
            if (pattern[row][col] == 'X') {
                image.set(left + col, top + static_cast<int>(row), kBlack);
            }
        }
    }
}

}  // namespace

IndexedImage switchPicture(SwitchPicture which) {
    IndexedImage image(kWidth, kHeight, colours());
    fill(image, 0, 0, kWidth - 1, kHeight - 1, kGround);
    // Shadow of the frame on the ground, then the black frame, two pixels thick.
    fill(image, 8, 45, 25, 46, kGroundShadow);
    fill(image, 24, 5, 25, 46, kGroundShadow);
    fill(image, 6, 3, 23, 44, kBlack);

    switch (which) {
        case SwitchPicture::Untouched:
            // A flat rocker: white face, grey shade on its right, a faint crease at the pivot.
            raisedHalf(image, kTop, kBottom);
            fill(image, kFaceLeft, 23, kFaceRight, 24, kLightGrey);
            break;
        case SwitchPicture::On:
            // Upper half raised and marked "I", lower half pressed.
            raisedHalf(image, kTop, 26);
            pressedHalf(image, 27, kBottom, true);
            fill(image, 13, 10, 14, 19, kBlack);
            break;
        case SwitchPicture::Off:
            // Lower half raised and marked "O", upper half pressed.
            pressedHalf(image, kTop, 20, false);
            raisedHalf(image, 21, kBottom);
            mark(image, 10, 28, kRing);
            break;
    }
    return image;
}

}  // namespace gen
