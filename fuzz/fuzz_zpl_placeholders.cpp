// Printer template placeholders: PreencherModelo on any template and columns.
//
// Properties, for templates made of text pieces and placeholders of the columns (some written in
// another case), with texts and values free of "<", ">", printer command prefixes and control
// characters: a column's placeholders are filled, all of them, exactly when one is written in the
// column's own case; "<<NAME>>" takes the value and "<<UNICODE NAME>>" the value read as
// hexadecimal; nothing else changes. For any template and columns: filling only removes whole
// placeholders, so when no name or value holds "<" or ">" (nor anything written as an escape) the
// template loses as many "<" as ">".
// For any value in a label's field data: the label keeps its commands, the field's data holds no
// command prefix nor control character, and the printer reading it gets the value back.

#include <fuzzer/FuzzedDataProvider.h>
#include <QList>
#include <algorithm>
#include <utility>

#include "fuzz_check.h"
#include "host_interface/shared_routines.h"
#include "label_engine/etiqueta_zpl.h"

namespace {

using Colunas = QList<std::pair<QString, QString>>;

QString fromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool hasAngle(const QString& s) {
    return s.contains(QLatin1Char('<')) || s.contains(QLatin1Char('>'));
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Something the printer would read as other than text: a command prefix or a control character.
bool hasCommand(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) {
        return c == QLatin1Char('^') || c == QLatin1Char('~') || isControl(c);
    });
}

// A text without "<", ">", command prefixes and control characters: those become others.
QString plainText(FuzzedDataProvider& in, size_t maxLength) {
    QString s = fromBytes(in.ConsumeRandomLengthString(maxLength));
    s.replace(QLatin1Char('<'), QLatin1Char('['));
    s.replace(QLatin1Char('>'), QLatin1Char(']'));
    for (QChar& c : s)
        if (c == QLatin1Char('^') || c == QLatin1Char('~') || isControl(c)) c = QLatin1Char(' ');
    return s;
}

QString hexOf(const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return QString::fromLatin1(bytes.toHex());
}

void anyTemplate(FuzzedDataProvider& in) {
    Colunas colunas;
    const int n = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < n; ++i) {
        QString nome = fromBytes(in.ConsumeRandomLengthString(16));
        QString valor = fromBytes(in.ConsumeRandomLengthString(32));
        colunas.append({nome, valor});
    }
    const QString modelo = fromBytes(in.ConsumeRemainingBytesAsString());
    const QString texto = PreencherModelo(modelo, colunas);
    // A value written as escapes may gain the field's indicator, which the template may have made "<".
    for (const auto& [nome, valor] : colunas) {
        const QString decodificado = HexParaTexto(valor.toLatin1());
        if (hasAngle(nome) || hasAngle(valor) || hasAngle(decodificado) || hasCommand(valor) ||
            hasCommand(decodificado))
            return;
    }
    FUZZ_CHECK(modelo.count(QLatin1Char('<')) - modelo.count(QLatin1Char('>')) ==
                   texto.count(QLatin1Char('<')) - texto.count(QLatin1Char('>')),
               modelo, texto);
}

void builtTemplate(FuzzedDataProvider& in) {
    // Columns: distinct names of letters, digits and "_"; values free of "<" and ">", often the
    // hexadecimal text of such a value.
    static const char nameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    Colunas colunas;
    QStringList decodificados;
    QList<bool> unicodeLivre;  // the decoded value holds no "<", ">", command prefix or control
    const int n = in.ConsumeIntegralInRange(1, 5);
    for (int i = 0; i < n; ++i) {
        QString nome;
        const int length = in.ConsumeIntegralInRange(1, 8);
        for (int k = 0; k < length; ++k)
            nome += QLatin1Char(nameChars[in.ConsumeIntegralInRange<size_t>(0, sizeof nameChars - 2)]);
        bool repetido = false;
        for (const auto& c : colunas) repetido = repetido || c.first == nome;
        if (repetido) continue;
        const QString texto = plainText(in, 24);
        QString valor = in.ConsumeBool() ? hexOf(texto) : texto;
        if (in.ConsumeBool()) valor = valor.toUpper();
        const QString decodificado = HexParaTexto(valor.toLatin1());
        colunas.append({nome, valor});
        decodificados.append(decodificado);
        unicodeLivre.append(!hasAngle(decodificado) && !hasCommand(decodificado));
    }

    // The template: text pieces and placeholders; what it must become.
    enum Kind { Text, Plain, Unicode };
    struct Piece {
        Kind kind;
        int coluna;
        QString written;
    };
    QList<Piece> pieces;
    const int count = in.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < count; ++i) {
        const int choice = in.ConsumeIntegralInRange(0, 2);
        if (choice == Text) {
            pieces.append({Text, -1, plainText(in, 16)});
            continue;
        }
        const int c = in.ConsumeIntegralInRange(0, static_cast<int>(colunas.size()) - 1);
        if (choice == Unicode && !unicodeLivre.at(c)) continue;
        QString nome = colunas.at(c).first;
        const bool outroCaso = in.ConsumeBool() && nome.toLower() != nome;
        if (outroCaso) nome = nome.toLower();
        const QString prefixo =
            choice == Unicode ? (outroCaso ? QStringLiteral("<<unicode ") : QStringLiteral("<<UNICODE "))
                              : QStringLiteral("<<");
        pieces.append({choice == Unicode ? Unicode : Plain, c, prefixo + nome + QStringLiteral(">>")});
    }
    QString modelo;
    for (const Piece& p : pieces) modelo += p.written;
    QString esperado;
    for (const Piece& p : pieces) {
        if (p.kind == Text) {
            esperado += p.written;
            continue;
        }
        const auto& [nome, valor] = colunas.at(p.coluna);
        const QString exato = (p.kind == Unicode ? QStringLiteral("<<UNICODE ") : QStringLiteral("<<")) +
                              nome + QStringLiteral(">>");
        if (!modelo.contains(exato))
            esperado += p.written;
        else
            esperado += p.kind == Unicode ? decodificados.at(p.coluna) : valor;
    }
    const QString texto = PreencherModelo(modelo, colunas);
    FUZZ_CHECK(texto == esperado, modelo, texto, esperado);
}

// A value in a field's data, with the field reading hexadecimal escapes or not.
void fieldData(FuzzedDataProvider& in) {
    const bool comFH = in.ConsumeBool();
    QString valor = fromBytes(in.ConsumeRemainingBytesAsString());
    valor.replace(QLatin1Char('<'), QLatin1Char('['));
    valor.replace(QLatin1Char('>'), QLatin1Char(']'));
    const QString antes = QStringLiteral("^XA^FO10,10^A0N,30,30");
    const QString depois = QStringLiteral("^FS^XZ");
    // The template's own text: under its own ^FH an "_" of it is an escape, so it has none there.
    const QString margem = comFH ? QStringLiteral("-") : QStringLiteral("_");
    const QString modelo = antes + (comFH ? QStringLiteral("^FH_^FD") : QStringLiteral("^FD")) +
                           QStringLiteral("A") + margem + QStringLiteral("<<V>>") + margem +
                           QStringLiteral("B") + depois;
    const QString texto = PreencherModelo(modelo, {{QStringLiteral("V"), valor}});
    FUZZ_CHECK(texto.startsWith(antes) && texto.endsWith(depois), modelo, valor, texto);
    QString campo = texto.mid(antes.size(), texto.size() - antes.size() - depois.size());
    const bool temFH = campo.startsWith(QLatin1String("^FH_^FD"));
    FUZZ_CHECK(comFH ? temFH : (temFH || campo.startsWith(QLatin1String("^FD"))), modelo, valor, texto);
    campo = campo.mid(temFH ? 7 : 3);
    FUZZ_CHECK(!hasCommand(campo), valor, texto);
    // The field as the printer reads it: "_" and two hexadecimal digits are a byte.
    QByteArray lido;
    const QByteArray bytes = campo.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (temFH && bytes.at(i) == '_' && i + 2 < bytes.size()) {
            lido += QByteArray::fromHex(bytes.mid(i + 1, 2));
            i += 2;
        } else {
            lido += bytes.at(i);
        }
    }
    const QString esperado = QStringLiteral("A") + margem + valor + margem + QStringLiteral("B");
    FUZZ_CHECK(QString::fromUtf8(lido) == esperado, valor, texto, esperado);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: builtTemplate(in); break;
    case 1: anyTemplate(in); break;
    default: fieldData(in); break;
    }
    return 0;
}
