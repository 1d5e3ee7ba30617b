// Pictures of ZPL labels, checked by independent readers: Debian's zbarimg (Code 128, EAN-13, QR code)
// and dmtxread (Data Matrix) must read back the label's data from the PNG; text must put its ink
// inside the box that its origin and font give; ^FR must invert; the commands not drawn must be
// listed in order; and no input, however broken, may crash the drawing.

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

#include "barcode_reader.h"
#include "platform/print/zpl_renderer.h"

using platform::print::renderZpl;
using platform::print::renderZplBytes;
using platform::print::ZplField;
using platform::print::ZplImage;

namespace {

// The bounding rectangle of the ink (black pixels) inside `area` (the whole picture if null).
QRect inkBounds(const QImage& image, QRect area = {}) {
    // The area is clipped to the picture, so a caller may pass a rectangle that runs past its
    // edges. If the two don't meet, the intersection is empty, the loops do not run and the result
    // is a null rectangle.
    area = area.isNull() ? image.rect() : (area & image.rect());
    // The limits start the wrong way round, so the first black pixel sets all four. right stays -1
    // as long as no ink is found, and the return below relies on that.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The line is read as one byte per pixel, 0 being black. A picture with more bytes per
        // pixel would give wrong columns here and in the two helpers below.
        const uchar* line = image.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (line[x] != 0) continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    // The two-point QRect constructor takes inclusive corners, so a single black pixel gives a 1 x
    // 1 rectangle and not an empty one.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Clips its area as inkBounds does. Tests can therefore pass a generous rectangle such as 1000 x
// 1000 for "everything from here on", and an area wholly outside the picture counts 0.
int inkCount(const QImage& image, QRect area = {}) {
    area = area.isNull() ? image.rect() : (area & image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) count += line[x] == 0 ? 1 : 0;
    }
    return count;
}

// Fails on the first grey pixel, so smoothed glyph edges or scaled bars would be caught. The ink
// helpers above count only pure black and would silently skip such pixels.
bool onlyPaperAndInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != 0 && line[x] != 255) return false;
    }
    return true;
}

// Builds the message for failed checks: fields first, then notes, then the commands not drawn. The
// field's text is the last argument filled in, so a "%1" inside it is not taken for a placeholder.
QString describe(const ZplImage& label) {
    QStringList lines;
    for (const ZplField& field : label.fields)
        lines << QStringLiteral("field kind %1 box %2,%3 %4x%5 text \"%6\"")
                     .arg(int(field.kind))
                     .arg(field.box.x())
                     .arg(field.box.y())
                     .arg(field.box.width())
                     .arg(field.box.height())
                     .arg(field.text);
    for (const QString& note : label.notes) lines << "note: " + note;
    for (const auto& command : label.unknownCommands) lines << "unknown: " + command.command;
    return lines.join('\n');
}

}  // namespace

// Qt Test calls the private slots in order, and runs a slot once per row of the slot with the same
// name plus _data. The tests share no members: each renders its own labels, so they can be run
// singly or reordered. A new test needs its slot declared here, and its _data twin must match the
// name exactly.
class TestZplRenderer : public QObject {
    Q_OBJECT

private slots:
    void barCodesReadBack_data();
    void barCodesReadBack();
    void gs1CodeOfUccEanMode_data();
    void gs1CodeOfUccEanMode();
    void textLandsInItsBox_data();
    void textLandsInItsBox();
    void turnedFieldIsTheNormalFieldTurned_data();
    void turnedFieldIsTheNormalFieldTurned();
    void fieldsOfOneLabelStayInTheirBoxes();
    void fieldBlockJustifiesAndWraps_data();
    void fieldBlockJustifiesAndWraps();
    void fieldBlockOverflowOverprintsTheLastLine();
    void fieldReverseInvertsWhatIsUnder();
    void graphicBox_data();
    void graphicBox();
    void characterSets_data();
    void characterSets();
    void unknownCommandsListedInOrder();
    void otherBarCodeIsNotPrintedAsText();
    void labelSizeAndLabels_data();
    void labelSizeAndLabels();
    void eanDataThePrinterRefuses();
    void malformedInputDoesNotCrash_data();
    void malformedInputDoesNotCrash();
    void randomInputDoesNotCrash();
};

// A row gives a label holding exactly one bar code and what must come out of it. Values are
// streamed in the order of the columns, so a new column needs a value at the same place in every
// row. Where the width follows from the data, the size is worked out by hand and not taken from
// the renderer.
void TestZplRenderer::barCodesReadBack_data() {
    QTest::addColumn<QString>("zpl");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QSize>("size");  // of the bars or modules alone; invalid: not checked

    // The kinds go through the table as plain int, and barCodesReadBack casts the field's kind the
    // same way before comparing.
    const int code128 = int(ZplField::Kind::Code128);
    const int ean13 = int(ZplField::Kind::Ean13);
    const int qr = int(ZplField::Kind::QrCode);
    const int dm = int(ZplField::Kind::DataMatrix);
    // Code 128 subset B: start, one symbol per character, check, stop = 11 * (n + 2) + 13 modules
    QTest::newRow("code 128") << "^XA^FO60,40^BY2^BCN,100,Y,N^FDKAVRO-12345^FS^XZ" << 203 << "code128"
                              << "KAVRO-12345" << code128 << QPoint(60, 40) << QSize((11 * 13 + 13) * 2, 100);
    // Ten characters in subset B give 11 * 12 + 13 = 145 modules, at 3 dots each 435 dots. Digits
    // are not packed in pairs here, as no start code asks for subset C.
    QTest::newRow("code 128, 300 dpi, no interpretation line")
        << "^XA^FO60,40^BY3^BCN,120,N^FD0012345678^FS^XZ" << 300 << "code128"
        << "0012345678" << code128 << QPoint(60, 40) << QSize((11 * 12 + 13) * 3, 120);
    // The ">;" prefix selects the start code and is not data, so it must be missing both from the
    // reported text and from what the reader returns.
    QTest::newRow("code 128, start code C")
        << "^XA^FO60,40^BY2^BCN,100,Y,N,N,N^FD>;0012345678^FS^XZ" << 203 << "code128"
        << "0012345678" << code128 << QPoint(60, 40) << QSize();
    QTest::newRow("code 128 turned 90 degrees")
        << "^XA^FO60,40^BY2^BCR,100,Y,N^FDLOTE-77^FS^XZ" << 203 << "code128"
        << "LOTE-77" << code128 << QPoint(60, 40) << QSize();
    // ^FT gives the bottom of the bars, where ^FO gives the top: 200 - 100 dots of height puts the
    // box at y = 100. The six characters make (11 * 8 + 13) * 2 = 202 dots.
    QTest::newRow("code 128 typeset at its bottom")
        << "^XA^FT60,200^BY2^BCN,100,N^FDABC123^FS^XZ" << 203 << "code128"
        << "ABC123" << code128 << QPoint(60, 100) << QSize((11 * 8 + 13) * 2, 100);
    // ^LH is added to the field origin: 30 + 30 = 60 and 20 + 20 = 40, the same corner that other
    // rows reach with ^FO alone.
    QTest::newRow("code 128 with label home")
        << "^XA^LH30,20^FO30,20^BY2^BCN,80,Y,N^FDCAIXA 0001^FS^XZ" << 203 << "code128"
        << "CAIXA 0001" << code128 << QPoint(60, 40) << QSize();
    // Twelve digits go in and the check digit is added. The digits in odd places sum to 36 and
    // those in even places to 33, so 36 + 3 * 33 = 135 and the digit that completes 140 is 5. An
    // EAN-13 is 95 modules wide whatever its data.
    QTest::newRow("ean-13") << "^XA^FO60,40^BY2^BEN,100,Y,N^FD789123456789^FS^XZ" << 203 << "ean13"
                            << "7891234567895" << ean13 << QPoint(60, 40) << QSize(95 * 2, 100);
    // Short data is filled with zeros on the left to twelve digits, 000000012345, before the check
    // digit is worked out: 6 + 3 * 9 = 33, so 7 follows.
    QTest::newRow("ean-13 padded with zeros")
        << "^XA^FO60,40^BY3^BEN,100,Y,N^FD12345^FS^XZ" << 203 << "ean13"
        << "0000000123457" << ean13 << QPoint(60, 40) << QSize(95 * 3, 100);
    QTest::newRow("ean-13, 600 dpi, turned 180 degrees")
        << "^XA^FO60,40^BY4^BEI,200,Y,N^FD560123400001^FS^XZ" << 600 << "ean13"
        << "5601234000016" << ean13 << QPoint(60, 40) << QSize();
    // The "QA," before the data holds the error correction level and the input mode. It must not
    // appear in the field's text or in the symbol.
    QTest::newRow("qr code") << "^XA^FO60,40^BQN,2,4^FDQA,https://exemplo.com.br/lote/123^FS^XZ" << 203
                             << "qrcode"
                             << "https://exemplo.com.br/lote/123" << qr << QPoint(60, 40) << QSize();
    QTest::newRow("qr code, accented text in UTF-8")
        << "^XA^CI28^FO60,40^BQN,2,4^FDMA,Peça Açúcar 1kg^FS^XZ" << 203 << "qrcode"
        << "Peça Açúcar 1kg" << qr << QPoint(60, 40) << QSize();
    // In manual input the B is followed by a four-digit count: 0011 for the eleven characters of
    // "Hello World". The count, like the prefix, must be left out of the encoded data.
    QTest::newRow("qr code, manual byte input")
        << "^XA^FO60,40^BQN,2,4^FDHM,B0011Hello World^FS^XZ" << 203 << "qrcode"
        << "Hello World" << qr << QPoint(60, 40) << QSize();
    // version 1 (21 x 21 modules); magnification by resolution when not given: 2, 3, 6 dots
    QTest::newRow("qr code, 203 dpi default size") << "^XA^FO60,40^BQN,2^FDQA,12345^FS^XZ" << 203 << "qrcode"
                                                   << "12345" << qr << QPoint(60, 40) << QSize(42, 42);
    // The symbol is the same as in the 203 dpi row and only the dots per module change: 21 * 3 =
    // 63 here, 21 * 6 = 126 at 600 dpi.
    QTest::newRow("qr code, 300 dpi default size") << "^XA^FO60,40^BQN,2^FDQA,12345^FS^XZ" << 300 << "qrcode"
                                                   << "12345" << qr << QPoint(60, 40) << QSize(63, 63);
    QTest::newRow("qr code, 600 dpi default size") << "^XA^FO60,40^BQN,2^FDQA,12345^FS^XZ" << 600 << "qrcode"
                                                   << "12345" << qr << QPoint(60, 40) << QSize(126, 126);
    // dmtxread wants paper around the symbol: these labels have their size
    QTest::newRow("data matrix") << "^XA^PW300^LL300^FO60,40^BXN,6,200^FDLOTE 123/2024^FS^XZ" << 203
                                 << "datamatrix"
                                 << "LOTE 123/2024" << dm << QPoint(60, 40) << QSize();
    // The symbol's size is asked for in modules, so the box is known: 20 * 5 = 100 dots a side.
    // Being square, it keeps that size when turned.
    QTest::newRow("data matrix 20x20, turned 270 degrees")
        << "^XA^PW300^LL300^FO60,40^BXB,5,200,20,20^FD7891234567895 LOTE 77^FS^XZ" << 203 << "datamatrix"
        << "7891234567895 LOTE 77" << dm << QPoint(60, 40) << QSize(100, 100);
}

// Checks what the renderer reports about the field first, then the pixels, and last hands the
// picture to the outside reader. A wrong box or text thus fails with a plain message before a
// reader is involved.
void TestZplRenderer::barCodesReadBack() {
    QFETCH(QString, zpl);
    QFETCH(int, dpi);
    QFETCH(QString, symbology);
    QFETCH(QString, expected);
    QFETCH(int, kind);
    QFETCH(QPoint, topLeft);
    QFETCH(QSize, size);

    const ZplImage label = renderZpl(zpl, dpi);
    QVERIFY2(label.fields.size() == 1, qPrintable(describe(label)));
    const ZplField& field = label.fields.first();
    QCOMPARE(int(field.kind), kind);
    QCOMPARE(field.text, expected);
    QCOMPARE(field.box.topLeft(), topLeft);
    if (size.isValid()) {
        // The width must match exactly, but the height only has to reach that of the bars, because
        // the interpretation line, where one is printed, makes the box taller.
        QCOMPARE(field.box.width(), size.width());
        QVERIFY2(field.box.height() >= size.height(), qPrintable(describe(label)));
    }
    QVERIFY(onlyPaperAndInk(label.image));
    // This fails on stray ink beside the box and also on a blank picture, since QRect::contains is
    // false for a null rectangle.
    QVERIFY(field.box.contains(inkBounds(label.image)));
    // The picture stores its resolution in dots per metre, and an inch is 0.0254 m: 203 dpi gives
    // 203 / 0.0254 = 7992.1, rounded to 7992.
    QCOMPARE(label.image.dotsPerMeterX(), qRound(dpi / 0.0254));

    QString read, why;
    QVERIFY2(readSymbol(label.image, symbology, &read, &why), qPrintable(why));
    QVERIFY2(read == expected, qPrintable(QStringLiteral("read \"%1\" (%2)").arg(read, why)));
}

// ^BC in UCC/EAN mode (D) is GS1-128: "(AI)data" fields, FNC1 before the first and after a field of
// variable length, the identifiers in parentheses on the interpretation line. A reader gives the
// fields back with a GS (0x1D) where FNC1 separates them, as a scanner sends them.
void TestZplRenderer::gs1CodeOfUccEanMode_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("printed");  // the interpretation line; empty: not drawn
    QTest::addColumn<QString>("read");     // what the reader reads
    QTest::addColumn<QString>("note");     // a note of the picture, when not drawn
    // The lot (10) varies in length, so a separator follows it. The GTIN (01) has a fixed length
    // and the count (37) comes last, so neither is followed by one. The literal is split after
    // \x1d because a hex escape in C++ takes in every hex digit after it and would swallow the
    // "373".
    QTest::newRow("GTIN, lot and count") << "(01)17891000000011(10)LOTE7(37)3"
                                         << "(01)17891000000011(10)LOTE7(37)3"
                                         << "0117891000000011"
                                            "10LOTE7\x1d"
                                            "373"
                                         << "";
    // Both fields have a fixed length, 14 digits after 01 and 6 after 3103, so the reader returns
    // them run together with no separator.
    QTest::newRow("GTIN and net weight") << "(01)07891234567895(3103)025500"
                                         << "(01)07891234567895(3103)025500"
                                         << "01078912345678953103025500"
                                         << "";
    // Without parentheses there is no application identifier to find. The row has a note and no
    // text, which sends the test down its refusal branch.
    QTest::newRow("not element strings") << "07891234567895"
                                         << ""
                                         << ""
                                         << "GS1-128 (linha 1) não gerado";
}

// The data is put into one fixed label, with D as the last ^BC parameter to select the mode. Text
// and symbol are compared with different strings, since the field reports the line with
// parentheses while the reader returns the data without them.
void TestZplRenderer::gs1CodeOfUccEanMode() {
    QFETCH(QString, data);
    QFETCH(QString, printed);
    QFETCH(QString, read);
    QFETCH(QString, note);
    const ZplImage label =
        renderZpl(QStringLiteral("^XA^PW800^LL300^FO40,40^BY2^BCN,120,Y,N,N,D^FD%1^FS^XZ").arg(data), 203);
    // A row with a note expects a refusal: no field at all and the reason among the notes. The
    // return ends this row only, as there is no symbol to read.
    if (!note.isEmpty()) {
        QVERIFY(label.fields.isEmpty());
        QVERIFY2(label.notes.join(QLatin1Char('\n')).contains(note), qPrintable(describe(label)));
        return;
    }
    QVERIFY2(label.fields.size() == 1, qPrintable(describe(label)));
    QCOMPARE(int(label.fields.first().kind), int(ZplField::Kind::Code128));
    QCOMPARE(label.fields.first().text, printed);
    QString got, why;
    QVERIFY2(readSymbol(label.image, QStringLiteral("code128"), &got, &why), qPrintable(why));
    QVERIFY2(got == read, qPrintable(QStringLiteral("read \"%1\" (%2)").arg(got, why)));
}

void TestZplRenderer::textLandsInItsBox_data() {
    QTest::addColumn<QString>("zpl");
    QTest::addColumn<QString>("text");
    // In the ^FT rows this box is one dot taller than the text, to admit ink on the baseline row
    // itself: a top of 160 and a height of 41 end at y = 200.
    QTest::addColumn<QRect>("box");               // where the origin and the font put the field
    QTest::addColumn<QPoint>("reportedTopLeft");  // null: not compared

    // Capital letters of the scalable font are at most as wide as the font's width.
    QTest::newRow("font 0 at an origin") << "^XA^FO100,80^A0N,40,30^FDABCDE^FS^XZ"
                                         << "ABCDE" << QRect(100, 80, 5 * 30, 40) << QPoint(100, 80);
    // ^CF gives only a height here, so the row allows a width of 50 dots a letter, the same as the
    // height.
    QTest::newRow("default font of ^CF") << "^XA^CF0,50^FO100,80^FDXYZ^FS^XZ"
                                         << "XYZ" << QRect(100, 80, 3 * 50, 50) << QPoint(100, 80);
    // capitals stand on the baseline: the box runs from a font height above it to the baseline
    QTest::newRow("typeset on a baseline") << "^XA^FT100,200^A0N,40,40^FDHELLO^FS^XZ"
                                           << "HELLO" << QRect(100, 160, 5 * 40, 41) << QPoint();
    // A quarter turn swaps the sides, so the box is 40 wide and 150 high. Its top left corner
    // stays at the ^FO origin in this row and in the two turned rows after it.
    QTest::newRow("turned 90 degrees") << "^XA^FO100,80^A0R,40,30^FDABCDE^FS^XZ"
                                       << "ABCDE" << QRect(100, 80, 40, 5 * 30) << QPoint(100, 80);
    QTest::newRow("turned 180 degrees") << "^XA^FO100,80^A0I,40,30^FDABCDE^FS^XZ"
                                        << "ABCDE" << QRect(100, 80, 5 * 30, 40) << QPoint(100, 80);
    QTest::newRow("turned 270 degrees") << "^XA^FO100,80^A0B,40,30^FDABCDE^FS^XZ"
                                        << "ABCDE" << QRect(100, 80, 40, 5 * 30) << QPoint(100, 80);
    // Home and origin add up: 50 + 50 = 100 and 20 + 60 = 80.
    QTest::newRow("label home") << "^XA^LH50,20^FO50,60^A0N,40,40^FDABC^FS^XZ"
                                << "ABC" << QRect(100, 80, 3 * 40, 40) << QPoint(100, 80);
    // font D: 18 x 10 dots and a gap of 2, magnified twice
    QTest::newRow("bitmap font D") << "^XA^FO100,80^ADN,36,20^FDABC^FS^XZ"
                                   << "ABC" << QRect(100, 80, 3 * 24, 36) << QPoint(100, 80);
    // After ^FH, "_41" and "_42" stand for the bytes of A and B, while the C is sent as it is. The
    // text must come out as ABC, three letters wide.
    QTest::newRow("hex escapes") << "^XA^FO100,80^A0N,40,40^FH^FD_41_42C^FS^XZ"
                                 << "ABC" << QRect(100, 80, 3 * 40, 40) << QPoint(100, 80);
    // The text is left empty, so it is not compared: where the lines break depends on the widths
    // of the glyphs. Only the place of the ink is checked.
    QTest::newRow("block of three lines")
        << "^XA^FO100,80^A0N,30,30^FB400,3,0,C^FDUMA FRASE LONGA QUE QUEBRA EM LINHAS^FS^XZ" << QString()
        << QRect(100, 80, 400, 3 * 30) << QPoint(100, 80);
    // ^FT with ^FB: the origin is the baseline of the block's last possible line (lines 40 apart)
    QTest::newRow("block typeset on its last line")
        << "^XA^FT100,300^A0N,30,30^FB400,3,10,L^FDUMA FRASE BEM MAIS LONGA QUE QUEBRA EM TRES LINHAS^FS^XZ"
        << QString() << QRect(100, 300 - 2 * 40 - 30, 400, 2 * 40 + 31) << QPoint();
}

// Compares the ink with the box worked out by hand, then with the box the renderer reports.
// Checking only the second would miss a field that is drawn and reported in the same wrong place.
void TestZplRenderer::textLandsInItsBox() {
    QFETCH(QString, zpl);
    QFETCH(QString, text);
    QFETCH(QRect, box);
    QFETCH(QPoint, reportedTopLeft);

    const ZplImage label = renderZpl(zpl, 203);
    QVERIFY2(label.fields.size() == 1, qPrintable(describe(label)));
    const ZplField& field = label.fields.first();
    QCOMPARE(field.kind, ZplField::Kind::Text);
    // An empty text or a null point in the row means "not compared". A row that expects a corner
    // at exactly 0,0 would therefore be skipped without a word.
    if (!text.isEmpty()) QCOMPARE(field.text, text);
    if (!reportedTopLeft.isNull()) QCOMPARE(field.box.topLeft(), reportedTopLeft);

    // the picture itself: ink inside the box, none of it outside, and filling a good part of it
    const QRect ink = inkBounds(label.image);
    QVERIFY2(!ink.isNull(), "no ink");
    QVERIFY2(box.contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4 outside the box\n")
                                               .arg(ink.x())
                                               .arg(ink.y())
                                               .arg(ink.width())
                                               .arg(ink.height()) +
                                           describe(label)));
    // Containment alone would accept a tiny speck, so the ink must span at least half the box both
    // ways: for a 150 x 40 box, 75 columns and 20 rows.
    QVERIFY2(ink.width() * 2 >= box.width() && ink.height() * 2 >= box.height(), qPrintable(describe(label)));
    QVERIFY(field.box.contains(ink));
    QVERIFY(onlyPaperAndInk(label.image));
}

void TestZplRenderer::turnedFieldIsTheNormalFieldTurned_data() {
    QTest::addColumn<QString>("field");  // with %1 where the orientation goes
    QTest::addColumn<QChar>("orientation");
    QTest::addColumn<int>("degrees");  // clockwise
    // The sample has descenders and a space, and its glyphs are not symmetrical, so a mirrored
    // field or a wrong turn changes pixels. The bar code row prints its interpretation line, which
    // has to turn together with the bars.
    const QString text = "^A0%1,40,30^FDApgy 12^FS";
    const QString code = "^BY2^BC%1,60,Y,N^FDAB-12^FS";
    QTest::newRow("text R") << text << QChar('R') << 90;
    QTest::newRow("text I") << text << QChar('I') << 180;
    QTest::newRow("text B") << text << QChar('B') << 270;
    QTest::newRow("code 128 R") << code << QChar('R') << 90;
    QTest::newRow("code 128 B") << code << QChar('B') << 270;
}

// Renders the field upright and turned at the same origin, cuts both out by their reported boxes,
// rotates the upright cut-out and compares pixel by pixel. No stored reference picture is needed,
// but the upright drawing itself has to be covered by the other tests.
void TestZplRenderer::turnedFieldIsTheNormalFieldTurned() {
    QFETCH(QString, field);
    QFETCH(QChar, orientation);
    QFETCH(int, degrees);
    const ZplImage normal = renderZpl("^XA^FO20,30" + field.arg('N') + "^XZ", 203);
    const ZplImage turned = renderZpl("^XA^FO20,30" + field.arg(orientation) + "^XZ", 203);
    QCOMPARE(normal.fields.size(), 1);
    QCOMPARE(turned.fields.size(), 1);
    // Turns by multiples of 90 degrees move whole pixels without blending them, so an exact
    // comparison is possible. Positive angles are clockwise because y grows downwards in the
    // picture.
    const QImage expected =
        normal.image.copy(normal.fields.first().box).transformed(QTransform().rotate(degrees));
    const QImage actual = turned.image.copy(turned.fields.first().box);
    // The origin is the top left corner of the box after the turn, not a pivot, so both fields
    // start at 20,30.
    QCOMPARE(turned.fields.first().box.topLeft(), QPoint(20, 30));
    QCOMPARE(actual.size(), expected.size());
    // Two blank cut-outs of equal size would also match, hence the demand for some ink. In the
    // loop below, the expected pixel goes through pixel() and qGray, which work whatever format
    // transformed() returns.
    QVERIFY(inkCount(actual) > 0);
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.constScanLine(y)[x] != qGray(expected.pixel(x, y)))
                QFAIL(qPrintable(QString("pixel %1,%2 differs").arg(x).arg(y)));
}

// Seven fields of different kinds are laid out with room between them. The boxes must not overlap
// pairwise and must together hold all the ink, so a field drawn or reported too large is caught
// either way.
void TestZplRenderer::fieldsOfOneLabelStayInTheirBoxes() {
    const QString zpl =
        "^XA^CI28^PW812^LL609\n"
        "^FO40,40^A0N,50,50^FDAção Carne Bovina^FS\n"
        "^FO40,110^A0N,30,30^FB700,3,0,L^FDUma frase longa que precisa quebrar em mais de uma linha^FS\n"
        "^FO40,230^BY2^BCN,80,Y,N^FDKAVRO-12345^FS\n"
        "^FO450,230^BY3^BEN,80,Y,N^FD789123456789^FS\n"
        "^FO40,380^BQN,2,5^FDQA,https://exemplo.com.br^FS\n"
        "^FO300,380^BXN,8,200^FDLOTE 123^FS\n"
        "^FO760,100^A0R,30,30^FDGIRADO^FS\n"
        "^XZ";
    const ZplImage label = renderZpl(zpl, 203);
    QCOMPARE(label.image.size(), QSize(812, 609));
    QCOMPARE(label.fields.size(), 7);
    QVERIFY2(label.unknownCommands.isEmpty(), qPrintable(describe(label)));
    int inside = 0;
    for (const ZplField& field : label.fields) {
        QVERIFY2(inkCount(label.image, field.box) > 0, qPrintable(field.text));
        for (const ZplField& other : label.fields)
            if (&other != &field)
                QVERIFY2(!field.box.intersects(other.box), qPrintable(field.text + " / " + other.text));
        // Adding up the counts is valid only because the boxes were just shown not to overlap.
        // With an overlap, shared ink would count twice and could hide ink lying outside.
        inside += inkCount(label.image, field.box);
    }
    QCOMPARE(inside, inkCount(label.image));  // no ink outside the fields' boxes
}

void TestZplRenderer::fieldBlockJustifiesAndWraps_data() {
    QTest::addColumn<QChar>("justification");
    QTest::newRow("left") << QChar('L');
    QTest::newRow("centre") << QChar('C');
    QTest::newRow("right") << QChar('R');
    QTest::newRow("justified") << QChar('J');
}

// The same text is wrapped in a 400-dot block in each justification, then every printed line is
// measured on its own strip of the picture.
void TestZplRenderer::fieldBlockJustifiesAndWraps() {
    QFETCH(QChar, justification);
    const int x = 50, y = 30, width = 400, height = 30, lines = 4;
    // The 0 after the line count is the extra gap between lines, so they are exactly one font
    // height apart and the strips below can be cut at multiples of height. The font height fills
    // two placeholders, as %3 stands twice for height and width.
    const QString zpl = QStringLiteral(
                            "^XA^FO%1,%2^A0N,%3,%3^FB%4,%5,0,%6^FDTEXTO DO BLOCO QUE QUEBRA EM VARIAS "
                            "LINHAS CONFORME A LARGURA^FS^XZ")
                            .arg(x)
                            .arg(y)
                            .arg(height)
                            .arg(width)
                            .arg(lines)
                            .arg(justification);
    const ZplImage label = renderZpl(zpl, 203);
    QVERIFY2(label.fields.size() == 1, qPrintable(describe(label)));
    // The field's text holds one printed line per row, split by newlines. This is how the tests
    // see where the renderer broke the text.
    const QStringList printed = label.fields.first().text.split('\n');
    QVERIFY2(printed.size() >= 2 && printed.size() <= lines, qPrintable(describe(label)));
    // Joining the lines with single spaces must give back the sentence, so no word was lost, cut
    // with a hyphen or left with a space at the line's end.
    QCOMPARE(printed.join(' '), QString("TEXTO DO BLOCO QUE QUEBRA EM VARIAS LINHAS CONFORME A LARGURA"));
    QVERIFY(QRect(x, y, width, lines * height).contains(inkBounds(label.image)));

    for (int i = 0; i < printed.size(); ++i) {
        const QRect ink = inkBounds(label.image, QRect(0, y + i * height, label.image.width(), height));
        QVERIFY2(!ink.isNull(), qPrintable(QString("line %1 has no ink").arg(i)));
        const int leftMargin = ink.left() - x;
        // right() is the last inked column, hence the -1: the block covers columns 50 to 449, and
        // ink ending at 449 leaves a margin of 0.
        const int rightMargin = x + width - 1 - ink.right();
        const bool last = i == printed.size() - 1;
        switch (justification.toLatin1()) {
            case 'L':
                // A few dots are allowed because a glyph has blank space of its own before its
                // first stroke. The same holds at the other edge.
                QVERIFY2(leftMargin <= 4, qPrintable(QString::number(leftMargin)));
                // Only the last line has to stop short of the right edge. A full line may happen
                // to end close to it, so asking for a gap there would depend on the font.
                QVERIFY(rightMargin > 4 || !last);
                break;
            case 'R':
                QVERIFY2(rightMargin <= 4, qPrintable(QString::number(rightMargin)));
                break;
            case 'C':
                // Centring is judged by the difference of the margins, and moving a line by one
                // dot changes that by two. Six therefore allows a line to sit three dots off
                // centre.
                QVERIFY2(qAbs(leftMargin - rightMargin) <= 6,
                         qPrintable(QString("%1 %2").arg(leftMargin).arg(rightMargin)));
                break;
            case 'J':  // margin to margin, the last line to the left
                QVERIFY2(leftMargin <= 4, qPrintable(QString::number(leftMargin)));
                if (!last)
                    QVERIFY2(rightMargin <= 4, qPrintable(QString::number(rightMargin)));
                else
                    QVERIFY(rightMargin > 4);
                break;
        }
    }
}

void TestZplRenderer::fieldBlockOverflowOverprintsTheLastLine() {
    // two lines allowed, more text: the rest goes over the second line; a word longer than the
    // line is cut with a hyphen at the edge
    const ZplImage label = renderZpl(
        "^XA^FO50,30^A0N,30,30^FB200,2^FDPRIMEIRA SEGUNDA TERCEIRA QUARTA ABCDEFGHIJKLMNOPQRS^FS^XZ", 203);
    QVERIFY2(label.fields.size() == 1, qPrintable(describe(label)));
    const QStringList printed = label.fields.first().text.split('\n');
    // More lines are reported than the two allowed, so the field's text keeps the lines that were
    // printed over each other.
    QVERIFY2(printed.size() > 2, qPrintable(describe(label)));
    // The data has no hyphen, so a line ending in one can only come from a word cut at the edge.
    QVERIFY2(std::any_of(printed.cbegin(), printed.cend(), [](const QString& l) { return l.endsWith('-'); }),
             qPrintable(describe(label)));
    // Two lines of 30 dots make the 60-dot height. Lines beyond the second must not push ink below
    // it, even though more than two were printed.
    QVERIFY(QRect(50, 30, 200, 60).contains(inkBounds(label.image)));
    QVERIFY2(std::any_of(label.notes.cbegin(), label.notes.cend(),
                         [](const QString& n) { return n.contains("passa de 2 linhas"); }),
             qPrintable(describe(label)));
}

void TestZplRenderer::fieldReverseInvertsWhatIsUnder() {
    // The same text drawn alone, and reversed over half of a black box: where the box is, the text
    // is paper; beside it, ink.
    const QString text = "^FO40,40^A0N,60,60^FDREVERSO^FS";
    const ZplImage plain = renderZpl("^XA" + text + "^XZ", 203);
    // The box ends at column 169 while the text starts at 40 and runs on past it, so one word
    // covers both cases. It must match the ^GB of the label below, whose thickness of 100 fills
    // it.
    const QRect box(20, 20, 150, 100);
    const ZplImage reversed =
        renderZpl("^XA^FO20,20^GB150,100,100^FS^FO40,40^A0N,60,60^FR^FDREVERSO^FS^XZ", 203);
    QCOMPARE(reversed.fields.size(), 2);
    QVERIFY(reversed.fields.at(1).reversed);
    // Without ^PW and ^LL a picture is only as large as what is drawn, so the two may differ in
    // size. The union covers both.
    const QRect area = reversed.image.rect() | plain.image.rect();
    int compared = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The bounds are tested before the scan line is read, as && stops at the first false.
            // A pixel outside the smaller picture counts as paper.
            const bool textInk = plain.image.rect().contains(x, y) && plain.image.constScanLine(y)[x] == 0;
            const bool inked =
                reversed.image.rect().contains(x, y) && reversed.image.constScanLine(y)[x] == 0;
            // For two bools, != is an exclusive or: box without text is ink, text without box is
            // ink, and box with text, or neither, is paper.
            const bool expected = box.contains(x, y) != textInk;
            if (inked != expected)
                QFAIL(qPrintable(
                    QString("pixel %1,%2: ink %3, expected %4").arg(x).arg(y).arg(inked).arg(expected)));
            ++compared;
        }
    }
    // Guards against a loop that never ran, which would otherwise pass as a perfect match. The
    // check after it makes sure that text beside the box was compared too.
    QVERIFY(compared > 0);
    QVERIFY(inkCount(plain.image, QRect(box.right() + 1, 0, 1000, 1000)) >
            0);  // the text reaches past the box
}

void TestZplRenderer::graphicBox_data() {
    QTest::addColumn<QString>("zpl");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<int>("ink");
    QTest::addColumn<bool>("roundingNoted");

    // The border takes 5 dots from every side, leaving an empty inside of 190 x 90: 20000 - 17100
    // = 2900 black pixels.
    QTest::newRow("border") << "^XA^FO10,20^GB200,100,5^FS^XZ" << QRect(10, 20, 200, 100)
                            << 200 * 100 - 190 * 90 << false;
    // Two borders of 60 are more than the height of 100, so nothing stays empty inside and all
    // 20000 pixels are black.
    QTest::newRow("filled by its border")
        << "^XA^FO10,20^GB200,100,60^FS^XZ" << QRect(10, 20, 200, 100) << 200 * 100 << false;
    // A side of 0 is raised to the thickness, so 300 x 0 with thickness 4 is drawn as a 300 x 4
    // line, 1200 pixels. The vertical line is the same case with the width.
    QTest::newRow("horizontal line") << "^XA^FO10,20^GB300,0,4^FS^XZ" << QRect(10, 20, 300, 4) << 300 * 4
                                     << false;
    QTest::newRow("vertical line") << "^XA^FO10,20^GB0,300,3^FS^XZ" << QRect(10, 20, 3, 300) << 300 * 3
                                   << false;
    // The W draws in paper colour. The line clears rows 60 to 69 inside the black box, taking 2000
    // of its 20000 pixels while the outer bounds of the ink stay the same.
    QTest::newRow("white line over black") << "^XA^FO10,20^GB200,100,100^FS^FO10,60^GB200,0,10,W^FS^XZ"
                                           << QRect(10, 20, 200, 100) << 200 * 100 - 200 * 10 << false;
    // The rounding of 4 is not drawn: the ink is that of the square border, 2900 pixels, and a
    // note must tell the user so.
    QTest::newRow("rounded corners drawn square")
        << "^XA^FO10,20^GB200,100,5,B,4^FS^XZ" << QRect(10, 20, 200, 100) << 200 * 100 - 190 * 90 << true;
    // ^FT gives the lower edge, so y = 120 less a height of 100 puts the top at 20, as in the
    // first row.
    QTest::newRow("typeset at its bottom")
        << "^XA^FT10,120^GB200,100,5^FS^XZ" << QRect(10, 20, 200, 100) << 200 * 100 - 190 * 90 << false;
}

// Position, bounds and count are compared exactly. Bounds and count together pin down a border:
// the first shows that the ink reaches all four sides, the second that the thickness is right.
void TestZplRenderer::graphicBox() {
    QFETCH(QString, zpl);
    QFETCH(QRect, box);
    QFETCH(int, ink);
    QFETCH(bool, roundingNoted);
    const ZplImage label = renderZpl(zpl, 203);
    // Only the first field is looked at, because the white line row has a second one. Its box is
    // the black one that holds all the ink.
    QCOMPARE(label.fields.first().kind, ZplField::Kind::Box);
    QCOMPARE(label.fields.first().box, box);
    QCOMPARE(inkBounds(label.image), box);
    QCOMPARE(inkCount(label.image), ink);
    const bool noted = std::any_of(label.notes.cbegin(), label.notes.cend(),
                                   [](const QString& n) { return n.contains("arredondados"); });
    QCOMPARE(noted, roundingNoted);
}

void TestZplRenderer::characterSets_data() {
    QTest::addColumn<QString>("zpl");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("noted");
    QTest::newRow("UTF-8 with ^CI28") << "^XA^CI28^FO10,10^A0N,30,30^FDAção^FS^XZ"
                                      << "Ação" << false;
    // without ^CI28 the printer reads each byte of "çã" (C3 A7 C3 A3) in code page 850
    QTest::newRow("UTF-8 without ^CI28") << "^XA^FO10,10^A0N,30,30^FDAção^FS^XZ"
                                         << "A├º├úo" << true;
    // The bytes E7 and E3 are ç and ã in Windows-1252. They are written as ^FH escapes because the
    // label is a QString here and typed accents would not stand for those single bytes.
    QTest::newRow("Windows-1252 with ^CI27") << "^XA^CI27^FO10,10^A0N,30,30^FH^FDA_E7_E3o^FS^XZ"
                                             << "Ação" << false;
    // ^FH# makes # the escape character, which turns "_" back into an ordinary one: "#41#42"
    // becomes AB and "_41" is printed as it stands.
    QTest::newRow("hex escapes, another indicator") << "^XA^FO10,10^A0N,30,30^FH#^FD#41#42C_41^FS^XZ"
                                                    << "ABC_41" << false;
}

void TestZplRenderer::characterSets() {
    QFETCH(QString, zpl);
    QFETCH(QString, printed);
    QFETCH(bool, noted);
    const ZplImage label = renderZpl(zpl, 203);
    QVERIFY2(label.fields.size() == 1, qPrintable(describe(label)));
    QCOMPARE(label.fields.first().text, printed);
    // The note must appear in exactly the row that marks it: accented text sent without ^CI28. A
    // note on correct labels would be as much a failure as a missing one.
    const bool hasNote = std::any_of(label.notes.cbegin(), label.notes.cend(),
                                     [](const QString& n) { return n.contains("^CI28"); });
    QCOMPARE(hasNote, noted);
}

void TestZplRenderer::unknownCommandsListedInOrder() {
    const QString zpl =
        "^XA^MMT^PW400\n"                    // line 1
        "^FO10,10^A0N,30,30^FDÇ^FS^PR4\n"    // line 2: a two-byte character before ^PR
        "~SD20^MMT^A@N,30,30,E:ARIAL.TTF\n"  // line 3: ^MM again is not listed again
        "^FO10,50^A0N,30,30^FDok^FS^XZ";
    const ZplImage label = renderZpl(zpl, 203);
    QStringList listed;
    // Each command is flattened to "name position line:column", so one list comparison checks
    // order, place and the absence of repeats, and a failure shows the entry that differs.
    for (const auto& command : label.unknownCommands)
        listed << QStringLiteral("%1 %2 %3:%4")
                      .arg(command.command)
                      .arg(command.position)
                      .arg(command.line)
                      .arg(command.column);
    const QStringList expected = {
        QStringLiteral("^MM %1 1:4").arg(zpl.indexOf("^MM")),
        QStringLiteral("^PR %1 2:26").arg(zpl.indexOf("^PR")),
        QStringLiteral("~SD %1 3:1").arg(zpl.indexOf("~SD")),
        QStringLiteral("^A@ %1 3:10").arg(zpl.indexOf("^A@")),
    };
    QCOMPARE(listed, expected);
    QCOMPARE(label.fields.size(), 2);  // the known commands are still drawn
}

void TestZplRenderer::otherBarCodeIsNotPrintedAsText() {
    // Code 39 is not drawn: it is listed, and its data does not come out as text either
    const ZplImage label = renderZpl("^XA^FO50,50^B3N,N,100^FDABC^FS^FO50,200^A0N,30,30^FDX^FS^XZ", 203);
    QCOMPARE(label.unknownCommands.size(), 1);
    QCOMPARE(label.unknownCommands.first().command, QString("^B3"));
    QCOMPARE(label.fields.size(), 1);
    QCOMPARE(label.fields.first().text, QString("X"));
    // The second field starts at y = 200, so the top 190 rows can hold ink only if the Code 39
    // field at y = 50 left some.
    QCOMPARE(inkCount(label.image, QRect(0, 0, 1000, 190)), 0);
}

void TestZplRenderer::labelSizeAndLabels_data() {
    QTest::addColumn<QString>("zpl");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("labels");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QString>("note");

    QTest::newRow("width and length given")
        << "^XA^PW400^LL300^FO10,10^GB50,50,2^FS^XZ" << QSize(400, 300) << 1 << 1 << QString();
    // Without ^PW and ^LL the picture ends where the drawing does: 10 + 50 = 60 wide and 20 + 40 =
    // 60 high, with the space before the origin included.
    QTest::newRow("extent of what is drawn")
        << "^XA^FO10,20^GB50,40,2^FS^XZ" << QSize(60, 60) << 1 << 1 << QString();
    // The box would end at column 130 of a label 100 wide. The given size wins, and the field is
    // still listed, with a note.
    QTest::newRow("a field past the edge")
        << "^XA^PW100^LL100^FO80,10^GB50,40,2^FS^XZ" << QSize(100, 100) << 1 << 1 << "passa da borda";
    // Both labels are counted, but size and fields come from the first alone: neither the 999
    // width nor the two boxes of the second may show.
    QTest::newRow("two labels: the first is drawn")
        << "^XA^FO10,10^GB50,50,2^FS^XZ\n^XA^PW999^FO10,10^GB500,500,2^FS^FO0,0^GB9,9,9^FS^XZ"
        << QSize(60, 60) << 2 << 1 << "2 etiquetas";
    // Commands outside any label are still drawn, although labelCount stays 0 and a note points
    // out the lack of ^XA.
    QTest::newRow("no ^XA") << "^FO10,10^GB50,50,2^FS" << QSize(60, 60) << 0 << 1 << "não tem ^XA";
    // Even with nothing to draw there is a 1 x 1 picture, so callers don't get a null image. No
    // note is expected.
    QTest::newRow("empty") << "" << QSize(1, 1) << 0 << 0 << QString();
    // The width is cut to 8000 dots and the height to what an area of 24,000,000 pixels leaves:
    // 24,000,000 / 8000 = 3000. malformedInputDoesNotCrash checks the same limits.
    QTest::newRow("huge label is bounded")
        << "^XA^PW32000^LL32000^FO0,0^GB10,10,1^FS^XZ" << QSize(8000, 3000) << 1 << 1 << "limitada";
}

void TestZplRenderer::labelSizeAndLabels() {
    QFETCH(QString, zpl);
    QFETCH(QSize, size);
    QFETCH(int, labels);
    QFETCH(int, fields);
    QFETCH(QString, note);
    const ZplImage label = renderZpl(zpl, 203);
    QCOMPARE(label.image.size(), size);
    QCOMPARE(label.labelCount, labels);
    QCOMPARE(label.fields.size(), fields);
    // A row without a note demands that there be none at all, so a new note on plain labels breaks
    // these rows. The other branch looks for a fragment and accepts further notes beside it.
    if (note.isEmpty()) {
        QVERIFY2(label.notes.isEmpty(), qPrintable(describe(label)));
    } else {
        QVERIFY2(std::any_of(label.notes.cbegin(), label.notes.cend(),
                             [&](const QString& n) { return n.contains(note); }),
                 qPrintable(describe(label)));
    }
}

void TestZplRenderer::eanDataThePrinterRefuses() {
    // The data has the right length of twelve, so it is the letter among the digits that makes the
    // renderer draw nothing and leave a note.
    const ZplImage letters = renderZpl("^XA^FO10,10^BEN,50^FD78912A456789^FS^XZ", 203);
    QVERIFY(letters.fields.isEmpty());
    QCOMPARE(inkCount(letters.image), 0);
    QVERIFY2(!letters.notes.isEmpty(), "no note");

    // 13 digits: the first 12 are encoded with their own check digit, and the note says so
    const ZplImage thirteen = renderZpl("^XA^FO10,10^BEN,50^FD7891234567890^FS^XZ", 203);
    QCOMPARE(thirteen.fields.size(), 1);
    // The thirteenth digit sent is 0, while the check digit of the first twelve is 5, and the 5 is
    // what gets printed.
    QCOMPARE(thirteen.fields.first().text, QString("7891234567895"));
    QVERIFY2(std::any_of(thirteen.notes.cbegin(), thirteen.notes.cend(),
                         [](const QString& n) { return n.contains("13 dígitos"); }),
             qPrintable(describe(thirteen)));
}

// These rows are bytes and not QString because several are not valid text. They state no expected
// result: the test only asks for a picture within the size limits.
void TestZplRenderer::malformedInputDoesNotCrash_data() {
    QTest::addColumn<QByteArray>("zpl");
    QTest::newRow("caret alone") << QByteArray("^");
    QTest::newRow("tilde alone") << QByteArray("~");
    QTest::newRow("carets only") << QByteArray("^^^^~~~^~");
    QTest::newRow("origin without values") << QByteArray("^XA^FO^FD^FS^XZ");
    QTest::newRow("negative origin") << QByteArray("^XA^FO-50,-50^A0N,30^FDx^FS^XZ");
    // The coordinates have fourteen digits, far beyond a 32-bit int, so both the parsing of
    // numbers and the arithmetic on them are put to the test.
    QTest::newRow("enormous numbers")
        << QByteArray("^XA^FO99999999999999,99999999999999^A0N,99999999,-99999^FDx^FS^XZ");
    QTest::newRow("typeset at nothing") << QByteArray("^FT^FDabc^FS^FT^FDdef^FS");
    QTest::newRow("largest box") << QByteArray("^XA^FO0,0^GB32000,32000,32000^FS^XZ");
    QTest::newRow("largest font") << QByteArray("^XA^FO0,0^A0B,32000,32000^FDWWWW^FS^XZ");
    // The gap of -9999 pulls the lines upwards, and the indent equals the block's width, leaving
    // no room for text after the first line.
    QTest::newRow("largest block") << QByteArray(
        "^XA^FO0,0^A0N,32000,1^FB9999,9999,-9999,J,9999^FDa b c^FS^XZ");
    // An indent of 9999 in a block of 20 makes the space left for the following lines negative.
    // Wrapping must still come to an end.
    QTest::newRow("block narrower than its indent")
        << QByteArray("^XA^FO0,0^A0N,10,10^FB20,50,0,J,9999^FDaaaaaaaaaaaaaaaaaaaaaa bbbbbbbb^FS^XZ");
    QTest::newRow("empty bar codes") << QByteArray("^XA^BC^FD^FS^BE^FD^FS^BQ^FD^FS^BX^FD^FS^XZ");
    QTest::newRow("bar codes without data") << QByteArray("^XA^FO10,10^BCN^FS^BEN^FS^BQN^FS^BXN^FS^XZ");
    // The data is nothing but ">" codes, ending in a lone ">", and the mode is D, so there is
    // neither a character to encode nor an identifier to find.
    QTest::newRow("code 128 invocations only") << QByteArray("^XA^BCN,50,Y,Y,Y,D^FD>;>8>9>:>5>6>7>^FS^XZ");
    // A QR code holds 2953 bytes at the very most, so 9000 characters fit no version at any error
    // correction level.
    QTest::newRow("too long for a QR code")
        << QByteArray("^XA^BQN,2,10^FDHA,") + QByteArray(9000, 'x') + "^FS^XZ";
    QTest::newRow("too long for a Data Matrix")
        << QByteArray("^XA^BXN,200,200,144,144^FD") + QByteArray(5000, '\xff') + "^FS^XZ";
    // Eighty characters make 11 * 82 + 13 = 915 modules, at 10 dots each 9150. Both the length and
    // the height of 32000 are beyond the largest picture.
    QTest::newRow("tallest bar code turned")
        << QByteArray("^XA^BY10,3,32000^BCB,32000^FD") + QByteArray(80, 'Z') + "^FS^XZ";
    QTest::newRow("hex escape cut short") << QByteArray("^XA^FH^FD_4^FS^FH^FD_^FS^FH^FD_zz^FS^XZ");
    // The bytes FF and FE do not occur in UTF-8, and C3 starts a character whose second byte is
    // missing.
    QTest::newRow("broken UTF-8") << QByteArray("^XA^CI28^FO1,1^FD\xff\xfe\xc3^FS^CI99^FD\x80\x81^FS^XZ");
    // An array with its size is used because a QByteArray made from the pointer alone would stop
    // at the first nul. The -1 leaves out the terminator that the compiler adds.
    static const char nul[] = "^XA\0^FO\0,1^FD\0\0^FS^XZ";
    QTest::newRow("nul bytes") << QByteArray(nul, sizeof nul - 1);
    QTest::newRow("format never closed") << QByteArray("^XA^XA^XA^FO1,1^FDx");
    QTest::newRow("zero size label") << QByteArray("^XA^PW0^LL0^FO5,5^FDx^FS^XZ");
    QTest::newRow("qr prefix only") << QByteArray("^XA^BQN^FDQA,^FS^BQN^FDMM,^FS^BQN^FDMM,B^FS^XZ");
    QTest::newRow("lower-case commands") << QByteArray("^xa^fo10,10^a0n,30,30^fdabc^fs^xz");
}

void TestZplRenderer::malformedInputDoesNotCrash() {
    QFETCH(QByteArray, zpl);
    // 0 is not a real resolution: it stands for a caller passing a bad value, which must not lead
    // to a crash or a null picture.
    for (int dpi : {203, 600, 0}) {
        const ZplImage label = renderZplBytes(zpl, dpi);
        QVERIFY(!label.image.isNull());
        QVERIFY(label.image.width() <= 8000 && label.image.height() <= 8000);
        // The area has its own limit, as 8000 x 8000 would pass the check above with 64,000,000
        // pixels.
        QVERIFY(qint64(label.image.width()) * label.image.height() <= 24'000'000);
    }
}

// Joins random pieces into labels that are mostly nonsense but contain enough real commands to get
// past the parser and into the drawing code. Only a non-null picture is asked for.
void TestZplRenderer::randomInputDoesNotCrash() {
    // Command soup from a fixed seed: fragments of real commands, numbers and stray bytes.
    const QList<QByteArray> pieces = {
        "^XA",  "^XZ", "^FO",  "^FT",      "^A0N,", "^A0R,", "^ADB,", "^CF0,",    "^FD",   "^FS",
        "^FH",  "^FB", "^GB",  "^FR",      "^BY",   "^BCN,", "^BEN,", "^BQN,2,",  "^BXN,", "^CI28",
        "^CI0", "^PQ", "^LH",  "^PW",      "^LL",   "^MM",   "~HS",   ",",        ",,",    "-",
        "0",    "1",   "9999", "32000",    "Y",     "N",     "QA,",   "MM,B0004", ">;",    ">8",
        "\\&",  "_41", "\r\n", "\xc3\xa7", "\xff",  " ",     "A",     "J",        "C",
    };
    // The fixed seed makes every run try the same labels, so a failure can be repeated. Adding a
    // piece or another random draw changes all the labels that follow.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 400; ++round) {
        QByteArray zpl;
        // The upper limit is exclusive, so a label has 1 to 39 pieces.
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i) zpl += pieces[random.bounded(pieces.size())];
        const int dpi = QList<int>{203, 300, 600, -1}[random.bounded(4)];
        const ZplImage label = renderZplBytes(zpl, dpi);
        // The label itself is the failure message, so the input can be copied from the log.
        QVERIFY2(!label.image.isNull(), zpl.constData());
    }
}

// This supplies main(). The moc include after it is needed because the Q_OBJECT class is defined
// in a source file and not in a header.
QTEST_MAIN(TestZplRenderer)
#include "tst_zpl_renderer.moc"
