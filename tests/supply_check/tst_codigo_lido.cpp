/*
 * Checks how a scanned text is turned into one of five outcomes: nothing, a refusal, a GTIN, a box
 * label or a set of GS1 elements. Each row of a data table pairs a raw code with one line of
 * expected text; the code goes through InterpretaCodigoLido, the result is flattened by resumo,
 * and the two texts are compared. Every code is read twice, the second time with its separators in
 * the visible form. A smaller table does the same for TrechoLegivel, the shortener of texts quoted
 * in messages. Reference date, scale and separator are fixed at the top, so results do not depend
 * on the day of the run.
 */
#include <QtTest>

#include "supply_check/codigo_lido.h"

// The scan field's reader on its own: one table of codes as scanners send them (at their default
// settings, with their symbology prefix, with or without the GS separators, as printed under the
// bars), each with the values it must give or the refusal it must get. The codes read through the
// field itself, at a scanner's speed, are in the receiving tests.
namespace {

// The separator is a control character, invisible in a literal, so the table joins it in by name.
// The reading test also uses it to find what to swap for the visible symbol.
const QString kGs(QChar(0x1D));
// The day the two-digit years of the codes are placed around (GS1's window: 49 years back, 50 ahead).
const QDate kHoje(2026, 6, 15);

// Quantities, counts and weights are held as integers scaled by kEscala; this undoes the scaling
// for display.
QString numero(qint64 decimosMilesimos) {
    // The 'g' format drops trailing zeros, so the table expects 25.5 and 10, not 25.5000 or 10.0.
    // Fifteen significant digits are what a double carries faithfully, which keeps binary rounding
    // noise out of the text.
    return QString::number(double(decimosMilesimos) / double(TCodigoLido::kEscala), 'g', 15);
}

// What a code read gives, in one line: its kind, its elements as printed, and the values taken
// from it.
QString resumo(const TCodigoLido& c) {
    // Each kind prints only the fields that belong to it, so a field filled in for another kind
    // does not show up in the comparison. A refusal prints its whole message, which ties the table
    // to the exact wording: changing a message means changing its rows here.
    switch (c.tipo) {
        case TCodigoLido::Tipo::Vazio:
            return QStringLiteral("vazio");
        case TCodigoLido::Tipo::Invalido:
            return QStringLiteral("recusa: ") + c.erro;
        case TCodigoLido::Tipo::Gtin:
            return QStringLiteral("gtin ") + c.gtin;
        case TCodigoLido::Tipo::Caixa:
            // The arguments are filled in together in a single pass, so a percent sign inside one
            // of them is not taken for a placeholder. The box number is optional on the label:
            // without it the line ends at the quantity, as in "quantidade=1.5".
            return QStringLiteral("caixa material=%1 quantidade=%2%3")
                .arg(c.material, numero(c.quantidade),
                     c.numeroCaixa.isEmpty() ? QString() : QStringLiteral(" caixa=") + c.numeroCaixa);
        case TCodigoLido::Tipo::Gs1:
            // GS1 codes leave the switch and are written below. With no default case, a kind added
            // to the enum and not handled here would also end up below and be printed as "gs1".
            break;
    }
    // Elements are listed in the order the reader found them, including those that give no value
    // of their own. That is how the rows for (15), (7030) or (91) show that an element was
    // recognised although nothing after the bar mentions it.
    QString elementos;
    for (const TElementoGs1& e : c.elementos) elementos += QLatin1Char('(') + e.ai + QLatin1Char(')') + e.dado;
    QStringList valores;
    // Values follow a fixed order, whatever their order in the code: GTIN, lot, serial, production
    // date, expiry, count, weight. An expected line must keep it, so a lot read after the expiry
    // is still written before it. Absent values are left out altogether.
    if (!c.gtin.isEmpty()) valores << QStringLiteral("gtin=") + c.gtin;
    if (!c.lote.isEmpty()) valores << QStringLiteral("lote=") + c.lote;
    if (!c.serie.isEmpty()) valores << QStringLiteral("serie=") + c.serie;
    // A date that was not given is an invalid QDate, which is what tells it apart here.
    if (c.fabricacao.isValid()) valores << QStringLiteral("fabricacao=") + c.fabricacao.toString(Qt::ISODate);
    if (c.validade.isValid()) valores << QStringLiteral("validade=") + c.validade.toString(Qt::ISODate);
    // This tests whether a count is present, not whether it is nonzero: a count of 0 would still
    // be printed.
    if (c.contagem) valores << QStringLiteral("contagem=") + numero(*c.contagem);
    if (c.peso) valores << QStringLiteral("peso=%1 %2").arg(numero(*c.peso), c.unidadePeso);
    return QStringLiteral("gs1 ") + elementos + QStringLiteral(" | ") + valores.join(QLatin1Char(' '));
}

}  // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the table, and the slot of
// the same name without the suffix is then run once per row. Renaming one of a pair means renaming
// the other.
class TstCodigoLido : public QObject {
    Q_OBJECT

private slots:
    void codesAndWhatTheyGive_data() {
        // The names and types given here must match the QFETCH calls in the test, and each row
        // must supply its values in this column order.
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("esperado");
        const QString gs = kGs;
        // Identifier 01 followed by a 14-digit GTIN with a correct check digit. Weighting the
        // twelve digits of 789123456789 by 1 and 3 alternately gives 135, and 5 more reach 140,
        // hence the final 5. The rows ending in 6 are refused for that reason.
        const QString gtin = QStringLiteral("0107891234567895");
        // Starts with the closing quote because each row puts the opening quote and the quoted
        // code in front of it.
        const QString desconhecido =
            QStringLiteral("' não é um código de barras conhecido: nem EAN/GTIN, nem GS1-128, nem etiqueta de caixa.");
        struct Caso {
            const char* nome;
            QString codigo;
            QString esperado;
        };
        // Two rows traced. In "1726123110LOTE123" after the GTIN, 17 takes six digits, 261231, and
        // 10 takes the rest, LOTE123. In "42207610L", 422 takes all of "07610L", six characters
        // where three are required, so it is refused rather than cut at 076. The last digit of a
        // weight's identifier gives its decimals: (3103)025500 is 25.5 and (3102)001250 is 12.5.
        // In the long box label the quantity has a letter O after the 1; its 11 opening characters
        // plus 21 zeros make the 32 quoted.
        const QList<Caso> casos{
            // A scanner at its default settings: no prefix, no GS; elements of predefined length
            // need no separator and the last one runs to the end.
            {"no prefix, no GS: (01)(17)(10) with a lot of letters", gtin + "1726123110LOTE123",
             "gs1 (01)07891234567895(17)261231(10)LOTE123 | gtin=07891234567895 lote=LOTE123 "
             "validade=2026-12-31"},
            {"no prefix, no GS: (01)(17)(10) with a lot of digits", gtin + "172612311012345",
             "gs1 (01)07891234567895(17)261231(10)12345 | gtin=07891234567895 lote=12345 validade=2026-12-31"},
            {"no prefix, no GS: (01)(3103)(10)", gtin + "310302550010L1",
             "gs1 (01)07891234567895(3103)025500(10)L1 | gtin=07891234567895 lote=L1 peso=25.5 KG"},
            {"no prefix, no GS: (01)(21) serial", gtin + "21SN-0042/A",
             "gs1 (01)07891234567895(21)SN-0042/A | gtin=07891234567895 serie=SN-0042/A"},
            {"no prefix, no GS: no GTIN, still GS1", "1726123110LOTE",
             "gs1 (17)261231(10)LOTE | lote=LOTE validade=2026-12-31"},
            {"no prefix, no GS: a GTIN with a wrong check digit", "01078912345678961726123110LOTE",
             "recusa: O dígito verificador do código 07891234567896 não confere (deveria ser 5): leia o código "
             "novamente."},
            {"no prefix, no GS: a date that does not exist after a GTIN", gtin + "1726133110LOTE",
             "recusa: No código GS1 o identificador (17) tem a data '261331', que não existe (AAMMDD; dia 00: "
             "o fim do mês)."},
            {"no prefix, no GS: (422) needs its separator", gtin + "42207610L",
             "recusa: No código GS1 o identificador (422) deve ter 3 caracteres e tem 6."},
            {"not a code", "ABC-1", "recusa: 'ABC-1" + desconhecido},
            {"a short number", "123456", "recusa: '123456" + desconhecido},
            // FNC1 sent as GS, with or without the prefix of a GS1 symbology
            {"]C1 with GS: (01)(10)(37)", "]C10117891000000011" "10LOTE7" + gs + "373",
             "gs1 (01)17891000000011(10)LOTE7(37)3 | gtin=17891000000011 lote=LOTE7 contagem=3"},
            {"no prefix, GS: (01)(10)(17)", gtin + "10LOTE" + gs + "17261231",
             "gs1 (01)07891234567895(10)LOTE(17)261231 | gtin=07891234567895 lote=LOTE validade=2026-12-31"},
            {"]d2: (01)(21)(11) with day 00", "]d2" + gtin + "21SERIE1" + gs + "11260200",
             "gs1 (01)07891234567895(21)SERIE1(11)260200 | gtin=07891234567895 serie=SERIE1 "
             "fabricacao=2026-02-28"},
            {"]Q3: (01)(3102)", "]Q3" + gtin + "3102001250",
             "gs1 (01)07891234567895(3102)001250 | gtin=07891234567895 peso=12.5 KG"},
            {"]C1 with a leading GS", "]C1" + gs + gtin + "3201000100",
             "gs1 (01)07891234567895(3201)000100 | gtin=07891234567895 peso=10 LB"},
            {"(3105): five decimals", "]C1" + gtin + "3105123450",
             "gs1 (01)07891234567895(3105)123450 | gtin=07891234567895 peso=1.2345 KG"},
            {"(3105): a fifth decimal the count cannot keep", "]C1" + gtin + "3105123456",
             "recusa: O peso do código GS1 (3105) tem 5 casas decimais; a quantidade conferida aceita até 4."},
            // Only the identifiers GS1 defines
            {"(3170) is not defined", "]C1" + gtin + "3170001500",
             "recusa: O código GS1 tem o identificador de aplicação (3170), que não existe."},
            {"(3960) is not defined", "]C1" + gtin + "39601234",
             "recusa: O código GS1 tem o identificador de aplicação (3960), que não existe."},
            {"(7099) is not defined", "]C1" + gtin + "7099X",
             "recusa: O código GS1 tem o identificador de aplicação (7099), que não existe."},
            {"(8099) is not defined", "]C1" + gtin + "8099X",
             "recusa: O código GS1 tem o identificador de aplicação (8099), que não existe."},
            {"(3106) is not defined", "]C1" + gtin + "3106001500",
             "recusa: O código GS1 tem o identificador de aplicação (3106), que não existe."},
            {"(3209) is not defined", "]C1" + gtin + "3209001500",
             "recusa: O código GS1 tem o identificador de aplicação (3209), que não existe."},
            {"(05) is not defined", "]C1" + gtin + "05123",
             "recusa: O código GS1 tem o identificador de aplicação (05), que não existe."},
            {"(03): the GTIN of a made-to-order item", "]C10307891234567895" "10L",
             "gs1 (03)07891234567895(10)L | gtin=07891234567895 lote=L"},
            {"(43xx): ship to", "]C1" + gtin + "4307BR" + gs + "4300ACME%20LTDA" + gs + "4309" "0123456789" "0123456789",
             "gs1 (01)07891234567895(4307)BR(4300)ACME%20LTDA(4309)01234567890123456789 | gtin=07891234567895"},
            {"(410): a location of predefined length, no separator", "]C1" + gtin + "4107891234567895" "10L",
             "gs1 (01)07891234567895(410)7891234567895(10)L | gtin=07891234567895 lote=L"},
            {"(410): its check digit", "]C1" + gtin + "4107891234567896",
             "recusa: O dígito verificador do código 7891234567896 não confere (deveria ser 5): leia o código "
             "novamente."},
            {"(7030): a processor's approval", "]C1" + gtin + "7030076SIF1234",
             "gs1 (01)07891234567895(7030)076SIF1234 | gtin=07891234567895"},
            {"(90)-(99): internal", "]C1" + gtin + "91ABC" + gs + "99X-1",
             "gs1 (01)07891234567895(91)ABC(99)X-1 | gtin=07891234567895"},
            {"an incomplete identifier", "]C1" + gtin + "3",
             "recusa: O código GS1 não traz um identificador de aplicação em '3'."},
            // A GS1 symbology's prefix before the printed form
            {"]C1 before brackets", "]C1(01)07891234567895(37)12",
             "gs1 (01)07891234567895(37)12 | gtin=07891234567895 contagem=12"},
            {"]d2 before brackets", "]d2(01)07891234567895(10)LOTE",
             "gs1 (01)07891234567895(10)LOTE | gtin=07891234567895 lote=LOTE"},
            // The printed form
            {"a lot holding a bracket", "(01)07891234567895(10)AB(C",
             "gs1 (01)07891234567895(10)AB(C | gtin=07891234567895 lote=AB(C"},
            {"a lot holding (5)", "(01)07891234567895(10)A(5)B",
             "gs1 (01)07891234567895(10)A(5)B | gtin=07891234567895 lote=A(5)B"},
            {"a GS after the lot is a separator", "(01)07891234567895(10)LOTE" + gs,
             "gs1 (01)07891234567895(10)LOTE | gtin=07891234567895 lote=LOTE"},
            {"a GS between printed elements", "(01)07891234567895(10)LOTE" + gs + "(17)261231",
             "gs1 (01)07891234567895(10)LOTE(17)261231 | gtin=07891234567895 lote=LOTE validade=2026-12-31"},
            {"an empty identifier", "()003456789012345678",
             "recusa: O código '()003456789012345678' não está no formato (identificador)dado do GS1."},
            {"a printed identifier GS1 does not define", "(01)07891234567895(10)LOTE(3106)001500",
             "recusa: O código GS1 tem o identificador de aplicação (3106), que não existe."},
            {"an empty lot", "(01)07891234567895(10)",
             "recusa: No código GS1 o identificador (10) está vazio."},
            {"a GTIN a digit short", "(01)0789123456789(10)L",
             "recusa: No código GS1 o identificador (01) deve ter 14 caracteres e tem 13."},
            {"a lot too long", "(01)07891234567895(10)ABCDEFGHIJKLMNOPQRSTU",
             "recusa: No código GS1 o identificador (10) tem 21 caracteres; o máximo é 20."},
            {"a count too long", "(02)07891234567895(37)123456789",
             "recusa: No código GS1 o identificador (37) tem 9 caracteres; o máximo é 8."},
            {"a count with a letter", "(02)07891234567895(37)12A",
             "recusa: No código GS1 o identificador (37) deve ter só dígitos: '12A'."},
            {"a character GS1 does not allow", "(01)07891234567895(10)LOTE Ç",
             "recusa: No código GS1 o identificador (10) tem o caractere ' ', que o GS1 não permite."},
            {"an identifier twice", "(01)07891234567895(10)A(10)B",
             "recusa: O código GS1 traz o identificador (10) mais de uma vez."},
            {"two GTINs", "(01)07891234567895(03)07891234567895",
             "recusa: O código GS1 traz dois GTINs, (01) e (03)."},
            {"two counts", "(02)07891234567895(30)2(37)3",
             "recusa: O código GS1 traz duas contagens, (30) e (37)."},
            // Dates are real dates
            {"month 13", "(01)07891234567895(17)261331",
             "recusa: No código GS1 o identificador (17) tem a data '261331', que não existe (AAMMDD; dia 00: "
             "o fim do mês)."},
            {"31 February", "(01)07891234567895(17)270231",
             "recusa: No código GS1 o identificador (17) tem a data '270231', que não existe (AAMMDD; dia 00: "
             "o fim do mês)."},
            {"day 00: the month's end", "(01)07891234567895(17)260200",
             "gs1 (01)07891234567895(17)260200 | gtin=07891234567895 validade=2026-02-28"},
            {"day 00 of a leap February", "(01)07891234567895(17)280200",
             "gs1 (01)07891234567895(17)280200 | gtin=07891234567895 validade=2028-02-29"},
            {"29 February of a leap year", "(01)07891234567895(11)280229",
             "gs1 (01)07891234567895(11)280229 | gtin=07891234567895 fabricacao=2028-02-29"},
            {"29 February of another year", "(01)07891234567895(11)270229",
             "recusa: No código GS1 o identificador (11) tem a data '270229', que não existe (AAMMDD; dia 00: "
             "o fim do mês)."},
            {"day 32", "(01)07891234567895(15)991232",
             "recusa: No código GS1 o identificador (15) tem a data '991232', que não existe (AAMMDD; dia 00: "
             "o fim do mês)."},
            {"a year 50 ahead", "(01)07891234567895(11)760101",
             "gs1 (01)07891234567895(11)760101 | gtin=07891234567895 fabricacao=2076-01-01"},
            {"a year 49 back", "(01)07891234567895(11)770101",
             "gs1 (01)07891234567895(11)770101 | gtin=07891234567895 fabricacao=1977-01-01"},
            {"best before is read, not taken as the expiry", "(01)07891234567895(15)261231",
             "gs1 (01)07891234567895(15)261231 | gtin=07891234567895"},
            {"a release date has no day 00", "(00)078912345678901231(4326)260100",
             "recusa: No código GS1 o identificador (4326) tem a data '260100', que não existe (AAMMDD)."},
            {"an hour that does not exist", "(01)07891234567895(7003)2612312460",
             "recusa: No código GS1 o identificador (7003) tem a hora '2460', que não existe."},
            // The project's own box labels, with or without the scanner's symbology prefix
            {"box label", "(2)502(Q)10(C)CX000042", "caixa material=502 quantidade=10 caixa=CX000042"},
            {"box label in Code 128 with its prefix", "]C0(2)502(Q)10(C)CX000042",
             "caixa material=502 quantidade=10 caixa=CX000042"},
            {"box label in QR with its prefix", "]Q1(2)502(Q)10(C)CX000042",
             "caixa material=502 quantidade=10 caixa=CX000042"},
            {"box label without a box number, prefixed", "]C0(2)502(Q)1,5", "caixa material=502 quantidade=1.5"},
            {"box label out of format, prefixed", "]C0(2)50A(Q)10",
             "recusa: A etiqueta de caixa ']C0(2)50A(Q)10' não está no formato (2)material(Q)quantidade(C)caixa."},
            // GTINs
            {"EAN-13 with its prefix", "]E07891234567895", "gtin 07891234567895"},
            {"EAN-13 with a wrong check digit", "7891234567896",
             "recusa: O dígito verificador do código 7891234567896 não confere (deveria ser 5): leia o código "
             "novamente."},
            {"nothing", "  ", "vazio"},
            // A long code is quoted in part
            {"a long code", QString(5000, QLatin1Char('X')),
             "recusa: '" + QString(32, QLatin1Char('X')) + QChar(0x2026) + QString(8, QLatin1Char('X')) +
                 " (5.000 caracteres)" + desconhecido},
            {"a long box label out of format", "(2)502(Q)1O" + QString(4990, QLatin1Char('0')),
             "recusa: A etiqueta de caixa '(2)502(Q)1O" + QString(21, QLatin1Char('0')) + QChar(0x2026) +
                 QString(8, QLatin1Char('0')) +
                 " (5.001 caracteres)' não está no formato (2)material(Q)quantidade(C)caixa."},
        };
        // The row name is what a failure report shows, so it should say which rule the row checks.
        for (const Caso& c : casos) QTest::newRow(c.nome) << c.codigo << c.esperado;
    }
    void codesAndWhatTheyGive() {
        QFETCH(QString, codigo);
        QFETCH(QString, esperado);
        // Passing the date in keeps the two-digit years stable: around 2026, year 76 reads as 2076
        // and year 77 as 1977. With the current date those rows would begin to fail as the years
        // pass.
        const TCodigoLido lido = InterpretaCodigoLido(codigo, kHoje);
        // A mismatch ends the function for this row, so the second reading below runs only when
        // the first one matched.
        QCOMPARE(resumo(lido), esperado);
        // the scan field shows a GS as "␝": what it holds reads the same
        QString mostrado = codigo;
        // A code without separators is unchanged by this and is simply read twice.
        mostrado.replace(kGs, QChar(0x241D));
        QCOMPARE(resumo(InterpretaCodigoLido(mostrado, kHoje)), esperado);
    }

    // What a message quotes of a text read: short texts whole, long ones by their start and end.
    void readablePartOfALongText_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("short") << "CX000042" << "CX000042";
        // The longest text still quoted whole. Together with the next row it pins the limit
        // between 48 and 49 characters.
        QTest::newRow("48 characters") << QString(48, QLatin1Char('a')) << QString(48, QLatin1Char('a'));
        // Of 49 characters the first 32 and the last 8 are kept. The nine between them, eight
        // letters a and the b, give way to the ellipsis, and the full length follows in brackets.
        // The distinct letters at the end show exactly where the tail begins.
        QTest::newRow("49 characters") << QString(40, QLatin1Char('a')) + "bcdefghij"
                                       << QString(32, QLatin1Char('a')) + QChar(0x2026) +
                                              "cdefghij (49 caracteres)";
        // Lengths from a thousand up are written with a dot between thousands, as in Portuguese.
        QTest::newRow("12,345 characters")
            << QString(12345, QLatin1Char('7')) << QString(32, QLatin1Char('7')) + QChar(0x2026) +
                                                       QString(8, QLatin1Char('7')) + " (12.345 caracteres)";
    }
    void readablePartOfALongText() {
        QFETCH(QString, texto);
        QFETCH(QString, trecho);
        QCOMPARE(TrechoLegivel(texto), trecho);
    }
};

// Builds a main with a QCoreApplication and no GUI, so the test needs no display. The moc include
// after it is needed because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstCodigoLido)
#include "tst_codigo_lido.moc"
