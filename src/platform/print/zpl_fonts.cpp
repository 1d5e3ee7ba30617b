// The label's fonts: the printer's bitmap fonts (their cells at magnification 1) and its
// scalable font, each drawn with a machine's font stretched to the printer's cell. The text
// fields themselves are laid out by the interpreter (zpl_renderer.cpp).

#include <QFontMetricsF>

#include "platform/print/zpl_parts.h"

namespace platform::print::zpl_internal {

namespace {

// The printer's bitmap fonts: cell height and width in dots, at magnification 1.
struct BitmapFont {
    char name;
    int height;
    int width;
};
constexpr BitmapFont kBitmapFonts[] = {
    {'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10}, {'E', 28, 15},
    {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}, {'P', 20, 18}, {'Q', 28, 24},
    {'R', 35, 31}, {'S', 40, 35}, {'T', 51, 42}, {'U', 61, 51}, {'V', 80, 71},
};

const BitmapFont* bitmapFont(char name) {
    for (const BitmapFont& font : kBitmapFonts)
        if (font.name == name) return &font;
    return nullptr;
}

}  // namespace

TextStyle makeStyle(const Fonts& fonts, const FontRequest& request) {
    TextStyle style;
    style.orientation = request.orientation;
    const BitmapFont* bitmap = bitmapFont(request.name);
    int height = 0;
    double advance = 0;  // bitmap fonts: dots from one character to the next
    if (bitmap) {
        const int magnifyY = request.height > 0
                                 ? std::clamp((request.height + bitmap->height / 2) / bitmap->height, 1, 10)
                                 : 1;
        const int magnifyX = request.width > 0
                                 ? std::clamp((request.width + bitmap->width / 2) / bitmap->width, 1, 10)
                                 : magnifyY;
        height = bitmap->height * magnifyY;
        style.fontWidth = bitmap->width * magnifyX;
        advance = (bitmap->width + std::max(1, bitmap->width / 5)) * magnifyX;
        style.approximate = true;
    } else {
        height = request.height > 0 ? request.height : (request.width > 0 ? request.width : 9);
        style.fontWidth = request.width > 0 ? request.width : height;
        style.approximate = request.name != '0';
    }
    height = std::clamp(height, 1, kMaxValue);
    style.height = height;
    style.font = bitmap ? fonts.monospaced : fonts.proportional;
    if (!fonts.available) return style;

    // The pixel size whose ascent + descent is nearest the cell, then an exact stretch.
    const QFontMetricsF reference(style.font);
    const double ratio = std::max(0.5, (reference.ascent() + reference.descent()) / 100.0);
    style.font.setPixelSize(std::clamp(int(std::lround(height / ratio)), 1, 2000));
    const QFontMetricsF metrics(style.font);
    const double cell = std::max(1.0, metrics.ascent() + metrics.descent());
    style.scaleY = height / cell;
    style.ascent = metrics.ascent() * style.scaleY;
    if (bitmap) {
        style.scaleX = advance / std::max(0.1, metrics.horizontalAdvance(QLatin1Char('0')));
    } else {
        style.scaleX = style.scaleY * double(style.fontWidth) / double(height);
    }
    return style;
}

}  // namespace platform::print::zpl_internal
