// Bar codes: the symbols made by libzint (Code 128, EAN-13, QR code, Data Matrix) from the
// parameters and data of their ZPL commands, with their interpretation lines, as fields ready to
// be drawn. How a field is painted onto the label is in zpl_drawing.cpp; the other commands are
// the interpreter's (zpl_renderer.cpp).

#include <QFontMetricsF>

#include <zint.h>

#include <cstring>
#include <memory>

#include "platform/print/zpl_parts.h"

namespace platform::print::zpl_internal {

Matrix encode(int symbology, const QByteArray& data, int option1, int option2, int option3, int inputMode) {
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

namespace {

// Data Matrix ECC 200 square sizes, in libzint's numbering of symbol sizes (1 = 10x10 ...).
constexpr int kDataMatrixSquares[] = {10, 12, 14, 16, 18, 20, 22, 24, 26,  32,  36,  40,
                                      44, 48, 52, 64, 72, 80, 88, 96, 104, 120, 132, 144};

}  // namespace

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

}  // namespace platform::print::zpl_internal
