#pragma once

// Shared by the files of the ZPL picture (zpl_renderer.h); not part of the platform's interface:
// the bounds that keep any input cheap, printer code split into commands (zpl_commands.cpp), the
// printer's fonts and the machine's fonts standing in for them (zpl_fonts.cpp), bar codes through
// libzint (zpl_barcodes.cpp), the fields ready to be drawn and their drawing (zpl_drawing.cpp), and
// the interpreter that runs the commands of a label (zpl_renderer.cpp).

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include <zint.h>

#include "platform/print/zpl_renderer.h"

namespace platform::print::zpl_internal {

// Bounds that keep any input cheap: ZPL's own largest coordinate, and the largest picture drawn.
constexpr int kMaxValue = 32000;
constexpr int kMaxSide = 8000;
constexpr qint64 kMaxArea = 24'000'000;
constexpr int kFar = 1 << 26;  // positions are kept within +-kFar so that sums never overflow
// Lines of a text block drawn over its last line before the rest is left out (the result on paper
// is a black smudge either way).
constexpr int kMaxOverprintedLines = 64;

inline char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

inline int clampInt(qint64 value, int low, int high) {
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

// Splits printer code into commands (zpl_commands.cpp).
QList<Command> tokenize(const QByteArray& bytes);
QList<QByteArray> splitParams(const QByteArray& params);
std::optional<int> numberAt(const QList<QByteArray>& p, qsizetype index);
int numberOr(const QList<QByteArray>& p, qsizetype index, int fallback, int low, int high);
char letterOr(const QList<QByteArray>& p, qsizetype index, char fallback);
char orientationOr(const QList<QByteArray>& p, qsizetype index, char fallback);
QString printable(char prefix, const QByteArray& code);

// Field data: ^FH escapes, and the characters the printer prints for field bytes.
QByteArray unescapeHex(const QByteArray& data, char indicator);
QString decodeText(const QByteArray& bytes, int charset);
bool hasHighBytes(const QByteArray& bytes);

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

struct FontRequest {
    char name = 'A';
    char orientation = 'N';
    int height = 0;  // dots; 0 = not given
    int width = 0;
};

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

TextStyle makeStyle(const Fonts& fonts, const FontRequest& request);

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
              int inputMode = DATA_MODE);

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

void composite(QImage& canvas, const Item& item);
void paintBars(QPainter& painter, const Matrix& matrix, int module, double top, double height);
void paintMatrix(QPainter& painter, const Matrix& matrix, int module);
void paintText(QPainter& painter, const TextStyle& style, QPointF baselineStart, const QString& text);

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

}  // namespace platform::print::zpl_internal
