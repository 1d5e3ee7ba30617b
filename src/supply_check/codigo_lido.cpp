#include "supply_check/codigo_lido.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "platform/db/value.h"

namespace {

constexpr QChar kGs(0x1D);
constexpr QChar kGsVisivel(0x241D);  // how the scan field shows a GS

using Tipo = TCodigoLido::Tipo;

bool soDigitos(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

int numero(QStringView digitos) {
    int n = 0;
    for (QChar c : digitos) n = n * 10 + (c.unicode() - '0');
    return n;
}

TCodigoLido invalido(const QString& texto, const QString& erro) {
    TCodigoLido c;
    c.tipo = Tipo::Invalido;
    c.texto = texto;
    c.erro = erro;
    return c;
}

QString erroDigitoVerificador(const QString& digitos) {
    return QStringLiteral(
               "O dígito verificador do código %1 não confere (deveria ser %2): leia o código novamente.")
        .arg(digitos)
        .arg(DigitoVerificadorGtin(digitos.left(digitos.size() - 1)));
}

// A GTIN of 8, 12, 13 or 14 digits in its 14-digit form; empty with `erro` when its check digit
// does not match.
QString gtin14(const QString& digitos, QString* erro) {
    if (!DigitoVerificadorGtinConfere(digitos)) {
        *erro = erroDigitoVerificador(digitos);
        return {};
    }
    return QString(14 - digitos.size(), QLatin1Char('0')) + digitos;
}

// --- GS1 application identifiers
//
// GS1's table of application identifiers: each identifier (or family of them), whether its element
// has a predefined length (no FNC1 separator follows it), and the components of its data: a
// character set (N digits, X GS1's 82 characters, Y its 39, Z the 64 of base64url), a length (N6
// exactly six, X..20 one to twenty) and the checks GS1 makes of it. A component in brackets may be
// left out at the end. A family's fourth digit runs over the digits GS1 assigns: for the measures
// (310n net weight in kg, ...) and the amounts (390n, ...) it is the number of decimals.
//
// Country and currency codes, IBANs, coupon codes and alphanumeric check characters are checked for
// their characters and length only.
struct TabelaAi {
    const char* ai;       // the identifier; a family: its first digits
    char de, ate;         // a family: its last digit runs from `de` to `ate`; 0: a single identifier
    bool decimais;        // the family's last digit is the number of decimals of its value
    bool predefinido;     // the element's length is predefined: no separator follows it
    const char* formato;  // the components of its data
};

constexpr TabelaAi kTabela[] = {
    {"00", 0, 0, false, true, "N18,csum"},  // SSCC
    {"01", 0, 0, false, true, "N14,csum"},  // GTIN
    {"02", 0, 0, false, true, "N14,csum"},  // GTIN of the contents
    {"03", 0, 0, false, true, "N14,csum"},  // GTIN of a made-to-order item
    {"10", 0, 0, false, false, "X..20"},    // batch or lot
    {"11", 0, 0, false, true, "N6,yymmd0"},  // production date
    {"12", 0, 0, false, true, "N6,yymmd0"},  // due date
    {"13", 0, 0, false, true, "N6,yymmd0"},  // packaging date
    {"15", 0, 0, false, true, "N6,yymmd0"},  // best before
    {"16", 0, 0, false, true, "N6,yymmd0"},  // sell by
    {"17", 0, 0, false, true, "N6,yymmd0"},  // expiry
    {"20", 0, 0, false, true, "N2"},         // variant
    {"21", 0, 0, false, false, "X..20"},     // serial number
    {"22", 0, 0, false, false, "X..20"},     // consumer product variant
    {"235", 0, 0, false, false, "X..28"},
    {"240", 0, 0, false, false, "X..30"},
    {"241", 0, 0, false, false, "X..30"},
    {"242", 0, 0, false, false, "N..6"},
    {"243", 0, 0, false, false, "X..20"},
    {"250", 0, 0, false, false, "X..30"},
    {"251", 0, 0, false, false, "X..30"},
    {"253", 0, 0, false, false, "N13,csum [X..17]"},
    {"254", 0, 0, false, false, "X..20"},
    {"255", 0, 0, false, false, "N13,csum [N..12]"},
    {"30", 0, 0, false, false, "N..8"},  // count of items
    // trade measures: kg, m, m², l, m³, then lb, in, ft, yd
    {"310", '0', '5', true, true, "N6"},  // net weight, kg
    {"311", '0', '5', true, true, "N6"},
    {"312", '0', '5', true, true, "N6"},
    {"313", '0', '5', true, true, "N6"},
    {"314", '0', '5', true, true, "N6"},
    {"315", '0', '5', true, true, "N6"},
    {"316", '0', '5', true, true, "N6"},
    {"320", '0', '5', true, true, "N6"},  // net weight, lb
    {"321", '0', '5', true, true, "N6"},
    {"322", '0', '5', true, true, "N6"},
    {"323", '0', '5', true, true, "N6"},
    {"324", '0', '5', true, true, "N6"},
    {"325", '0', '5', true, true, "N6"},
    {"326", '0', '5', true, true, "N6"},
    {"327", '0', '5', true, true, "N6"},
    {"328", '0', '5', true, true, "N6"},
    {"329", '0', '5', true, true, "N6"},
    // logistic measures: gross weight kg, m, m², l, m³; kg per m²; gross weight lb, in, ft, yd
    {"330", '0', '5', true, true, "N6"},
    {"331", '0', '5', true, true, "N6"},
    {"332", '0', '5', true, true, "N6"},
    {"333", '0', '5', true, true, "N6"},
    {"334", '0', '5', true, true, "N6"},
    {"335", '0', '5', true, true, "N6"},
    {"336", '0', '5', true, true, "N6"},
    {"337", '0', '5', true, true, "N6"},
    {"340", '0', '5', true, true, "N6"},
    {"341", '0', '5', true, true, "N6"},
    {"342", '0', '5', true, true, "N6"},
    {"343", '0', '5', true, true, "N6"},
    {"344", '0', '5', true, true, "N6"},
    {"345", '0', '5', true, true, "N6"},
    {"346", '0', '5', true, true, "N6"},
    {"347", '0', '5', true, true, "N6"},
    {"348", '0', '5', true, true, "N6"},
    {"349", '0', '5', true, true, "N6"},
    // areas, net weight in troy ounces, volumes
    {"350", '0', '5', true, true, "N6"},
    {"351", '0', '5', true, true, "N6"},
    {"352", '0', '5', true, true, "N6"},
    {"353", '0', '5', true, true, "N6"},
    {"354", '0', '5', true, true, "N6"},
    {"355", '0', '5', true, true, "N6"},
    {"356", '0', '5', true, true, "N6"},
    {"357", '0', '5', true, true, "N6"},
    {"360", '0', '5', true, true, "N6"},
    {"361", '0', '5', true, true, "N6"},
    {"362", '0', '5', true, true, "N6"},
    {"363", '0', '5', true, true, "N6"},
    {"364", '0', '5', true, true, "N6"},
    {"365", '0', '5', true, true, "N6"},
    {"366", '0', '5', true, true, "N6"},
    {"367", '0', '5', true, true, "N6"},
    {"368", '0', '5', true, true, "N6"},
    {"369", '0', '5', true, true, "N6"},
    {"37", 0, 0, false, false, "N..8"},  // count of trade items contained
    // amounts and prices (with a currency's ISO number), percentage off, price per unit of measure
    {"390", '0', '9', true, false, "N..15"},
    {"391", '0', '9', true, false, "N3 N..15"},
    {"392", '0', '9', true, false, "N..15"},
    {"393", '0', '9', true, false, "N3 N..15"},
    {"394", '0', '3', true, false, "N4"},
    {"395", '0', '5', true, false, "N6"},
    {"400", 0, 0, false, false, "X..30"},  // customer's order number
    {"401", 0, 0, false, false, "X..30"},
    {"402", 0, 0, false, false, "N17,csum"},
    {"403", 0, 0, false, false, "X..30"},
    // global location numbers: ship to, bill to, purchased from, ship for, location, pay to, ...
    {"41", '0', '7', false, true, "N13,csum"},
    {"420", 0, 0, false, false, "X..20"},
    {"421", 0, 0, false, false, "N3 X..9"},
    {"422", 0, 0, false, false, "N3"},  // country of origin
    {"423", 0, 0, false, false, "N3 [N3] [N3] [N3] [N3]"},
    {"424", 0, 0, false, false, "N3"},
    {"425", 0, 0, false, false, "N3 [N3] [N3] [N3] [N3]"},
    {"426", 0, 0, false, false, "N3"},
    {"427", 0, 0, false, false, "X..3"},
    // ship to and return to: company, name, address lines, suburb, locality, region, country, ...
    {"4300", 0, 0, false, false, "X..35,pcenc"},
    {"4301", 0, 0, false, false, "X..35,pcenc"},
    {"4302", 0, 0, false, false, "X..70,pcenc"},
    {"4303", 0, 0, false, false, "X..70,pcenc"},
    {"4304", 0, 0, false, false, "X..70,pcenc"},
    {"4305", 0, 0, false, false, "X..70,pcenc"},
    {"4306", 0, 0, false, false, "X..70,pcenc"},
    {"4307", 0, 0, false, false, "X2"},
    {"4308", 0, 0, false, false, "X..30"},
    {"4309", 0, 0, false, false, "N10,latitude N10,longitude"},
    {"4310", 0, 0, false, false, "X..35,pcenc"},
    {"4311", 0, 0, false, false, "X..35,pcenc"},
    {"4312", 0, 0, false, false, "X..70,pcenc"},
    {"4313", 0, 0, false, false, "X..70,pcenc"},
    {"4314", 0, 0, false, false, "X..70,pcenc"},
    {"4315", 0, 0, false, false, "X..70,pcenc"},
    {"4316", 0, 0, false, false, "X..70,pcenc"},
    {"4317", 0, 0, false, false, "X2"},
    {"4318", 0, 0, false, false, "X..20"},
    {"4319", 0, 0, false, false, "X..30"},
    {"4320", 0, 0, false, false, "X..35,pcenc"},
    {"4321", 0, 0, false, false, "N1,yesno"},
    {"4322", 0, 0, false, false, "N1,yesno"},
    {"4323", 0, 0, false, false, "N1,yesno"},
    {"4324", 0, 0, false, false, "N6,yymmd0 N4,hhmi"},
    {"4325", 0, 0, false, false, "N6,yymmd0 N4,hhmi"},
    {"4326", 0, 0, false, false, "N6,yymmdd"},
    {"433", '0', '3', false, false, "N6 [X1],hyphen"},  // temperatures, maximum and minimum
    {"7001", 0, 0, false, false, "N13"},
    {"7002", 0, 0, false, false, "X..30"},  // meat cut
    {"7003", 0, 0, false, false, "N6,yymmdd N4,hhmi"},
    {"7004", 0, 0, false, false, "N..4"},
    {"7005", 0, 0, false, false, "X..12"},
    {"7006", 0, 0, false, false, "N6,yymmdd"},
    {"7007", 0, 0, false, false, "N6,yymmdd [N6],yymmdd"},
    {"7008", 0, 0, false, false, "X..3"},
    {"7009", 0, 0, false, false, "X..10"},
    {"7010", 0, 0, false, false, "X..2"},
    {"7011", 0, 0, false, false, "N6,yymmdd [N4],hhmi"},
    {"7020", 0, 0, false, false, "X..20"},
    {"7021", 0, 0, false, false, "X..20"},
    {"7022", 0, 0, false, false, "X..20"},
    {"7023", 0, 0, false, false, "X..30"},
    {"703", '0', '9', false, false, "N3 X..27"},  // processors' approval numbers
    {"7040", 0, 0, false, false, "N1 X1 X1 X1"},
    {"7041", 0, 0, false, false, "X..4"},
    {"71", '0', '6', false, false, "X..20"},  // national healthcare reimbursement numbers
    {"723", '0', '9', false, false, "X2 X..28"},
    {"7240", 0, 0, false, false, "X..20"},
    {"7241", 0, 0, false, false, "N2"},
    {"7242", 0, 0, false, false, "X..25"},
    {"7250", 0, 0, false, false, "N8,yyyymmdd"},
    {"7251", 0, 0, false, false, "N8,yyyymmdd N4,hhmi"},
    {"7252", 0, 0, false, false, "N1"},
    {"7253", 0, 0, false, false, "X..40,pcenc"},
    {"7254", 0, 0, false, false, "X..40,pcenc"},
    {"7255", 0, 0, false, false, "X..10"},
    {"7256", 0, 0, false, false, "X..90,pcenc"},
    {"7257", 0, 0, false, false, "X..70,pcenc"},
    {"7258", 0, 0, false, false, "X3"},
    {"7259", 0, 0, false, false, "X..40,pcenc"},
    {"8001", 0, 0, false, false, "N4,nonzero N5,nonzero N3,nonzero N1,winding N1"},
    {"8002", 0, 0, false, false, "X..20"},
    {"8003", 0, 0, false, false, "N1,zero N13,csum [X..16]"},
    {"8004", 0, 0, false, false, "X..30"},
    {"8005", 0, 0, false, false, "N6"},
    {"8006", 0, 0, false, false, "N14,csum N4,pieceoftotal"},
    {"8007", 0, 0, false, false, "X..34"},
    {"8008", 0, 0, false, false, "N6,yymmdd N2,hh [N2],mi [N2],ss"},
    {"8009", 0, 0, false, false, "X..50"},
    {"8010", 0, 0, false, false, "Y..30"},
    {"8011", 0, 0, false, false, "N..12,nozeroprefix"},
    {"8012", 0, 0, false, false, "X..20"},
    {"8013", 0, 0, false, false, "X..25"},
    {"8014", 0, 0, false, false, "X..25"},
    {"8017", 0, 0, false, false, "N18,csum"},
    {"8018", 0, 0, false, false, "N18,csum"},
    {"8019", 0, 0, false, false, "N..10"},
    {"8020", 0, 0, false, false, "X..25"},
    {"8026", 0, 0, false, false, "N14,csum N4,pieceoftotal"},
    {"8030", 0, 0, false, false, "Z..90"},
    {"8110", 0, 0, false, false, "X..70"},
    {"8111", 0, 0, false, false, "N4"},
    {"8112", 0, 0, false, false, "X..70"},
    {"8200", 0, 0, false, false, "X..70"},
    {"90", 0, 0, false, false, "X..30"},
    {"9", '1', '9', false, false, "X..90"},  // internal to the companies that agree on them
};

// The checks GS1 makes of a component's content beyond its characters.
enum class Regra {
    DigitoVerificador,  // csum: the last digit is the mod-10 check digit
    DataDiaZero,        // yymmd0: a date; day 00 is the month's last day
    Data,               // yymmdd
    DataAnoCompleto,    // yyyymmdd
    HoraMinuto,         // hhmi
    Hora,               // hh
    Minuto,             // mi
    Segundo,            // ss
    Zero,
    NaoZero,
    SimNao,  // yesno: 0 or 1
    Hifen,
    ParteDoTotal,  // pieceoftotal: NNMM, piece NN of MM
    Enrolamento,   // winding: 0, 1 or 9
    PorCento,      // pcenc: "%" only before two hexadecimal digits
    SemZeroAEsquerda,
    Latitude,
    Longitude,
};

struct Componente {
    char conjunto = 'N';  // N, X, Y, Z
    int minimo = 1, maximo = 1;
    bool opcional = false;
    QList<Regra> regras;
};

struct DefinicaoAi {
    bool predefinido = false;
    bool decimais = false;
    QList<Componente> componentes;
    int minimo = 0, maximo = 0;  // lengths of the whole data
};

QList<Componente> componentesDe(const char* formato) {
    static const QHash<QString, Regra> regras{
        {QStringLiteral("csum"), Regra::DigitoVerificador},
        {QStringLiteral("yymmd0"), Regra::DataDiaZero},
        {QStringLiteral("yymmdd"), Regra::Data},
        {QStringLiteral("yyyymmdd"), Regra::DataAnoCompleto},
        {QStringLiteral("hhmi"), Regra::HoraMinuto},
        {QStringLiteral("hh"), Regra::Hora},
        {QStringLiteral("mi"), Regra::Minuto},
        {QStringLiteral("ss"), Regra::Segundo},
        {QStringLiteral("zero"), Regra::Zero},
        {QStringLiteral("nonzero"), Regra::NaoZero},
        {QStringLiteral("yesno"), Regra::SimNao},
        {QStringLiteral("hyphen"), Regra::Hifen},
        {QStringLiteral("pieceoftotal"), Regra::ParteDoTotal},
        {QStringLiteral("winding"), Regra::Enrolamento},
        {QStringLiteral("pcenc"), Regra::PorCento},
        {QStringLiteral("nozeroprefix"), Regra::SemZeroAEsquerda},
        {QStringLiteral("latitude"), Regra::Latitude},
        {QStringLiteral("longitude"), Regra::Longitude},
    };
    QList<Componente> out;
    const QStringList partes =
        QString::fromLatin1(formato).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString parte : partes) {
        Componente c;
        c.opcional = parte.startsWith(QLatin1Char('['));
        parte.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        QStringList campos = parte.split(QLatin1Char(','));
        const QString tipo = campos.takeFirst();
        c.conjunto = tipo.at(0).toLatin1();
        if (tipo.mid(1).startsWith(QLatin1String(".."))) {
            c.minimo = 1;
            c.maximo = tipo.mid(3).toInt();
        } else {
            c.minimo = c.maximo = tipo.mid(1).toInt();
        }
        for (const QString& r : std::as_const(campos)) {
            Q_ASSERT(regras.contains(r));
            if (regras.contains(r)) c.regras << regras.value(r);
        }
        out << c;
    }
    return out;
}

const QHash<QString, DefinicaoAi>& tabelaGs1();

// The definition of an identifier of the table; null when GS1 does not define it.
const DefinicaoAi* definicao(const QString& ai) {
    const auto it = tabelaGs1().constFind(ai);
    return it == tabelaGs1().constEnd() ? nullptr : &*it;
}

const QHash<QString, DefinicaoAi>& tabelaGs1() {
    static const QHash<QString, DefinicaoAi> tabela = [] {
        QHash<QString, DefinicaoAi> t;
        for (const TabelaAi& e : kTabela) {
            DefinicaoAi d;
            d.predefinido = e.predefinido;
            d.decimais = e.decimais;
            d.componentes = componentesDe(e.formato);
            for (const Componente& c : std::as_const(d.componentes)) {
                if (!c.opcional) d.minimo += c.minimo;
                d.maximo += c.maximo;
            }
            const QString ai = QString::fromLatin1(e.ai);
            if (e.de == 0) {
                t.insert(ai, d);
            } else {
                for (char u = e.de; u <= e.ate; ++u) t.insert(ai + QLatin1Char(u), d);
            }
        }
        return t;
    }();
    return tabela;
}

// How many digits GS1 gives an identifier that starts with these two (2 to 4), whether it is
// assigned or not.
int digitosDoIdentificador(int dois) {
    switch (dois) {
        case 23:
        case 24:
        case 25:
        case 40:
        case 41:
        case 42:
        case 71:
            return 3;
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
        case 39:
        case 43:
        case 70:
        case 72:
        case 80:
        case 81:
        case 82:
            return 4;
        default:
            return 2;
    }
}

// The identifier at the start of `s` when GS1 defines it; empty otherwise, with `nome` the digits
// that stand where an identifier should (for the message).
QString identificadorNoInicio(QStringView s, QString* nome = nullptr) {
    qsizetype digitos = 0;
    while (digitos < s.size() && digitos < 4 && s.at(digitos).isDigit() && s.at(digitos).unicode() < 128)
        ++digitos;
    if (digitos >= 2) {
        const int n = digitosDoIdentificador(numero(s.left(2)));
        const QString ai = s.left(std::min<qsizetype>(n, digitos)).toString();
        if (ai.size() == n && definicao(ai)) return ai;
        if (nome) *nome = ai;
    } else if (nome) {
        *nome = s.left(4).toString();
    }
    return {};
}

QString nomeAi(const QString& ai) {
    return QLatin1Char('(') + ai + QLatin1Char(')');
}

bool noConjunto(QChar c, char conjunto) {
    const ushort u = c.unicode();
    const bool digito = u >= '0' && u <= '9';
    const bool maiuscula = u >= 'A' && u <= 'Z';
    switch (conjunto) {
        case 'N':
            return digito;
        case 'Y':  // GS1's 39 characters
            return digito || maiuscula || u == '#' || u == '-' || u == '/';
        case 'Z':  // base64url
            return digito || maiuscula || (u >= 'a' && u <= 'z') || u == '-' || u == '_' || u == '=';
        default:  // X: GS1's 82 characters
            return digito || maiuscula || (u >= 'a' && u <= 'z') ||
                   QStringView(u"!\"%&'()*+,-./:;<=>?_").contains(c);
    }
}

// The year of a two-digit year as GS1 places it: at most 49 years before this year, 50 after.
int anoGs1(int aa, const QDate& hoje) {
    const int atual = hoje.isValid() ? hoje.year() : QDate::currentDate().year();
    const int seculo = atual - atual % 100;
    const int diferenca = aa - atual % 100;
    if (diferenca >= 51) return seculo - 100 + aa;
    if (diferenca <= -50) return seculo + 100 + aa;
    return seculo + aa;
}

// The date of six digits YYMMDD (`diaZero`: day 00 is the month's last day); invalid when it does
// not exist.
QDate dataGs1(QStringView aammdd, bool diaZero, const QDate& hoje) {
    const int ano = anoGs1(numero(aammdd.left(2)), hoje);
    const int mes = numero(aammdd.mid(2, 2));
    const int dia = numero(aammdd.mid(4, 2));
    if (mes < 1 || mes > 12) return {};
    if (dia == 0) return diaZero ? QDate(ano, mes, 1).addMonths(1).addDays(-1) : QDate();
    return QDate::isValid(ano, mes, dia) ? QDate(ano, mes, dia) : QDate();
}

bool horaMinutoValidos(QStringView hhmm) {
    return numero(hhmm.left(2)) <= 23 && numero(hhmm.mid(2, 2)) <= 59;
}

// Takes one element string (identifier and data) into the code read; false with `erro` when its
// data is not what GS1 defines for the identifier.
class LeitorGs1 {
public:
    LeitorGs1(TCodigoLido& c, const QDate& hoje) : c_(c), hoje_(hoje) {}

    QString erro;

    bool elemento(const QString& ai, const QString& dado) {
        const QString nome = nomeAi(ai);
        if (vistos_.contains(ai)) {
            erro = QStringLiteral("O código GS1 traz o identificador %1 mais de uma vez.").arg(nome);
            return false;
        }
        vistos_.insert(ai);
        if (!dadoConfere(ai, dado)) return false;
        c_.elementos.append({ai, dado});
        const int dois = numero(QStringView(ai).left(2));
        if (ai.size() == 2 && dois >= 1 && dois <= 3) {
            if (!c_.gtin.isEmpty()) {
                erro = QStringLiteral("O código GS1 traz dois GTINs, %1 e %2.").arg(nomeAi(aiGtin_), nome);
                return false;
            }
            aiGtin_ = ai;
            c_.gtin = dado;
        } else if (ai == QLatin1String("10")) {
            c_.lote = dado;
        } else if (ai == QLatin1String("21")) {
            c_.serie = dado;
        } else if (ai == QLatin1String("11")) {
            c_.fabricacao = dataGs1(dado, true, hoje_);
        } else if (ai == QLatin1String("17")) {
            c_.validade = dataGs1(dado, true, hoje_);
        } else if (ai == QLatin1String("30") || ai == QLatin1String("37")) {
            if (c_.contagem) {
                erro = QStringLiteral("O código GS1 traz duas contagens, (30) e (37).");
                return false;
            }
            c_.contagem = dado.toLongLong() * TCodigoLido::kEscala;
        } else if (ai.startsWith(QLatin1String("310")) || ai.startsWith(QLatin1String("320"))) {
            return peso(ai, dado);
        }
        return true;
    }

private:
    bool dadoConfere(const QString& ai, const QString& dado) {
        const DefinicaoAi& d = *definicao(ai);
        const QString nome = nomeAi(ai);
        if (d.minimo == d.maximo && dado.size() != d.maximo) {
            erro = QStringLiteral("No código GS1 o identificador %1 deve ter %2 caracteres e tem %3.")
                       .arg(nome)
                       .arg(d.maximo)
                       .arg(dado.size());
            return false;
        }
        if (dado.isEmpty()) {
            erro = QStringLiteral("No código GS1 o identificador %1 está vazio.").arg(nome);
            return false;
        }
        if (dado.size() > d.maximo) {
            erro = QStringLiteral("No código GS1 o identificador %1 tem %2 caracteres; o máximo é %3.")
                       .arg(nome)
                       .arg(dado.size())
                       .arg(d.maximo);
            return false;
        }
        if (dado.size() < d.minimo) {
            erro = QStringLiteral("No código GS1 o identificador %1 tem %2 caracteres; o mínimo é %3.")
                       .arg(nome)
                       .arg(dado.size())
                       .arg(d.minimo);
            return false;
        }
        qsizetype pos = 0;
        for (const Componente& comp : d.componentes) {
            if (pos == dado.size() && comp.opcional) break;
            const qsizetype n =
                comp.minimo == comp.maximo ? comp.maximo : std::min<qsizetype>(comp.maximo, dado.size() - pos);
            if (pos + n > dado.size()) {
                erro = QStringLiteral("No código GS1 o identificador %1 tem %2 caracteres, que não formam os "
                                      "campos do seu dado.")
                           .arg(nome)
                           .arg(dado.size());
                return false;
            }
            const QStringView parte = QStringView(dado).mid(pos, n);
            for (QChar ch : parte) {
                if (noConjunto(ch, comp.conjunto)) continue;
                erro = comp.conjunto == 'N'
                           ? QStringLiteral("No código GS1 o identificador %1 deve ter só dígitos: '%2'.")
                                 .arg(nome, TrechoLegivel(dado))
                           : QStringLiteral("No código GS1 o identificador %1 tem o caractere '%2', que o GS1 "
                                            "não permite.")
                                 .arg(nome, ch);
                return false;
            }
            for (Regra r : comp.regras)
                if (!regraConfere(r, parte, nome)) return false;
            pos += n;
        }
        if (pos != dado.size()) {
            erro = QStringLiteral("No código GS1 o identificador %1 tem %2 caracteres, que não formam os "
                                  "campos do seu dado.")
                       .arg(nome)
                       .arg(dado.size());
            return false;
        }
        return true;
    }

    bool regraConfere(Regra r, QStringView parte, const QString& nome) {
        const auto naoPermite = [&] {
            erro = QStringLiteral("No código GS1 o identificador %1 tem o valor '%2', que o GS1 não permite.")
                       .arg(nome, TrechoLegivel(parte.toString()));
            return false;
        };
        switch (r) {
            case Regra::DigitoVerificador:
                if (DigitoVerificadorGtinConfere(parte.toString())) return true;
                erro = erroDigitoVerificador(parte.toString());
                return false;
            case Regra::DataDiaZero:
            case Regra::Data:
            case Regra::DataAnoCompleto: {
                const QDate data =
                    r == Regra::DataAnoCompleto
                        ? (QDate::isValid(numero(parte.left(4)), numero(parte.mid(4, 2)), numero(parte.mid(6, 2)))
                               ? QDate(numero(parte.left(4)), numero(parte.mid(4, 2)), numero(parte.mid(6, 2)))
                               : QDate())
                        : dataGs1(parte, r == Regra::DataDiaZero, hoje_);
                if (data.isValid()) return true;
                erro = QStringLiteral("No código GS1 o identificador %1 tem a data '%2', que não existe (%3).")
                           .arg(nome, parte.toString(),
                                r == Regra::DataAnoCompleto ? QStringLiteral("AAAAMMDD")
                                : r == Regra::DataDiaZero   ? QStringLiteral("AAMMDD; dia 00: o fim do mês")
                                                            : QStringLiteral("AAMMDD"));
                return false;
            }
            case Regra::HoraMinuto:
            case Regra::Hora:
            case Regra::Minuto:
            case Regra::Segundo: {
                const bool ok = r == Regra::HoraMinuto ? horaMinutoValidos(parte)
                                : r == Regra::Hora     ? numero(parte) <= 23
                                                       : numero(parte) <= 59;
                if (ok) return true;
                erro = QStringLiteral("No código GS1 o identificador %1 tem a hora '%2', que não existe.")
                           .arg(nome, parte.toString());
                return false;
            }
            case Regra::Zero:
                return parte == u"0" || naoPermite();
            case Regra::NaoZero:
                return numero(parte) != 0 || naoPermite();
            case Regra::SimNao:
                return parte == u"0" || parte == u"1" || naoPermite();
            case Regra::Hifen:
                return parte == u"-" || naoPermite();
            case Regra::ParteDoTotal: {
                const int peca = numero(parte.left(2)), total = numero(parte.mid(2, 2));
                return (peca >= 1 && total >= 1 && peca <= total) || naoPermite();
            }
            case Regra::Enrolamento:
                return parte == u"0" || parte == u"1" || parte == u"9" || naoPermite();
            case Regra::PorCento:
                for (qsizetype i = 0; i < parte.size(); ++i) {
                    if (parte.at(i) != QLatin1Char('%')) continue;
                    const auto hexa = [&](qsizetype j) {
                        return j < parte.size() && QStringView(u"0123456789ABCDEFabcdef").contains(parte.at(j));
                    };
                    if (!hexa(i + 1) || !hexa(i + 2)) return naoPermite();
                }
                return true;
            case Regra::SemZeroAEsquerda:
                return parte.size() == 1 || parte.at(0) != QLatin1Char('0') || naoPermite();
            case Regra::Latitude:
                return parte.toLongLong() <= 1800000000LL || naoPermite();
            case Regra::Longitude:
                return parte.toLongLong() <= 3600000000LL || naoPermite();
        }
        return true;
    }

    bool peso(const QString& ai, const QString& dado) {
        if (c_.peso) {
            erro = QStringLiteral("O código GS1 traz dois pesos líquidos.");
            return false;
        }
        const int decimais = ai.at(3).digitValue();
        qint64 valor = dado.toLongLong();
        if (decimais <= 4) {
            for (int i = decimais; i < 4; ++i) valor *= 10;
        } else {
            qint64 divisor = 1;
            for (int i = 4; i < decimais; ++i) divisor *= 10;
            if (valor % divisor != 0) {
                erro = QStringLiteral(
                           "O peso do código GS1 %1 tem %2 casas decimais; a quantidade conferida aceita até 4.")
                           .arg(nomeAi(ai))
                           .arg(decimais);
                return false;
            }
            valor /= divisor;
        }
        c_.peso = valor;
        c_.unidadePeso = ai.startsWith(QLatin1String("310")) ? QStringLiteral("KG") : QStringLiteral("LB");
        return true;
    }

    TCodigoLido& c_;
    QDate hoje_;
    QSet<QString> vistos_;
    QString aiGtin_;
};

QString erroIdentificador(QStringView s) {
    QString nome;
    identificadorNoInicio(s, &nome);
    if (nome.size() < 2 || !soDigitos(nome))
        return QStringLiteral("O código GS1 não traz um identificador de aplicação em '%1'.")
            .arg(TrechoLegivel(s.left(8).toString()));
    return QStringLiteral("O código GS1 tem o identificador de aplicação %1, que não existe.").arg(nomeAi(nome));
}

// Element strings as the scanner sends them: identifier and data, the data of predefined length
// taken by its length, the other running to a GS (FNC1) or to the end. A GS between elements is a
// separator (also where none is needed).
bool leElementosGs(LeitorGs1& leitor, const QString& s) {
    qsizetype i = 0;
    while (i < s.size()) {
        if (s.at(i) == kGs) {
            ++i;
            continue;
        }
        const QString ai = identificadorNoInicio(QStringView(s).mid(i));
        if (ai.isEmpty()) {
            leitor.erro = erroIdentificador(QStringView(s).mid(i));
            return false;
        }
        i += ai.size();
        const DefinicaoAi& d = *definicao(ai);
        qsizetype fim = s.indexOf(kGs, i);
        if (fim < 0) fim = s.size();
        if (d.predefinido) fim = std::min(fim, i + d.maximo);
        const QString dado = s.mid(i, fim - i);
        i = fim;
        if (!leitor.elemento(ai, dado)) return false;
    }
    return true;
}

// Where the next "(identifier)" of a printed code starts, from `de`: "(" with two to four digits and
// ")"; -1 when none follows. Other brackets are data (GS1 allows them in a lot).
qsizetype proximoIdentificadorImpresso(const QString& s, qsizetype de) {
    static const QRegularExpression marca(QStringLiteral("\\(([0-9]{2,4})\\)"));
    const QRegularExpressionMatch m = marca.match(s, de);
    return m.hasMatch() ? m.capturedStart() : -1;
}

// Element strings as printed under the bars: "(01)07891234567895(10)LOTE". A GS that a scanner sends
// after an element is a separator, not data.
bool leElementosImpressos(LeitorGs1& leitor, const QString& s, const QString& texto) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == kGs) ++i;
    if (proximoIdentificadorImpresso(s, i) != i) {
        leitor.erro = QStringLiteral("O código '%1' não está no formato (identificador)dado do GS1.")
                          .arg(TrechoLegivel(texto));
        return false;
    }
    while (i < s.size()) {
        const qsizetype fecha = s.indexOf(QLatin1Char(')'), i);
        const QString ai = s.mid(i + 1, fecha - i - 1);
        if (!definicao(ai)) {
            leitor.erro = QStringLiteral("O código GS1 tem o identificador de aplicação %1, que não existe.")
                              .arg(nomeAi(ai));
            return false;
        }
        const qsizetype proximo = proximoIdentificadorImpresso(s, fecha + 1);
        qsizetype fim = proximo < 0 ? s.size() : proximo;
        qsizetype seguinte = fim;
        while (fim > fecha + 1 && s.at(fim - 1) == kGs) --fim;
        if (!leitor.elemento(ai, s.mid(fecha + 1, fim - fecha - 1))) return false;
        i = seguinte;
    }
    return true;
}

bool comecaImpresso(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == kGs) ++i;
    return i < s.size() && s.at(i) == QLatin1Char('(');
}

// `elementos` read as GS1 element strings (printed with brackets or as sent); Invalido with the
// reason when they are not well formed.
TCodigoLido gs1(const QString& texto, const QString& elementos, const QDate& hoje) {
    bool vazio = true;
    for (QChar ch : elementos) vazio = vazio && ch == kGs;
    if (vazio) return invalido(texto, QStringLiteral("O código GS1 lido está vazio."));
    TCodigoLido c;
    c.tipo = Tipo::Gs1;
    c.texto = texto;
    LeitorGs1 leitor(c, hoje);
    const bool ok = comecaImpresso(elementos) ? leElementosImpressos(leitor, elementos, texto)
                                              : leElementosGs(leitor, elementos);
    if (!ok) return invalido(texto, leitor.erro);
    return c;
}

// A quantity written with digits and at most one decimal point or comma, up to four decimals.
std::optional<qint64> quantidadeEscrita(const QString& s) {
    const qsizetype ponto = s.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    const QString inteiro = ponto < 0 ? s : s.left(ponto);
    const QString decimais = ponto < 0 ? QString() : s.mid(ponto + 1);
    if (!soDigitos(inteiro) || (ponto >= 0 && !soDigitos(decimais)) || decimais.size() > 4 ||
        inteiro.size() > 11)
        return std::nullopt;
    return inteiro.toLongLong() * TCodigoLido::kEscala +
           (decimais.isEmpty() ? 0
                               : (decimais + QString(4 - decimais.size(), QLatin1Char('0'))).toLongLong());
}

// "(2)<material>(Q)<quantity>" with "(C)<box number>" after it when the label prints the box number;
// `s` is the label's text without the scanner's prefix.
TCodigoLido caixa(const QString& texto, const QString& s) {
    const auto formato = [&] {
        return invalido(texto, QStringLiteral("A etiqueta de caixa '%1' não está no formato "
                                              "(2)material(Q)quantidade(C)caixa.")
                                   .arg(TrechoLegivel(texto)));
    };
    const qsizetype q = s.indexOf(QLatin1String("(Q)"));
    if (q < 0) return formato();
    const qsizetype cx = s.indexOf(QLatin1String("(C)"), q);
    TCodigoLido c;
    c.tipo = Tipo::Caixa;
    c.texto = texto;
    c.material = s.mid(3, q - 3);
    const QString quantidade = s.mid(q + 3, cx < 0 ? -1 : cx - q - 3);
    if (cx >= 0) c.numeroCaixa = s.mid(cx + 3);
    if (!soDigitos(c.material) || (cx >= 0 && c.numeroCaixa.trimmed().isEmpty()) ||
        c.numeroCaixa.contains(QLatin1Char('(')))
        return formato();
    const std::optional<qint64> valor = quantidadeEscrita(quantidade);
    if (!valor) return formato();
    if (*valor <= 0)
        return invalido(texto, QStringLiteral("A etiqueta de caixa '%1' tem quantidade zero.")
                                   .arg(TrechoLegivel(texto)));
    c.quantidade = *valor;
    return c;
}

// The symbology identifier a scanner sends before the code when set to (AIM: "]", the symbology's
// letter, a modifier): "]C1" GS1-128, "]C0" Code 128, "]Q1" QR, "]E0" EAN-13, ...
bool temPrefixoSimbologia(const QString& s) {
    if (s.size() < 3 || s.at(0) != QLatin1Char(']')) return false;
    const ushort letra = s.at(1).unicode(), modificador = s.at(2).unicode();
    const bool eLetra = (letra >= 'A' && letra <= 'Z') || (letra >= 'a' && letra <= 'z');
    const bool eModificador = (modificador >= '0' && modificador <= '9') ||
                              (modificador >= 'A' && modificador <= 'Z');
    return eLetra && eModificador;
}

const QString kDesconhecido = QStringLiteral(
    "'%1' não é um código de barras conhecido: nem EAN/GTIN, nem GS1-128, nem etiqueta de caixa.");

}  // namespace

int DigitoVerificadorGtin(const QString& semDigito) {
    int soma = 0;
    // from the right: weights 3, 1, 3, 1, ...
    for (qsizetype i = 0; i < semDigito.size(); ++i) {
        const int d = semDigito.at(semDigito.size() - 1 - i).digitValue();
        soma += d * (i % 2 == 0 ? 3 : 1);
    }
    return (10 - soma % 10) % 10;
}

bool DigitoVerificadorGtinConfere(const QString& digitos) {
    if (!soDigitos(digitos) || digitos.size() < 8) return false;
    return digitos.back().digitValue() == DigitoVerificadorGtin(digitos.left(digitos.size() - 1));
}

TCodigoLido InterpretaCodigoLido(const QString& lido, const QDate& hoje) {
    QString s = lido;
    s.replace(kGsVisivel, kGs);
    // Blanks and line ends around the code are the keyboard's, not the code's.
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == QLatin1Char('\r'))) s.chop(1);
    while (!s.isEmpty() && s.front().isSpace()) s.remove(0, 1);
    QString texto = s;
    texto.replace(kGs, kGsVisivel);
    if (s.isEmpty()) return {};
    for (QChar ch : s)
        if (ch != kGs && !ch.isPrint())
            return invalido(texto, QStringLiteral("O código lido tem caracteres de controle: leia o código "
                                                  "novamente."));

    // The scanner's symbology prefix: a GS1 symbology's code holds element strings and nothing
    // else; after another symbology's prefix the code is read as if it had none.
    if (temPrefixoSimbologia(s)) {
        static const QSet<QString> gs1Aim{QStringLiteral("]C1"), QStringLiteral("]e0"), QStringLiteral("]d2"),
                                          QStringLiteral("]Q3"), QStringLiteral("]J1")};
        const QString resto = s.mid(3);
        if (gs1Aim.contains(s.left(3))) return gs1(texto, resto, hoje);
        s = resto;
    }
    if (s.startsWith(QLatin1String("(2)"))) return caixa(texto, s);
    // A FNC1 sent as GS before the code, or brackets as printed: GS1.
    if (s.startsWith(kGs) || s.startsWith(QLatin1Char('('))) return gs1(texto, s, hoje);
    if (soDigitos(s)) {
        const qsizetype n = s.size();
        if (n == 8 || n == 12 || n == 13 || n == 14) {
            TCodigoLido c;
            c.tipo = Tipo::Gtin;
            c.texto = texto;
            c.gtin = gtin14(s, &c.erro);
            if (c.gtin.isEmpty()) {
                const QString erro = c.erro;
                return invalido(texto, erro);
            }
            return c;
        }
    }
    if (s.contains(kGs)) return gs1(texto, s, hoje);
    // Element strings without any separator, as a scanner at its default settings sends them: GS1
    // when they read as such from an identifier GS1 defines. When they do not, the reason is given
    // for what is plainly meant as GS1 (digits only, longer than a GTIN, or a whole GTIN element
    // first); anything else is no code known here.
    if (!identificadorNoInicio(s).isEmpty()) {
        TCodigoLido c = gs1(texto, s, hoje);
        if (c.tipo == Tipo::Gs1) return c;
        const QString primeiro = identificadorNoInicio(s);
        const bool gtinPrimeiro = primeiro.size() == 2 && numero(primeiro) >= 1 && numero(primeiro) <= 3 &&
                                  s.size() >= 16 && soDigitos(QStringView(s).mid(2, 14));
        if ((soDigitos(s) && s.size() > 14) || gtinPrimeiro) return c;
    }
    return invalido(texto, kDesconhecido.arg(TrechoLegivel(texto)));
}

QString TextoQuantidade(qint64 decimosMilesimos) {
    return platform::FormatSettings::formatFloat(double(decimosMilesimos) / double(TCodigoLido::kEscala));
}

QString TrechoLegivel(const QString& texto) {
    constexpr qsizetype kInteiro = 48, kInicio = 32, kFim = 8;
    if (texto.size() <= kInteiro) return texto;
    return texto.left(kInicio) + QChar(0x2026) + texto.right(kFim) +
           QStringLiteral(" (%1 caracteres)").arg(QLocale().toString(texto.size()));
}
