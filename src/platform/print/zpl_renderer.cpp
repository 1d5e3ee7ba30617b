// The ZPL picture: the interpreter that runs the commands of a label format (label home, print
// width and length, default font, field origins, text fields and blocks, boxes) and draws the
// picture of its first label, with notes on what it draws only approximately. Commands are read
// by zpl_commands.cpp, fonts made by zpl_fonts.cpp, bar codes by zpl_barcodes.cpp and fields
// drawn by zpl_drawing.cpp (their shared parts: zpl_parts.h).

#include "platform/print/zpl_renderer.h"

#include <new>

#include "platform/print/zpl_parts.h"

namespace platform::print {

namespace zpl_internal {

// Each text is kept once, so a remark that many fields cause shows up a single time; notes that
// name a line stay apart per line.
void Renderer::note(const QString& text) {
    if (!result_.notes.contains(text)) result_.notes.append(text);
}

// Runs all commands first, which only collects items_, and draws afterwards: the canvas size may
// depend on the extent of every item, so nothing can be painted while commands are still being
// read.
ZplImage Renderer::run() {
    result_.dpi = dpi_;
    // The note is made before dpi_ changes, so it shows the value asked for. dpi_ and result_.dpi
    // change together, or the image's density and the reported one would disagree.
    if (dpi_ < 100 || dpi_ > 1200) {
        note(QStringLiteral("Resolução de %1 dpi fora de 100 a 1200: usada a de 203 dpi.").arg(dpi_));
        dpi_ = result_.dpi = 203;
    }
    bool drewWithoutFormat = false;
    for (const Command& c : tokenize(bytes_)) {
        // Tested before command(), which counts ^XA: a text that opens with ^XA leaves the flag
        // false.
        if (labelCount_ == 0 && c.prefix == '^' && c.code != "XA") drewWithoutFormat = true;
        command(c);
    }
    // A last field that no ^FS or ^XZ closes is still pending here and would be lost.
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
        // QRect::right() is the last column inside the box, hence the + 1: a box at x = 10 that is
        // 5 wide has right() 14 and needs a width of 15. Width and height are decided separately,
        // so ^PW alone still leaves the height to the items.
        if (printWidth_ <= 0) width = std::max(width, clampInt(qint64(box.right()) + 1, 0, kFar));
        if (labelLength_ <= 0) height = std::max(height, clampInt(qint64(box.bottom()) + 1, 0, kFar));
    }
    // With no items and no given size both sides are 0, which QImage would turn into a null image.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width > kMaxSide || height > kMaxSide || qint64(width) * height > kMaxArea) {
        width = std::min(width, kMaxSide);
        // Width is cut first and height takes what the area leaves: 5000 x 6000 is 30,000,000
        // dots, so the width stays 5000 and the height becomes 24,000,000 / 5000 = 4800. The width
        // is at least 1 here, so the division is defined.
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
    // QImage does not initialize its pixels; 255 is white, the blank label.
    canvas.fill(255);
    // An inch is 0.0254 m, so 203 dpi gives 7992 dots per metre.
    const int dotsPerMetre = int(std::lround(dpi_ / 0.0254));
    canvas.setDotsPerMeterX(dotsPerMetre);
    canvas.setDotsPerMeterY(dotsPerMetre);

    for (const Item& item : std::as_const(items_)) {
        composite(canvas, item);
        result_.fields.append(item.info);
        // Such a field is still drawn, and it stays in the result with its whole box.
        if (!canvas.rect().contains(item.info.box))
            note(QStringLiteral("O campo da linha %1 passa da borda da etiqueta: a parte de fora não sai.")
                     .arg(item.line));
    }
    result_.image = canvas;
    return result_;
}

void Renderer::unknown(const Command& c, const QByteArray& code, const PositionCursor::Position& position) {
    const QString name = printable(c.prefix, code);
    // The position reported is that of the first occurrence; repeats of the same name are dropped.
    if (unknownSeen_.contains(name)) return;
    unknownSeen_.insert(name);
    result_.unknownCommands.append({name, position.index, position.line, position.column});
}

// Handles one command in a fixed order: unknown codes, label and field ends, label settings, then
// the parts of the current field. Field commands only fill field_; the item is made when
// flushField() runs.
void Renderer::command(const Command& c) {
    const PositionCursor::Position position = cursor_.at(c.offset);
    const QByteArray& code = c.code;
    // Each code listed here needs its own branch below. The last branch of this method takes
    // whatever is left as ^BX, so a code added only to this set would become a Data Matrix field.
    static const QSet<QByteArray> known = {"XA", "XZ", "FO", "FT", "A",  "CF", "FD", "FS",
                                           "FH", "FB", "GB", "FR", "BY", "BC", "BE", "BQ",
                                           "BX", "CI", "PQ", "LH", "PW", "LL", "FX"};
    // ^A@ arrives with the same code as ^A, and only its first parameter character tells them
    // apart.
    const bool namedFont = code == "A" && c.params.startsWith('@');
    if (c.prefix != '^' || !known.contains(code) || namedFont) {
        unknown(c, namedFont ? QByteArray("A@") : code, position);
        // another bar code or graphic: its data must not come out as text
        if (c.prefix == '^' && !code.isEmpty() && (code[0] == 'B' || code[0] == 'G')) {
            if (!field_.started) {
                field_.started = true;
                field_.position = position;
            }
            // flushField() draws nothing for this type, even when ^FD data follows. The mark lasts
            // until the field is flushed or a known bar code or box command replaces it.
            field_.type = FieldType::Unsupported;
        }
        return;
    }
    if (code == "XA") {
        // Must come before the count goes up: flushField() draws only while labelCount_ is at most
        // 1, so a field left open at the end of the first label would vanish once the second ^XA
        // made it 2.
        flushField();
        ++labelCount_;
        return;
    }
    // Both only end the pending field; label home, default font and the other settings stay as
    // they are.
    if (code == "XZ" || code == "FS") {
        flushField();
        return;
    }
    // Commands of later labels stop here, so they cannot change the settings or fields of the
    // first. Unknown codes and ^XA were handled above, so they are still reported and counted for
    // the whole text.
    if (!drawing() || code == "PQ" || code == "FX") return;

    const QList<QByteArray> p = splitParams(c.params);
    if (code == "FO" || code == "FT") {
        startField(position, p, code == "FT");
        return;
    }
    if (code == "LH") {
        // The home is added when ^FO or ^FT is read, so a new ^LH moves only the fields that start
        // after it.
        homeX_ = numberOr(p, 0, 0, 0, kMaxValue);
        homeY_ = numberOr(p, 1, 0, 0, kMaxValue);
        return;
    }
    if (code == "PW") {
        // 0 in printWidth_ means that no width was given, so the lower bound keeps a given value
        // from being taken for that: ^PW0 gives 2. Without a number the earlier width stays. ^LL
        // works the same way with a lower bound of 1.
        if (const auto w = numberAt(p, 0)) printWidth_ = std::clamp(*w, 2, kMaxValue);
        return;
    }
    if (code == "LL") {
        if (const auto l = numberAt(p, 0)) labelLength_ = std::clamp(*l, 1, kMaxValue);
        return;
    }
    if (code == "CF") {
        // A height alone drops the old width: after ^CF0,30,20, ^CF0,40 leaves height 40 and width
        // 0. With neither given, as in ^CF0, both earlier sizes stay.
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
        // Values left out keep what an earlier ^BY set. The parameter at index 1 is not read.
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
        // A field may begin without ^FO or ^FT. It then stays at 0,0, without the label home,
        // unless one of them follows before its data or type.
        field_.started = true;
        field_.position = position;
    }
    if (code == "A") {
        FontRequest font;
        // The font name is joined to the first parameter: ^A0N,30,20 has the parameters
        // "0N,30,20", so the name is '0' and the rest splits into N, 30 and 20.
        font.name = c.params.isEmpty() ? defaultFont_.name : upper(c.params[0]);
        const QList<QByteArray> q = splitParams(c.params.mid(1));
        font.orientation = orientationOr(q, 0, 'N');
        font.height = numberOr(q, 1, 0, 0, kMaxValue);
        font.width = numberOr(q, 2, 0, 0, kMaxValue);
        field_.font = font;
    } else if (code == "FD") {
        // Kept as raw bytes. Escapes are resolved only when the field is flushed, so ^FH works
        // before or after ^FD; a second ^FD in the same field replaces the first.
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
        // Letters other than C, R and J fall back to left.
        field_.blockJustification = (j == 'C' || j == 'R' || j == 'J') ? j : 'L';
        field_.blockIndent = numberOr(p, 4, 0, 0, 9999);
    } else if (code == "FR") {
        field_.reversed = true;
    } else {
        // The last such command before the flush decides the type, and its parameters replace the
        // earlier ones.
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
    // nextX_ and nextY_ are already label positions, so the home is not added again. Each
    // coordinate falls back by itself: ^FT100 takes x from the command and y from the previous
    // text.
    if (typeset && !x)
        field_.x = nextX_;
    else
        field_.x = homeX_ + std::clamp(x.value_or(0), 0, kMaxValue);
    if (typeset && !y)
        field_.y = nextY_;
    else
        field_.y = homeY_ + std::clamp(y.value_or(0), 0, kMaxValue);
}

// Turns the pending field into an item, or drops it when a later label is being read, and in both
// cases starts an empty one. With nothing pending it draws nothing, so ^XZ right after ^FS is
// harmless.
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

// The caller must already have set size, orientation and anchor: placed() reads them along with
// the origin and typeset flag set here, so the box has to be computed last.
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
    // An ^A without sizes takes both from ^CF. One size is enough to stop that: with ^CF0,30,20,
    // ^A0N,40 asks for height 40 and width 0, not 20.
    if (field.font && request.height == 0 && request.width == 0) {
        request.height = defaultFont_.height;
        request.width = defaultFont_.width;
    }
    if (!field.font) request.orientation = 'N';
    return makeStyle(fonts_, request);
}

// The field's own ^A wins; otherwise the height grows with the module width, so module 2 gives 20
// dots and module 3 gives 25.
TextStyle Renderer::interpretationStyle(const Field& field, int module) const {
    if (field.font) return fieldStyle(field);
    FontRequest request;
    request.name = '0';
    request.height = 10 + 5 * module;
    return makeStyle(fonts_, request);
}

// Plain text becomes one line as wide as the text itself; with ^FB the text is wrapped, each line
// is placed as segments, and the item gets the block's full size. Measuring needs the machine's
// fonts, so without them only a flag is set for run() to report.
void Renderer::addText(const Field& field) {
    if (!fonts_.available) {
        textWithoutFonts_ = true;
        return;
    }
    const QByteArray bytes = fieldBytes(field);
    // Tested after unescaping, so a high byte written as a ^FH escape counts too.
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
    // Font advances are in the font's own pixels; scaleX turns them into printer dots, the unit of
    // all the layout below.
    auto widthOf = [&](const QString& s) { return metrics.horizontalAdvance(s) * style.scaleX; };

    Item item;
    item.info.kind = ZplField::Kind::Text;
    item.orientation = style.orientation;

    if (!field.block) {
        if (text.isEmpty()) return;
        const double width = widthOf(text);
        item.info.text = text;
        // Rounded up so that the clip below does not cut the last fraction of a dot: 12.2 becomes
        // 13.
        item.size = QSize(clampInt(qint64(std::ceil(width)), 1, kFar), style.height);
        item.anchor = QPointF(0, style.ascent);
        const QSize size = item.size;
        // Captured by value because painting happens in run(), after these locals are gone and
        // field_ has been reset.
        item.paint = [style, text, size](QPainter& painter) {
            painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
            paintText(painter, style, QPointF(0, style.ascent), text);
        };
        addItem(item, field);
        // Read back from items_ because addItem() works on a copy, so the local item has no box.
        // The next ^FT without coordinates continues at the right edge of this box, on the same
        // baseline.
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
    // A backslash pair is consumed whole, so an escaped backslash cannot start a paragraph break
    // with the & after it. Before any other character, or at the end of the text, a backslash is
    // kept as it is.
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
    // Added even when empty, so a text ending in a paragraph break yields one more, blank line.
    paragraphs.append(paragraph);

    struct Line {
        QStringList words;
        bool endsParagraph = false;
    };
    QList<Line> lines;
    const int maxLines = field.blockLines;
    // Limits the work for long texts: a block of 3 lines stops wrapping at 67.
    const qsizetype lineCap = qsizetype(maxLines) + kMaxOverprintedLines;
    const double space = widthOf(QStringLiteral(" "));
    const double hyphen = widthOf(QStringLiteral("-"));
    // Evaluated at each call: the first line has the full width, and the indent counts from the
    // moment one line has been stored.
    auto limit = [&]() { return double(blockWidth - (lines.isEmpty() ? 0 : field.blockIndent)); };
    bool cut = false;
    for (const QString& para : std::as_const(paragraphs)) {
        if (cut) break;
        Line line;
        double used = 0;
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            // Each pass either places the word and leaves, or stores a line and tries again with
            // the same word or what remains of it. Words get shorter or lines approach lineCap, so
            // the loop ends.
            while (!cut) {
                const double wordWidth = widthOf(word);
                // Only at the start of a line: a long word in mid-line first moves to a new line
                // and is split there. A single character wider than the line is not split but
                // placed as it is.
                if (line.words.isEmpty() && wordWidth > limit() && word.size() > 1) {
                    // longer than the line: as much as fits, with a hyphen at the edge
                    qsizetype fit = 0;
                    double sum = hyphen;
                    // The hyphen is counted from the start, and one character is left for the next
                    // line. With a limit of 100, a hyphen of 10 and letters of 30, five letters
                    // split after the third: 10 + 90 = 100 still fits.
                    while (fit < word.size() - 1) {
                        const double w = widthOf(word.mid(fit, 1));
                        if (sum + w > limit()) break;
                        sum += w;
                        ++fit;
                    }
                    // At least one character must go, or a limit too small for any, even a
                    // negative one from a large indent, would repeat the same word without
                    // shortening it.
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
        // A paragraph without words still stores its empty line, which takes up a row.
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
    // The spacing may be negative; at least 1 keeps each row below the one before.
    const int pitch = std::max(1, style.height + field.blockSpacing);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // Done before blank lines are skipped, so the reported text keeps them as empty lines.
        printed.append(line.words.join(QLatin1Char(' ')));
        if (line.words.isEmpty()) continue;
        // Lines past the limit share the last row: with maxLines 3, the line at index 5 goes to
        // row 2.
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
        // The free width is shared between the words: 300 available and words of 100, 80 and 60
        // leave 60, so the gap is 30 and they start at 0, 130 and 240. The last line of a
        // paragraph keeps normal spaces and starts at the indent.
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
    // All maxLines rows are reserved even when the text fills fewer, and the anchor is the
    // baseline of the last row. With ^FT a short text therefore sits above the origin by the
    // unused rows.
    const qint64 height = qint64(maxLines - 1) * pitch + style.height;
    item.size = QSize(blockWidth, clampInt(height, 1, kFar));
    item.anchor = QPointF(0, double(maxLines - 1) * pitch + style.ascent);
    const QSize size = item.size;
    item.paint = [style, segments, size](QPainter& painter) {
        painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
        for (const Segment& segment : segments)
            paintText(painter, style, segment.baselineStart, segment.text);
    };
    // Unlike plain text, a block leaves nextX_ and nextY_ unchanged.
    addItem(item, field);
}

void Renderer::addBox(const Field& field) {
    const QList<QByteArray>& p = field.codeParams;
    const int thickness = numberOr(p, 2, 1, 1, kMaxValue);
    // No side is smaller than the thickness, which is how lines are drawn: ^GB200,0,4 becomes 200
    // x 4. It also keeps the strips below from starting at negative positions.
    const int width = std::max(numberOr(p, 0, thickness, 1, kMaxValue), thickness);
    const int height = std::max(numberOr(p, 1, thickness, 1, kMaxValue), thickness);
    if (numberOr(p, 4, 0, 0, 8) > 0) note(QStringLiteral("Cantos arredondados de ^GB desenhados retos."));
    Item item;
    item.info.kind = ZplField::Kind::Box;
    item.size = QSize(width, height);
    // The bottom-left corner, so with ^FT the box stands on its origin.
    item.anchor = QPointF(0, height);
    item.whiteInk = letterOr(p, 3, 'B') == 'W';
    // Four strips that overlap at the corners; once the thickness reaches half of a side they meet
    // and the box is solid.
    item.paint = [width, height, thickness](QPainter& painter) {
        painter.drawRect(QRect(0, 0, width, thickness));
        painter.drawRect(QRect(0, height - thickness, width, thickness));
        painter.drawRect(QRect(0, 0, thickness, height));
        painter.drawRect(QRect(width - thickness, 0, thickness, height));
    };
    addItem(item, field);
}

}  // namespace zpl_internal

namespace {

using zpl_internal::Renderer;

// Running out of memory anywhere in the run still gives the caller a picture, one white dot with a
// note, though the fields and notes gathered so far are lost.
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
    // Needs to be a named variable: Renderer keeps a reference to the bytes. The flag true makes
    // positions count UTF-16 units of the caller's string, so an é, two bytes here, advances the
    // index by 1.
    const QByteArray bytes = zpl.toUtf8();
    return renderZplUnits(bytes, true, dpi);
}

ZplImage renderZplBytes(const QByteArray& zpl, int dpi) {
    // Here the caller holds bytes, so the index in each position is a plain byte offset.
    return renderZplUnits(zpl, false, dpi);
}

}  // namespace platform::print
