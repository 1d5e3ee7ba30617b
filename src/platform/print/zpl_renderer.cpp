#include "platform/print/zpl_renderer.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace platform::print {

namespace {

// Bounds that keep any input cheap: ZPL's own largest coordinate, and the largest picture drawn.
constexpr int kMaxValue = 32000;
constexpr int kMaxSide = 8000;
constexpr qint64 kMaxArea = 24'000'000;
constexpr int kFar = 1 << 26;  // positions are kept within +-kFar so that sums never overflow
// Lines of a text block drawn over its last line before the rest is left out (the result on paper
// is a black smudge either way).
constexpr int kMaxOverprintedLines = 64;

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

int clampInt(qint64 value, int low, int high) {
    return int(std::clamp<qint64>(value, low, high));
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

struct Command {
    char prefix = '^';
    QByteArray code;       // the letters after the prefix, upper-cased ("FO", "XA"; "A" for fonts)
    QByteArray params;     // up to the next command, carriage returns and line feeds removed
    qsizetype offset = 0;  // byte offset of the prefix
};

bool isPrefix(char c) {
    return c == '^' || c == '~';
}

// Splits printer code into commands. Text outside commands is ignored, as the printer ignores it.
// Field data and comments run to the next caret; other parameters to the next caret or tilde.
QList<Command> tokenize(const QByteArray& bytes) {
    QList<Command> commands;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isPrefix(bytes[i])) {
            ++i;
            continue;
        }
        Command c;
        c.prefix = bytes[i];
        c.offset = i;
        qsizetype at = i + 1;
        if (at < n && !isPrefix(bytes[at])) {
            const char first = upper(bytes[at++]);
            c.code.append(first);
            // ^A takes its font name where other commands have their second letter
            const bool fontCommand = c.prefix == '^' && first == 'A';
            if (!fontCommand && at < n && !isPrefix(bytes[at])) c.code.append(upper(bytes[at++]));
        }
        const bool data = c.prefix == '^' && (c.code == "FD" || c.code == "FX" || c.code == "FV");
        qsizetype end = at;
        while (end < n && bytes[end] != '^' && (data || bytes[end] != '~')) ++end;
        c.params.reserve(end - at);
        for (qsizetype k = at; k < end; ++k)
            if (bytes[k] != '\r' && bytes[k] != '\n') c.params.append(bytes[k]);
        commands.append(c);
        i = end;
    }
    return commands;
}

QList<QByteArray> splitParams(const QByteArray& params) {
    QList<QByteArray> parts = params.split(',');
    for (QByteArray& part : parts) part = part.trimmed();
    return parts;
}

std::optional<int> numberAt(const QList<QByteArray>& p, qsizetype index) {
    if (index >= p.size()) return std::nullopt;
    const QByteArray& s = p[index];
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    qint64 value = 0;
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (value < 100'000'000) value = value * 10 + (s[i] - '0');
        digits = true;
    }
    if (!digits) return std::nullopt;
    return clampInt(negative ? -value : value, -kFar, kFar);
}

int numberOr(const QList<QByteArray>& p, qsizetype index, int fallback, int low, int high) {
    return std::clamp(numberAt(p, index).value_or(fallback), low, high);
}

char letterOr(const QList<QByteArray>& p, qsizetype index, char fallback) {
    if (index >= p.size() || p[index].isEmpty()) return fallback;
    return upper(p[index][0]);
}

char orientationOr(const QList<QByteArray>& p, qsizetype index, char fallback) {
    const char o = letterOr(p, index, fallback);
    return (o == 'N' || o == 'R' || o == 'I' || o == 'B') ? o : fallback;
}

// What a person reads in a list: control characters and bytes above 127 shown as '?'.
QString printable(char prefix, const QByteArray& code) {
    QString text{QLatin1Char(prefix)};
    for (char c : code) text.append(uchar(c) >= 0x20 && uchar(c) < 0x7F ? QLatin1Char(c) : QLatin1Char('?'));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Field data
// ---------------------------------------------------------------------------------------------

// Code page 850, bytes 128..255: what the printer's single-byte character sets show there.
constexpr char16_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// Windows-1252, bytes 128..159 (from 160 on it is Latin-1).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char u = upper(c);
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// ^FH: the indicator followed by two hexadecimal digits stands for that byte.
QByteArray unescapeHex(const QByteArray& data, char indicator) {
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == indicator && i + 2 < data.size()) {
            const int high = hexDigit(data[i + 1]);
            const int low = hexDigit(data[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(data[i]);
    }
    return out;
}

// The characters the printer prints for field bytes under ^CI `charset`.
QString decodeText(const QByteArray& bytes, int charset) {
    QString text;
    if (charset == 28) {
        text = QString::fromUtf8(bytes);
    } else {
        text.reserve(bytes.size());
        for (char c : bytes) {
            const uchar b = uchar(c);
            if (b < 0x80)
                text.append(QLatin1Char(char(b)));
            else if (charset == 27)
                text.append(b < 0xA0 ? QChar(kWindows1252[b - 0x80]) : QChar(char16_t(b)));
            else
                text.append(QChar(kCodePage850[b - 0x80]));
        }
    }
    // control characters print nothing
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return text;
}

bool hasHighBytes(const QByteArray& bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80; });
}

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

struct FontRequest {
    char name = 'A';
    char orientation = 'N';
    int height = 0;  // dots; 0 = not given
    int width = 0;
};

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

// The machine's fonts standing in for the printer's: a bold sans-serif for the scalable font, a
// monospaced one for the bitmap fonts.
struct Fonts {
    bool available = false;
    QFont proportional;
    QFont monospaced;
    QString substitute;  // the family used when DejaVu Sans is missing

    static QFont make(const QString& family, QFont::StyleHint hint, bool bold) {
        QFont font(family);
        font.setStyleHint(hint, QFont::PreferOutline);
        font.setBold(bold);
        font.setKerning(false);  // word widths then add up to line widths
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setPixelSize(100);
        return font;
    }

    Fonts() {
        available = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        if (!available) return;
        proportional = make(QStringLiteral("DejaVu Sans"), QFont::SansSerif, true);
        monospaced = make(QStringLiteral("DejaVu Sans Mono"), QFont::Monospace, false);
        const QString family = QFontInfo(proportional).family();
        if (!family.contains(QLatin1String("DejaVu"), Qt::CaseInsensitive)) substitute = family;
    }
};

// A font as drawn: the machine's font at some pixel size, stretched to the printer's cell.
struct TextStyle {
    QFont font;
    double scaleX = 1;
    double scaleY = 1;
    double ascent = 0;  // dots from the top of the cell to the baseline
    int height = 1;     // the cell's height in dots
    int fontWidth = 1;  // the printer's character width in dots (^FB refuses narrower blocks)
    char orientation = 'N';
    bool approximate = false;  // a bitmap or unknown printer font
};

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

// ---------------------------------------------------------------------------------------------
// Bar codes through libzint
// ---------------------------------------------------------------------------------------------

struct Matrix {
    int rows = 0;
    int columns = 0;
    std::vector<bool> modules;
    QString humanText;  // libzint's human-readable text
    QString error;      // empty when encoded

    bool at(int row, int column) const { return modules[size_t(row) * size_t(columns) + size_t(column)]; }
};

Matrix encode(int symbology, const QByteArray& data, int option1 = -1, int option2 = 0, int option3 = 0,
              int inputMode = DATA_MODE) {
    Matrix matrix;
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) {
        matrix.error = QStringLiteral("sem memória");
        return matrix;
    }
    symbol->symbology = symbology;
    symbol->input_mode = inputMode;
    symbol->option_1 = option1;
    symbol->option_2 = option2;
    symbol->option_3 = option3;
    const QByteArray bytes = data.left(ZINT_MAX_DATA_LEN);
    const int result = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    if (result >= ZINT_ERROR) {
        matrix.error = QString::fromLatin1(symbol->errtxt).trimmed();
        return matrix;
    }
    matrix.rows = std::clamp(symbol->rows, 0, 200);
    matrix.columns = std::clamp(symbol->width, 0, 144 * 8);
    matrix.modules.resize(size_t(matrix.rows) * size_t(matrix.columns));
    for (int r = 0; r < matrix.rows; ++r)
        for (int c = 0; c < matrix.columns; ++c)
            matrix.modules[size_t(r) * size_t(matrix.columns) + size_t(c)] =
                ((symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1) != 0;
    matrix.humanText = QString::fromUtf8(reinterpret_cast<const char*>(symbol->text));
    if (matrix.rows == 0 || matrix.columns == 0) matrix.error = QStringLiteral("símbolo vazio");
    return matrix;
}

// Data Matrix ECC 200 square sizes, in libzint's numbering of symbol sizes (1 = 10x10 ...).
constexpr int kDataMatrixSquares[] = {10, 12, 14, 16, 18, 20, 22, 24, 26,  32,  36,  40,
                                      44, 48, 52, 64, 72, 80, 88, 96, 104, 120, 132, 144};

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

// A field ready to be drawn: painted unrotated into a layer of `size`, then turned to its
// orientation and placed at its origin (^FO: top-left corner of the turned field; ^FT: `anchor`,
// a point of the unrotated layer, lands on the origin).
struct Item {
    ZplField info;
    int line = 0;  // of the field's first command, for notes
    QSize size;
    char orientation = 'N';
    bool typeset = false;
    QPointF anchor;
    QPoint origin;
    bool whiteInk = false;
    std::function<void(QPainter&)> paint;

    QSize turnedSize() const { return (orientation == 'R' || orientation == 'B') ? size.transposed() : size; }
    // A point of the unrotated layer in the turned field's coordinates.
    QPointF turn(QPointF p) const {
        const double w = size.width(), h = size.height();
        switch (orientation) {
            case 'R':
                return {h - p.y(), p.x()};
            case 'I':
                return {w - p.x(), h - p.y()};
            case 'B':
                return {p.y(), w - p.x()};
            default:
                return p;
        }
    }
    // A pixel of the unrotated layer in the turned field's pixels, and back.
    QPoint turnPixel(int x, int y) const {
        const int w = size.width(), h = size.height();
        switch (orientation) {
            case 'R':
                return {h - 1 - y, x};
            case 'I':
                return {w - 1 - x, h - 1 - y};
            case 'B':
                return {y, w - 1 - x};
            default:
                return {x, y};
        }
    }
    QPoint unturnPixel(int x, int y) const {
        const int w = size.width(), h = size.height();
        switch (orientation) {
            case 'R':
                return {y, h - 1 - x};
            case 'I':
                return {w - 1 - x, h - 1 - y};
            case 'B':
                return {w - 1 - y, x};
            default:
                return {x, y};
        }
    }
    QRect placed() const {
        QPoint topLeft = origin;
        if (typeset) {
            const QPointF a = turn(anchor);
            topLeft -= QPoint(int(std::lround(a.x())), int(std::lround(a.y())));
        }
        return {topLeft, turnedSize()};
    }
};

// Paints the part of `item` that falls on the canvas, and inks the canvas with it: black, white,
// or (reversed) the inverse of what is there.
void composite(QImage& canvas, const Item& item) {
    const QRect placed = item.info.box;
    const QRect visible = placed & canvas.rect();
    if (visible.isEmpty() || item.size.isEmpty()) return;
    const QPoint a = item.unturnPixel(visible.left() - placed.left(), visible.top() - placed.top());
    const QPoint b = item.unturnPixel(visible.right() - placed.left(), visible.bottom() - placed.top());
    // (not QRect::normalized(): it moves swapped corners by one)
    const QRect layerRect = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                  QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))) &
                            QRect(QPoint(0, 0), item.size);
    if (layerRect.isEmpty()) return;
    QImage layer(layerRect.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.translate(-layerRect.topLeft());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        item.paint(painter);
    }
    const bool reversed = item.info.reversed;
    const uchar ink = item.whiteInk ? 255 : 0;
    for (int y = 0; y < layer.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(line[x]) < 128) continue;
            const QPoint p = item.turnPixel(layerRect.left() + x, layerRect.top() + y);
            const int cx = placed.left() + p.x();
            const int cy = placed.top() + p.y();
            if (!canvas.rect().contains(cx, cy)) continue;
            uchar* pixel = canvas.scanLine(cy) + cx;
            *pixel = reversed ? uchar(255 - *pixel) : ink;
        }
    }
}

// Fills the runs of dark modules of one row of a linear symbol.
void paintBars(QPainter& painter, const Matrix& matrix, int module, double top, double height) {
    int c = 0;
    while (c < matrix.columns) {
        if (!matrix.at(0, c)) {
            ++c;
            continue;
        }
        int end = c;
        while (end < matrix.columns && matrix.at(0, end)) ++end;
        painter.drawRect(QRectF(c * module, top, (end - c) * module, height));
        c = end;
    }
}

void paintMatrix(QPainter& painter, const Matrix& matrix, int module) {
    for (int r = 0; r < matrix.rows; ++r)
        for (int c = 0; c < matrix.columns; ++c)
            if (matrix.at(r, c)) painter.drawRect(QRect(c * module, r * module, module, module));
}

void paintText(QPainter& painter, const TextStyle& style, QPointF baselineStart, const QString& text) {
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(style.font);
    painter.translate(baselineStart);
    painter.scale(style.scaleX, style.scaleY);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// The interpreter
// ---------------------------------------------------------------------------------------------

// Turns byte offsets (met in increasing order) into positions of the caller's text.
class PositionCursor {
public:
    PositionCursor(const QByteArray& bytes, bool utf16) : bytes_(bytes), utf16_(utf16) {}

    struct Position {
        qsizetype index = 0;
        int line = 1;
        int column = 1;
    };

    Position at(qsizetype offset) {
        offset = std::clamp<qsizetype>(offset, 0, bytes_.size());
        if (offset < offset_) {  // never expected; start over rather than go wrong
            offset_ = 0;
            now_ = {};
        }
        for (; offset_ < offset; ++offset_) {
            const uchar b = uchar(bytes_[offset_]);
            const bool continuation = (b & 0xC0) == 0x80;
            if (b == '\n') {
                ++now_.line;
                now_.column = 1;
            } else if (!continuation) {
                ++now_.column;
            }
            if (!utf16_)
                ++now_.index;
            else if (!continuation)
                now_.index += b >= 0xF0 ? 2 : 1;
        }
        return now_;
    }

private:
    const QByteArray& bytes_;
    bool utf16_;
    qsizetype offset_ = 0;
    Position now_;
};

enum class FieldType { None, Box, Code128, Ean13, QrCode, DataMatrix, Unsupported };

struct Field {
    bool started = false;
    PositionCursor::Position position;
    int x = 0;
    int y = 0;
    bool typeset = false;
    std::optional<FontRequest> font;
    bool block = false;
    int blockWidth = 0;
    int blockLines = 1;
    int blockSpacing = 0;
    char blockJustification = 'L';
    int blockIndent = 0;
    bool reversed = false;
    std::optional<char> hexIndicator;
    FieldType type = FieldType::None;
    QList<QByteArray> codeParams;  // the bar code's or box's parameters
    bool hasData = false;
    QByteArray data;
};

class Renderer {
public:
    Renderer(const QByteArray& bytes, bool utf16, int dpi)
        : bytes_(bytes), cursor_(bytes, utf16), dpi_(dpi) {}

    ZplImage run();

private:
    void command(const Command& c);
    void unknown(const Command& c, const QByteArray& code, const PositionCursor::Position& position);
    void startField(const PositionCursor::Position& position, const QList<QByteArray>& p, bool typeset);
    void flushField();
    void note(const QString& text);
    QString where(const Field& field) const { return QStringLiteral("(linha %1)").arg(field.position.line); }
    bool drawing() const { return labelCount_ <= 1; }

    void addText(const Field& field);
    void addBox(const Field& field);
    void addCode128(const Field& field);
    void addEan13(const Field& field);
    // A linear bar code of `matrix` with its interpretation line `human` below or above the bars.
    void addLinearCode(const Field& field, ZplField::Kind kind, const Matrix& matrix, const QString& human,
                       char orientation, int barHeight, bool interpretation, bool above);
    void addQrCode(const Field& field);
    void addDataMatrix(const Field& field);
    void addItem(Item item, const Field& field);
    QByteArray fieldBytes(const Field& field) const;
    TextStyle fieldStyle(const Field& field) const;
    TextStyle interpretationStyle(const Field& field, int module) const;

    const QByteArray& bytes_;
    PositionCursor cursor_;
    int dpi_;
    Fonts fonts_;

    // label format state
    int labelCount_ = 0;
    int homeX_ = 0;
    int homeY_ = 0;
    FontRequest defaultFont_;
    int moduleWidth_ = 2;
    int barHeight_ = 10;
    int charset_ = 0;
    int printWidth_ = 0;
    int labelLength_ = 0;
    int nextX_ = 0;  // where ^FT without coordinates continues
    int nextY_ = 0;
    Field field_;

    QList<Item> items_;
    bool textWithoutFonts_ = false;
    QSet<QString> unknownSeen_;
    ZplImage result_;
};

void Renderer::note(const QString& text) {
    if (!result_.notes.contains(text)) result_.notes.append(text);
}

ZplImage Renderer::run() {
    result_.dpi = dpi_;
    if (dpi_ < 100 || dpi_ > 1200) {
        note(QStringLiteral("Resolução de %1 dpi fora de 100 a 1200: usada a de 203 dpi.").arg(dpi_));
        dpi_ = result_.dpi = 203;
    }
    bool drewWithoutFormat = false;
    for (const Command& c : tokenize(bytes_)) {
        if (labelCount_ == 0 && c.prefix == '^' && c.code != "XA") drewWithoutFormat = true;
        command(c);
    }
    flushField();
    result_.labelCount = labelCount_;
    if (labelCount_ == 0 && drewWithoutFormat && !items_.isEmpty())
        note(QStringLiteral("O texto não tem ^XA: desenhado como uma etiqueta."));
    if (labelCount_ > 1)
        note(QStringLiteral("O texto tem %1 etiquetas (^XA); a imagem mostra a primeira.").arg(labelCount_));
    if (textWithoutFonts_)
        note(QStringLiteral(
            "Textos não desenhados: o programa não iniciou a parte gráfica (QGuiApplication)."));
    if (!fonts_.substitute.isEmpty())
        note(QStringLiteral("Fonte DejaVu Sans ausente nesta máquina: textos desenhados com %1.")
                 .arg(fonts_.substitute));

    // The picture: the label's size when given, else the extent of what was drawn.
    int width = printWidth_;
    int height = labelLength_;
    for (const Item& item : std::as_const(items_)) {
        const QRect box = item.info.box;
        if (printWidth_ <= 0) width = std::max(width, clampInt(qint64(box.right()) + 1, 0, kFar));
        if (labelLength_ <= 0) height = std::max(height, clampInt(qint64(box.bottom()) + 1, 0, kFar));
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width > kMaxSide || height > kMaxSide || qint64(width) * height > kMaxArea) {
        width = std::min(width, kMaxSide);
        height = int(std::min<qint64>({height, kMaxSide, kMaxArea / width}));
        note(QStringLiteral("Imagem limitada a %1 x %2 pontos: o que passa disso não aparece.")
                 .arg(width)
                 .arg(height));
    }
    QImage canvas(width, height, QImage::Format_Grayscale8);
    if (canvas.isNull()) {  // out of memory: still a picture
        canvas = QImage(1, 1, QImage::Format_Grayscale8);
        note(QStringLiteral("Sem memória para a imagem da etiqueta."));
    }
    canvas.fill(255);
    const int dotsPerMetre = int(std::lround(dpi_ / 0.0254));
    canvas.setDotsPerMeterX(dotsPerMetre);
    canvas.setDotsPerMeterY(dotsPerMetre);

    for (const Item& item : std::as_const(items_)) {
        composite(canvas, item);
        result_.fields.append(item.info);
        if (!canvas.rect().contains(item.info.box))
            note(QStringLiteral("O campo da linha %1 passa da borda da etiqueta: a parte de fora não sai.")
                     .arg(item.line));
    }
    result_.image = canvas;
    return result_;
}

void Renderer::unknown(const Command& c, const QByteArray& code, const PositionCursor::Position& position) {
    const QString name = printable(c.prefix, code);
    if (unknownSeen_.contains(name)) return;
    unknownSeen_.insert(name);
    result_.unknownCommands.append({name, position.index, position.line, position.column});
}

void Renderer::command(const Command& c) {
    const PositionCursor::Position position = cursor_.at(c.offset);
    const QByteArray& code = c.code;
    static const QSet<QByteArray> known = {"XA", "XZ", "FO", "FT", "A",  "CF", "FD", "FS",
                                           "FH", "FB", "GB", "FR", "BY", "BC", "BE", "BQ",
                                           "BX", "CI", "PQ", "LH", "PW", "LL", "FX"};
    const bool namedFont = code == "A" && c.params.startsWith('@');
    if (c.prefix != '^' || !known.contains(code) || namedFont) {
        unknown(c, namedFont ? QByteArray("A@") : code, position);
        // another bar code or graphic: its data must not come out as text
        if (c.prefix == '^' && !code.isEmpty() && (code[0] == 'B' || code[0] == 'G')) {
            if (!field_.started) {
                field_.started = true;
                field_.position = position;
            }
            field_.type = FieldType::Unsupported;
        }
        return;
    }
    if (code == "XA") {
        flushField();
        ++labelCount_;
        return;
    }
    if (code == "XZ" || code == "FS") {
        flushField();
        return;
    }
    if (!drawing() || code == "PQ" || code == "FX") return;

    const QList<QByteArray> p = splitParams(c.params);
    if (code == "FO" || code == "FT") {
        startField(position, p, code == "FT");
        return;
    }
    if (code == "LH") {
        homeX_ = numberOr(p, 0, 0, 0, kMaxValue);
        homeY_ = numberOr(p, 1, 0, 0, kMaxValue);
        return;
    }
    if (code == "PW") {
        if (const auto w = numberAt(p, 0)) printWidth_ = std::clamp(*w, 2, kMaxValue);
        return;
    }
    if (code == "LL") {
        if (const auto l = numberAt(p, 0)) labelLength_ = std::clamp(*l, 1, kMaxValue);
        return;
    }
    if (code == "CF") {
        const std::optional<int> h = numberAt(p, 1);
        const std::optional<int> w = numberAt(p, 2);
        defaultFont_.name = letterOr(p, 0, defaultFont_.name);
        if (h) defaultFont_.height = std::clamp(*h, 1, kMaxValue);
        if (w)
            defaultFont_.width = std::clamp(*w, 1, kMaxValue);
        else if (h)
            defaultFont_.width = 0;  // in proportion to the height
        return;
    }
    if (code == "BY") {
        moduleWidth_ = numberOr(p, 0, moduleWidth_, 1, 10);
        barHeight_ = numberOr(p, 2, barHeight_, 1, kMaxValue);
        return;
    }
    if (code == "CI") {
        charset_ = numberOr(p, 0, 0, 0, 255);
        if (charset_ != 0 && charset_ != 13 && charset_ != 27 && charset_ != 28)
            note(QStringLiteral("Conjunto de caracteres ^CI%1 lido como a página de código 850.")
                     .arg(charset_));
        return;
    }

    // commands of the current field
    if (!field_.started) {
        field_.started = true;
        field_.position = position;
    }
    if (code == "A") {
        FontRequest font;
        font.name = c.params.isEmpty() ? defaultFont_.name : upper(c.params[0]);
        const QList<QByteArray> q = splitParams(c.params.mid(1));
        font.orientation = orientationOr(q, 0, 'N');
        font.height = numberOr(q, 1, 0, 0, kMaxValue);
        font.width = numberOr(q, 2, 0, 0, kMaxValue);
        field_.font = font;
    } else if (code == "FD") {
        field_.data = c.params;
        field_.hasData = true;
    } else if (code == "FH") {
        field_.hexIndicator = c.params.isEmpty() ? '_' : c.params[0];
    } else if (code == "FB") {
        field_.block = true;
        field_.blockWidth = numberOr(p, 0, 0, 0, 9999);
        field_.blockLines = numberOr(p, 1, 1, 1, 9999);
        field_.blockSpacing = numberOr(p, 2, 0, -9999, 9999);
        const char j = letterOr(p, 3, 'L');
        field_.blockJustification = (j == 'C' || j == 'R' || j == 'J') ? j : 'L';
        field_.blockIndent = numberOr(p, 4, 0, 0, 9999);
    } else if (code == "FR") {
        field_.reversed = true;
    } else {
        field_.type = code == "GB"   ? FieldType::Box
                      : code == "BC" ? FieldType::Code128
                      : code == "BE" ? FieldType::Ean13
                      : code == "BQ" ? FieldType::QrCode
                                     : FieldType::DataMatrix;
        field_.codeParams = p;
    }
}

void Renderer::startField(const PositionCursor::Position& position, const QList<QByteArray>& p,
                          bool typeset) {
    // a field without ^FS ends where the next one begins
    if (field_.hasData || field_.type != FieldType::None) flushField();
    field_.started = true;
    field_.position = position;
    field_.typeset = typeset;
    const std::optional<int> x = numberAt(p, 0);
    const std::optional<int> y = numberAt(p, 1);
    if (typeset && !x)
        field_.x = nextX_;
    else
        field_.x = homeX_ + std::clamp(x.value_or(0), 0, kMaxValue);
    if (typeset && !y)
        field_.y = nextY_;
    else
        field_.y = homeY_ + std::clamp(y.value_or(0), 0, kMaxValue);
}

void Renderer::flushField() {
    if (drawing()) {
        switch (field_.type) {
            case FieldType::None:
                if (field_.hasData) addText(field_);
                break;
            case FieldType::Box:
                addBox(field_);
                break;
            case FieldType::Code128:
                addCode128(field_);
                break;
            case FieldType::Ean13:
                addEan13(field_);
                break;
            case FieldType::QrCode:
                addQrCode(field_);
                break;
            case FieldType::DataMatrix:
                addDataMatrix(field_);
                break;
            case FieldType::Unsupported:
                break;
        }
    }
    field_ = Field{};
}

void Renderer::addItem(Item item, const Field& field) {
    item.size = QSize(std::clamp(item.size.width(), 1, kFar), std::clamp(item.size.height(), 1, kFar));
    item.info.position = field.position.index;
    item.line = field.position.line;
    item.origin = QPoint(field.x, field.y);
    item.typeset = field.typeset;
    item.info.reversed = field.reversed;
    item.info.box = item.placed();
    items_.append(item);
}

QByteArray Renderer::fieldBytes(const Field& field) const {
    return field.hexIndicator ? unescapeHex(field.data, *field.hexIndicator) : field.data;
}

TextStyle Renderer::fieldStyle(const Field& field) const {
    FontRequest request = field.font.value_or(defaultFont_);
    if (field.font && request.height == 0 && request.width == 0) {
        request.height = defaultFont_.height;
        request.width = defaultFont_.width;
    }
    if (!field.font) request.orientation = 'N';
    return makeStyle(fonts_, request);
}

TextStyle Renderer::interpretationStyle(const Field& field, int module) const {
    if (field.font) return fieldStyle(field);
    FontRequest request;
    request.name = '0';
    request.height = 10 + 5 * module;
    return makeStyle(fonts_, request);
}

void Renderer::addText(const Field& field) {
    if (!fonts_.available) {
        textWithoutFonts_ = true;
        return;
    }
    const QByteArray bytes = fieldBytes(field);
    if (charset_ != 28 && charset_ != 27 && hasHighBytes(bytes))
        note(QStringLiteral(
                 "O campo %1 tem bytes acima de 127 sem ^CI28: a impressora os lê na página de "
                 "código 850 (um texto em UTF-8 sai com outras letras), e a imagem mostra o que sai.")
                 .arg(where(field)));
    const QString text = decodeText(bytes, charset_);
    const TextStyle style = fieldStyle(field);
    if (style.approximate)
        note(QStringLiteral(
                 "A fonte %1 da impressora é desenhada com uma fonte da máquina do mesmo tamanho: a "
                 "largura do texto pode variar.")
                 .arg(QLatin1Char(field.font ? field.font->name : defaultFont_.name)));
    const QFontMetricsF metrics(style.font);
    auto widthOf = [&](const QString& s) { return metrics.horizontalAdvance(s) * style.scaleX; };

    Item item;
    item.info.kind = ZplField::Kind::Text;
    item.orientation = style.orientation;

    if (!field.block) {
        if (text.isEmpty()) return;
        const double width = widthOf(text);
        item.info.text = text;
        item.size = QSize(clampInt(qint64(std::ceil(width)), 1, kFar), style.height);
        item.anchor = QPointF(0, style.ascent);
        const QSize size = item.size;
        item.paint = [style, text, size](QPainter& painter) {
            painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
            paintText(painter, style, QPointF(0, style.ascent), text);
        };
        addItem(item, field);
        const QRect box = items_.constLast().info.box;
        if (style.orientation == 'N') {
            nextX_ = clampInt(qint64(box.left()) + box.width(), -kFar, kFar);
            nextY_ = clampInt(qint64(box.top()) + qint64(std::lround(style.ascent)), -kFar, kFar);
        }
        return;
    }

    // A text block: paragraphs split at "\&", words wrapped into lines of the block's width.
    const int blockWidth = field.blockWidth;
    if (blockWidth < style.fontWidth) {
        note(QStringLiteral("O bloco ^FB %1 é mais estreito que a fonte: a impressora não imprime o campo.")
                 .arg(where(field)));
        return;
    }
    QStringList paragraphs;
    QString paragraph;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            if (text[i + 1] == QLatin1Char('&')) {
                paragraphs.append(paragraph);
                paragraph.clear();
                ++i;
                continue;
            }
            if (text[i + 1] == QLatin1Char('\\')) {
                paragraph.append(QLatin1Char('\\'));
                ++i;
                continue;
            }
        }
        paragraph.append(text[i]);
    }
    paragraphs.append(paragraph);

    struct Line {
        QStringList words;
        bool endsParagraph = false;
    };
    QList<Line> lines;
    const int maxLines = field.blockLines;
    const qsizetype lineCap = qsizetype(maxLines) + kMaxOverprintedLines;
    const double space = widthOf(QStringLiteral(" "));
    const double hyphen = widthOf(QStringLiteral("-"));
    auto limit = [&]() { return double(blockWidth - (lines.isEmpty() ? 0 : field.blockIndent)); };
    bool cut = false;
    for (const QString& para : std::as_const(paragraphs)) {
        if (cut) break;
        Line line;
        double used = 0;
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            while (!cut) {
                const double wordWidth = widthOf(word);
                if (line.words.isEmpty() && wordWidth > limit() && word.size() > 1) {
                    // longer than the line: as much as fits, with a hyphen at the edge
                    qsizetype fit = 0;
                    double sum = hyphen;
                    while (fit < word.size() - 1) {
                        const double w = widthOf(word.mid(fit, 1));
                        if (sum + w > limit()) break;
                        sum += w;
                        ++fit;
                    }
                    fit = std::max<qsizetype>(fit, 1);
                    line.words.append(word.left(fit) + QLatin1Char('-'));
                    lines.append(line);
                    line = Line{};
                    used = 0;
                    word = word.mid(fit);
                    cut = lines.size() >= lineCap;
                    continue;
                }
                if (line.words.isEmpty()) {
                    line.words.append(word);
                    used = wordWidth;
                    break;
                }
                if (used + space + wordWidth <= limit()) {
                    line.words.append(word);
                    used += space + wordWidth;
                    break;
                }
                lines.append(line);
                line = Line{};
                used = 0;
                cut = lines.size() >= lineCap;
            }
            if (cut) break;
        }
        if (!cut) {
            line.endsParagraph = true;
            lines.append(line);
            cut = lines.size() >= lineCap;
        }
    }
    if (lines.size() > maxLines)
        note(QStringLiteral(
                 "O texto do bloco ^FB %1 passa de %2 linhas: as linhas a mais saem sobre a última, "
                 "como na impressora.")
                 .arg(where(field))
                 .arg(maxLines));

    struct Segment {
        QPointF baselineStart;
        QString text;
    };
    QList<Segment> segments;
    QStringList printed;
    const int pitch = std::max(1, style.height + field.blockSpacing);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        printed.append(line.words.join(QLatin1Char(' ')));
        if (line.words.isEmpty()) continue;
        const qsizetype row = std::min<qsizetype>(i, maxLines - 1);
        const double baseline = double(row) * pitch + style.ascent;
        const int indent = i > 0 ? field.blockIndent : 0;
        const double available = blockWidth - indent;
        QList<double> widths;
        double sum = 0;
        for (const QString& word : line.words) {
            widths.append(widthOf(word));
            sum += widths.constLast();
        }
        const double natural = sum + space * double(line.words.size() - 1);
        const bool lastLine = i == lines.size() - 1 || line.endsParagraph;
        if (field.blockJustification == 'J' && !lastLine && line.words.size() > 1) {
            const double gap = (available - sum) / double(line.words.size() - 1);
            double x = indent;
            for (qsizetype w = 0; w < line.words.size(); ++w) {
                segments.append({QPointF(x, baseline), line.words[w]});
                x += widths[w] + gap;
            }
            continue;
        }
        double x = indent;
        if (field.blockJustification == 'C') x = indent + (available - natural) / 2;
        if (field.blockJustification == 'R') x = indent + available - natural;
        segments.append({QPointF(x, baseline), printed.constLast()});
    }
    item.info.text = printed.join(QLatin1Char('\n'));
    const qint64 height = qint64(maxLines - 1) * pitch + style.height;
    item.size = QSize(blockWidth, clampInt(height, 1, kFar));
    item.anchor = QPointF(0, double(maxLines - 1) * pitch + style.ascent);
    const QSize size = item.size;
    item.paint = [style, segments, size](QPainter& painter) {
        painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
        for (const Segment& segment : segments)
            paintText(painter, style, segment.baselineStart, segment.text);
    };
    addItem(item, field);
}

void Renderer::addBox(const Field& field) {
    const QList<QByteArray>& p = field.codeParams;
    const int thickness = numberOr(p, 2, 1, 1, kMaxValue);
    const int width = std::max(numberOr(p, 0, thickness, 1, kMaxValue), thickness);
    const int height = std::max(numberOr(p, 1, thickness, 1, kMaxValue), thickness);
    if (numberOr(p, 4, 0, 0, 8) > 0) note(QStringLiteral("Cantos arredondados de ^GB desenhados retos."));
    Item item;
    item.info.kind = ZplField::Kind::Box;
    item.size = QSize(width, height);
    item.anchor = QPointF(0, height);
    item.whiteInk = letterOr(p, 3, 'B') == 'W';
    item.paint = [width, height, thickness](QPainter& painter) {
        painter.drawRect(QRect(0, 0, width, thickness));
        painter.drawRect(QRect(0, height - thickness, width, thickness));
        painter.drawRect(QRect(0, 0, thickness, height));
        painter.drawRect(QRect(width - thickness, 0, thickness, height));
    };
    addItem(item, field);
}

void Renderer::addCode128(const Field& field) {
    const QList<QByteArray>& p = field.codeParams;
    const char orientation = orientationOr(p, 0, 'N');
    const int barHeight = numberOr(p, 1, barHeight_, 1, kMaxValue);
    bool interpretation = letterOr(p, 2, 'Y') != 'N';
    const bool above = letterOr(p, 3, 'N') == 'Y';
    if (letterOr(p, 4, 'N') == 'Y')
        note(QStringLiteral("O dígito de controle UCC de ^BC não é acrescentado na imagem."));
    char mode = letterOr(p, 5, 'N');
    if (mode != 'U' && mode != 'A' && mode != 'D') mode = 'N';

    // Invocation codes: ">" and a character choose subsets, start codes and functions.
    const QByteArray raw = fieldBytes(field);
    QByteArray plain;
    bool invocations = false;
    bool functions = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '>' || i + 1 >= raw.size()) {
            plain.append(raw[i]);
            continue;
        }
        const char next = raw[i + 1];
        if (next == '<' || next == '0') {
            plain.append('>');
        } else if (next == '=') {
            plain.append('~');
        } else if (next == '1') {
            plain.append('\x7f');
        } else if (next == '5' || next == '6' || next == '7' || next == '9' || next == ':' || next == ';') {
            invocations = true;
        } else if (next == '2' || next == '3' || next == '4' || next == '8') {
            invocations = functions = true;
        } else {
            plain.append(raw[i]);
            continue;
        }
        ++i;
    }
    if (mode == 'D' && !invocations) {
        // UCC/EAN mode: the data is GS1 element strings written "(AI)data"; the printer starts the
        // code with FNC1, puts one after every field of variable length and prints the
        // identifiers in parentheses under the bars.
        const Matrix gs1 = encode(BARCODE_GS1_128, plain, -1, 0, 0, GS1_MODE | GS1PARENS_MODE);
        if (!gs1.error.isEmpty()) {
            note(QStringLiteral("GS1-128 %1 não gerado: %2.").arg(where(field), gs1.error));
            return;
        }
        addLinearCode(field, ZplField::Kind::Code128, gs1, gs1.humanText, orientation, barHeight,
                      interpretation, above);
        return;
    }
    if (mode != 'N' || invocations)
        note(QStringLiteral(
                 "Código 128 %1 com modo %2 ou códigos de subconjunto: os subconjuntos são escolhidos "
                 "pelo gerador (mesmos dados; a largura pode diferir).")
                 .arg(where(field))
                 .arg(QLatin1Char(mode)));
    if (functions)
        note(QStringLiteral("Código 128 %1: caracteres de função (FNC) não desenhados.").arg(where(field)));
    const Matrix matrix = encode(mode == 'N' && !invocations ? BARCODE_CODE128B : BARCODE_CODE128, plain);
    if (!matrix.error.isEmpty()) {
        note(QStringLiteral("Código 128 %1 não gerado: %2.").arg(where(field), matrix.error));
        return;
    }
    addLinearCode(field, ZplField::Kind::Code128, matrix, decodeText(plain, charset_), orientation, barHeight,
                  interpretation, above);
}

void Renderer::addEan13(const Field& field) {
    const QList<QByteArray>& p = field.codeParams;
    const char orientation = orientationOr(p, 0, 'N');
    const int barHeight = numberOr(p, 1, barHeight_, 1, kMaxValue);
    bool interpretation = letterOr(p, 2, 'Y') != 'N';
    const bool above = letterOr(p, 3, 'N') == 'Y';
    QByteArray digits = fieldBytes(field).trimmed();
    if (digits.isEmpty() ||
        !std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        note(QStringLiteral("O EAN-13 %1 tem dados que não são só dígitos: a impressora não imprime o campo.")
                 .arg(where(field)));
        return;
    }
    if (digits.size() > 12) {
        note(QStringLiteral("O EAN-13 %1 tem %2 dígitos: a imagem usa os 12 primeiros e calcula o dígito "
                            "verificador; confira na impressora.")
                 .arg(where(field))
                 .arg(digits.size()));
        digits = digits.left(12);
    }
    digits = QByteArray(12 - digits.size(), '0') + digits;
    const Matrix matrix = encode(BARCODE_EANX, digits);
    if (!matrix.error.isEmpty()) {
        note(QStringLiteral("EAN-13 %1 não gerado: %2.").arg(where(field), matrix.error));
        return;
    }
    addLinearCode(field, ZplField::Kind::Ean13, matrix, matrix.humanText, orientation, barHeight,
                  interpretation, above);
}

void Renderer::addLinearCode(const Field& field, ZplField::Kind kind, const Matrix& matrix,
                             const QString& human, char orientation, int barHeight, bool interpretation,
                             bool above) {
    const int module = moduleWidth_;
    if (!fonts_.available && interpretation) {
        textWithoutFonts_ = true;
        interpretation = false;
    }
    const TextStyle style = interpretation ? interpretationStyle(field, module) : TextStyle{};
    const int gap = interpretation ? std::max(1, module) : 0;
    const int textHeight = interpretation ? style.height : 0;
    const int barsTop = interpretation && above ? textHeight + gap : 0;
    const int barsWidth = matrix.columns * module;
    const double textWidth =
        interpretation ? QFontMetricsF(style.font).horizontalAdvance(human) * style.scaleX : 0;
    const double baseline = above ? style.ascent : barHeight + gap + style.ascent;

    Item item;
    item.info.kind = kind;
    item.info.text = human;
    item.orientation = orientation;
    item.size = QSize(barsWidth, clampInt(qint64(barHeight) + gap + textHeight, 1, kFar));
    item.anchor = QPointF(0, barsTop + barHeight);
    item.paint = [matrix, module, barsTop, barHeight, interpretation, style, human, textWidth, barsWidth,
                  baseline](QPainter& painter) {
        paintBars(painter, matrix, module, barsTop, barHeight);
        if (interpretation) paintText(painter, style, QPointF((barsWidth - textWidth) / 2, baseline), human);
    };
    addItem(item, field);
}

void Renderer::addQrCode(const Field& field) {
    const QList<QByteArray>& p = field.codeParams;
    if (numberOr(p, 1, 2, 1, 2) == 1) note(QStringLiteral("QR code modelo 1 desenhado como modelo 2."));
    const int magnification = numberOr(p, 2, std::clamp(int(std::lround(dpi_ / 100.0)), 1, 10), 1, 10);
    char level = letterOr(p, 3, 'Q');
    if (level != 'H' && level != 'Q' && level != 'M' && level != 'L') level = 'M';

    // Field data: level, input mode (A automatic, M manual: then a character mode) and a comma.
    const QByteArray data = fieldBytes(field);
    QByteArray payload = data;
    auto oneOf = [](char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; };
    if (data.size() >= 3 && oneOf(upper(data[0]), "HQML") && oneOf(upper(data[1]), "AM") && data[2] == ',') {
        level = upper(data[0]);
        payload = data.mid(3);
        if (upper(data[1]) == 'M' && !payload.isEmpty()) {
            const char characterMode = upper(payload[0]);
            payload = payload.mid(1);
            if (characterMode == 'B') {
                qsizetype digits = 0;
                while (digits < 4 && digits < payload.size() && payload[digits] >= '0' &&
                       payload[digits] <= '9')
                    ++digits;
                payload = payload.mid(digits);
            } else if (characterMode != 'N' && characterMode != 'A' && characterMode != 'K') {
                note(
                    QStringLiteral("QR code %1: modo de caracteres %2 desconhecido; dados usados como estão.")
                        .arg(where(field))
                        .arg(QLatin1Char(characterMode)));
            }
        }
    } else {
        note(QStringLiteral("QR code %1 sem o prefixo dos dados (como \"QA,\"): dados usados como estão.")
                 .arg(where(field)));
    }
    const int eccLevel = level == 'L' ? 1 : level == 'M' ? 2 : level == 'Q' ? 3 : 4;
    const Matrix matrix = encode(BARCODE_QRCODE, payload, eccLevel);
    if (!matrix.error.isEmpty()) {
        note(QStringLiteral("QR code %1 não gerado: %2.").arg(where(field), matrix.error));
        return;
    }
    Item item;
    item.info.kind = ZplField::Kind::QrCode;
    item.info.text = QString::fromUtf8(payload);
    item.size = QSize(matrix.columns * magnification, matrix.rows * magnification);
    item.anchor = QPointF(0, item.size.height());
    item.paint = [matrix, magnification](QPainter& painter) { paintMatrix(painter, matrix, magnification); };
    addItem(item, field);
}

void Renderer::addDataMatrix(const Field& field) {
    const QList<QByteArray>& p = field.codeParams;
    const char orientation = orientationOr(p, 0, 'N');
    const int element = numberOr(p, 1, 0, 0, 200);
    const int quality = numberOr(p, 2, 0, 0, 200);
    const int columns = numberOr(p, 3, 0, 0, 200);
    const int rows = numberOr(p, 4, 0, 0, 200);
    const bool rectangular = numberOr(p, 7, 1, 1, 2) == 2;
    if (quality != 200)
        note(QStringLiteral("Data Matrix %1 de qualidade %2 desenhado como ECC 200.")
                 .arg(where(field))
                 .arg(quality));
    const QByteArray data = fieldBytes(field);
    if (p.size() > 6 && !p[6].isEmpty() && data.contains(p[6][0]))
        note(QStringLiteral("Data Matrix %1: sequências de escape não interpretadas.").arg(where(field)));
    int size = 0;
    if (columns > 0 && columns == rows) {
        const auto* found = std::find(std::begin(kDataMatrixSquares), std::end(kDataMatrixSquares), columns);
        if (found != std::end(kDataMatrixSquares)) size = int(found - std::begin(kDataMatrixSquares)) + 1;
    }
    if ((columns > 0 || rows > 0) && size == 0)
        note(QStringLiteral("Data Matrix %1: tamanho %2 x %3 não usado; o tamanho vem dos dados.")
                 .arg(where(field))
                 .arg(rows)
                 .arg(columns));
    const Matrix matrix = encode(BARCODE_DATAMATRIX, data, -1, size, rectangular ? 0 : DM_SQUARE);
    if (!matrix.error.isEmpty()) {
        note(QStringLiteral("Data Matrix %1 não gerado: %2.").arg(where(field), matrix.error));
        return;
    }
    const int module =
        element > 0 ? element : std::max(1, int(std::lround(double(barHeight_) / std::max(1, matrix.rows))));
    Item item;
    item.info.kind = ZplField::Kind::DataMatrix;
    item.info.text = QString::fromUtf8(data);
    item.orientation = orientation;
    item.size = QSize(matrix.columns * module, matrix.rows * module);
    item.anchor = QPointF(0, item.size.height());
    item.paint = [matrix, module](QPainter& painter) { paintMatrix(painter, matrix, module); };
    addItem(item, field);
}

ZplImage renderZplUnits(const QByteArray& bytes, bool utf16, int dpi) {
    try {
        return Renderer(bytes, utf16, dpi).run();
    } catch (const std::bad_alloc&) {
        ZplImage image;
        image.image = QImage(1, 1, QImage::Format_Grayscale8);
        image.image.fill(255);
        image.notes.append(QStringLiteral("Sem memória para desenhar a etiqueta."));
        return image;
    }
}

}  // namespace

ZplImage renderZpl(const QString& zpl, int dpi) {
    const QByteArray bytes = zpl.toUtf8();
    return renderZplUnits(bytes, true, dpi);
}

ZplImage renderZplBytes(const QByteArray& zpl, int dpi) {
    return renderZplUnits(zpl, false, dpi);
}

}  // namespace platform::print
