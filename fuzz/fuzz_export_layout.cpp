// Export layouts: the select expressions of any fields (MontarExpressaoCampoLayout) over both
// dialects, and the clause they select from.
//
// Properties: every text of a field (fixed text, format model) reaches the statement as one SQL
// literal that reads back as that text, and every column name as one quoted identifier that reads
// back as that name; outside literals and identifiers the statement holds only the builder's own
// words, digits and punctuation, so nothing a field holds ends a literal or adds SQL. A field that
// is refused (missing column, bad width) leaves the statement as it was. The statement ends with
// the source statement as a derived table.

#include <fuzzer/FuzzedDataProvider.h>
#include <QStringList>
#include <cmath>

#include "fuzz_check.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "platform/db/dialect.h"
#include "platform/db/errors.h"

using platform::Dialect;
using platform::FieldType;
using platform::Value;

namespace {

QString fromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A text that often holds the characters that matter to SQL.
QString sqlishText(FuzzedDataProvider& in) {
    static const char* const pieces[] = {"'", "''", "\"",       "--",         "/*", ")",  ",",
                                         " ", "X",  "9,999.99", "DD/MM/YYYY", "ç",  ":P", "\r\n"};
    QString s;
    const int n = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < n; ++i) {
        if (in.ConsumeBool())
            s += QString::fromUtf8(pieces[in.ConsumeIntegralInRange<size_t>(0, std::size(pieces) - 1)]);
        else
            s += fromBytes(in.ConsumeRandomLengthString(8));
    }
    return s;
}

Value anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return Value::null();
        case 1:
            return Value::fromDouble(in.ConsumeFloatingPoint<double>());
        case 2:
            return Value::fromString(sqlishText(in));
        default:
            return Value::fromInt(in.ConsumeIntegralInRange(-10, 40000));
    }
}

// Reads a statement: the literals and quoted identifiers it holds, in order, and the text outside
// them. False when a literal or identifier is left open.
bool lex(const QString& sql, QStringList* literals, QStringList* identifiers, QString* outside) {
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            *outside += c;
            ++i;
            continue;
        }
        QString content;
        ++i;
        for (;;) {
            if (i >= sql.size()) return false;
            if (sql.at(i) == c) {
                if (i + 1 < sql.size() && sql.at(i + 1) == c) {
                    content += c;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            content += sql.at(i++);
        }
        (c == QLatin1Char('\'') ? literals : identifiers)->append(content);
        *outside += QLatin1Char(' ');
    }
    return true;
}

bool builderWordsOnly(const QString& outside) {
    for (QChar c : outside) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        QStringLiteral(" _,.()\r").contains(c);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Dialect& dialeto = in.ConsumeBool() ? Dialect::postgres() : Dialect::oracle();
    static const char* const tipos[] = {"V", "U", "T", "F", "", "v"};
    static const FieldType tiposColuna[] = {FieldType::String, FieldType::Integer,  FieldType::Float,
                                            FieldType::Date,   FieldType::DateTime, FieldType::Boolean,
                                            FieldType::Blob,   FieldType::Unknown,  FieldType::LargeInt};

    QString sql;
    QStringList literais;         // expected, in order
    QStringList identificadores;  // expected, in order
    const int campos = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < campos; ++i) {
        CampoLayoutExp campo;
        campo.tipo = in.ConsumeBool() ? QString::fromLatin1(tipos[in.ConsumeIntegralInRange<size_t>(0, 5)])
                                      : fromBytes(in.ConsumeRandomLengthString(2));
        campo.conteudo = sqlishText(in);
        campo.formato = sqlishText(in);
        campo.fixo = in.ConsumeBool();
        campo.elimina = in.ConsumeBool();
        campo.ordemRegistro =
            in.ConsumeBool() ? QString::number(in.ConsumeIntegralInRange(0, 9999)) : sqlishText(in);
        campo.tamanho = anyValue(in);
        ColunaLayoutExp coluna;
        coluna.nomeServidor = sqlishText(in);
        coluna.tipo = tiposColuna[in.ConsumeIntegralInRange<size_t>(0, std::size(tiposColuna) - 1)];
        const bool temColuna = in.ConsumeBool();

        const QString antes = sql;
        try {
            MontarExpressaoCampoLayout(dialeto, campo, temColuna ? &coluna : nullptr, sql);
        } catch (const platform::Error&) {
            FUZZ_CHECK(sql == antes, antes, sql);
            continue;
        }
        if (sql == antes) continue;  // a column without a text form
        const bool deColuna = campo.tipo == QLatin1String("V") || campo.tipo == QLatin1String("U");
        if (!deColuna) {
            literais << campo.conteudo;
            continue;
        }
        identificadores << coluna.nomeServidor;
        if (platform::isIntegerType(coluna.tipo) || platform::isFloatType(coluna.tipo))
            literais << campo.formato << QStringLiteral("NLS_NUMERIC_CHARACTERS=',.'");
        else if (platform::isDateType(coluna.tipo))
            literais << campo.formato;
    }

    QStringList lidos;
    QStringList nomes;
    QString fora;
    FUZZ_CHECK(lex(sql, &lidos, &nomes, &fora), sql);
    FUZZ_CHECK(lidos == literais, sql, lidos.join(QLatin1Char('|')), literais.join(QLatin1Char('|')));
    FUZZ_CHECK(nomes == identificadores, sql, nomes.join(QLatin1Char('|')));
    FUZZ_CHECK(builderWordsOnly(fora), sql, fora);

    const QString fonte = fromBytes(in.ConsumeRemainingBytesAsString());
    const QString clausula = dialeto.exportLayoutSource(fonte);
    FUZZ_CHECK(clausula.startsWith(QLatin1String("   FROM (") + fonte + QLatin1Char(')')), clausula);
    return 0;
}
