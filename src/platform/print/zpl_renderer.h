#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace platform::print {

// A picture of a ZPL label as a label printer would print it, for checking a layout on the screen
// or in a file before paper is spent on it.
//
// Commands drawn (everything else is listed in ZplImage::unknownCommands, never silently dropped):
//   ^XA ^XZ      label format; several formats in one text: the first is drawn, ZplImage::labelCount
//                says how many there are
//   ^FO ^FT      field origin (top-left corner) and field typeset (baseline: text baseline, bar code
//                bottom, last possible line of a ^FB block); ^FT without coordinates continues after
//                the previous text field. A third parameter (justification) is ignored.
//   ^LH          label home, added to every later origin
//   ^PW ^LL      picture width and length; without them, the extent of what was drawn
//   ^A ^CF       field font and default font: font 0 (scalable) is drawn with a bold sans-serif font
//                of the machine (DejaVu Sans) at the height and width asked for, in the four
//                orientations N, R, I, B; the bitmap fonts (A..H, P..V, GS...) with a monospaced
//                font at their magnified cell size; other font names like font 0 (said in notes)
//   ^FD ^FS      field data and field end; ^FH (hex escapes, "_" unless another indicator is given)
//   ^CI          character set of the field data: 28 UTF-8, 27 Windows-1252, the others as code page
//                850 (the printer's single-byte default); text bytes are read as the printer reads them
//   ^FB          text block: width, maximum lines (text beyond them overprints the last line, as the
//                printer does), line spacing, L/C/R/J justification, hanging indent, word wrapping,
//                a hyphen where a word is longer than the line, "\&" line break and "\\"
//   ^GB          graphic box: width, height, border, black or white line; rounded corners are drawn
//                square (said in notes)
//   ^FR          field reverse: the field's ink inverts what lies under it
//   ^BY          module width, ratio (no effect on the codes drawn here) and bar code height
//   ^BC          Code 128 with its interpretation line (below or above); mode N without start codes
//                uses subset B as the printer does, other modes and invocation codes (">;" ...) let the
//                encoder choose subsets (same data, possibly other widths; said in notes); mode D
//                (UCC/EAN) without invocation codes is GS1-128 of "(AI)data" element strings, with its
//                FNC1 characters and the identifiers in parentheses on the interpretation line
//   ^BE          EAN-13: 12 digits (padded on the left with zeros), the check digit computed
//   ^BQ          QR code, model 2, magnification (default by resolution), the "QA," style prefix of the
//                field data (error correction level, automatic or manual input)
//   ^BX          Data Matrix ECC 200 (other quality levels are drawn as ECC 200, said in notes)
//   ^PQ ^FX      accepted: quantity and comments do not change the picture
//
// Bar codes are encoded by libzint and drawn module by module at whole dots, as the printer does.
// Text is approximate: the printer's own fonts are not on this machine, so widths differ somewhat.
//
// renderZpl is a pure function: it never throws, keeps no state between calls and is safe on
// malformed input of any size (the picture is bounded; what is cut is said in notes). Text fields
// need a QGuiApplication (fonts); without one they are left out and a note says so. It may run on
// any thread.

// A command the renderer does not draw, at its first occurrence.
struct ZplUnknownCommand {
    QString command;         // "^MM", "~JA": prefix and the command's letters, upper-cased
    qsizetype position = 0;  // where its prefix character is: index in the QString given to renderZpl,
                             // byte offset for renderZplBytes
    int line = 0;            // 1-based line and column (in characters) of that position
    int column = 0;
};

// A field that was drawn.
struct ZplField {
    enum class Kind { Text, Box, Code128, Ean13, QrCode, DataMatrix };
    Kind kind = Kind::Text;
    // Where the field may put ink, in dots of the picture (it may reach past the picture's edges):
    // text: its line or block at the font's height; bar codes: the bars or modules and the
    // interpretation line; boxes: the box.
    QRect box;
    // Text: the text as printed, lines of a block joined by '\n'. Bar codes: the data encoded
    // (EAN-13 with its check digit; QR code without the "QA," prefix). Boxes: empty.
    QString text;
    bool reversed = false;   // ^FR
    qsizetype position = 0;  // the field's ^FO or ^FT (or its first command), as in ZplUnknownCommand
};

struct ZplImage {
    // One pixel per printer dot: Format_Grayscale8, 255 paper, 0 ink (nothing in between); its
    // dots per metre are the printer's resolution. Never null (1x1 when nothing was drawn).
    QImage image;
    int dpi = 203;
    int labelCount = 0;  // label formats (^XA) in the text
    QList<ZplUnknownCommand> unknownCommands;
    // What the picture shows only approximately or leaves out, one sentence each in Portuguese for
    // the person checking the layout (no duplicates).
    QStringList notes;
    QList<ZplField> fields;  // the fields of the first label, in the order they were drawn
};

// Renders the first label of `zpl` as a printer of `dpi` dots per inch would print the text's UTF-8
// bytes (how templates are sent to label printers). dpi: 203, 300 or 600 for the usual printers;
// anything outside 100..1200 is taken as 203 (said in notes).
ZplImage renderZpl(const QString& zpl, int dpi);
// The same for the bytes as the printer receives them (a file of printer code).
ZplImage renderZplBytes(const QByteArray& zpl, int dpi);

}  // namespace platform::print
