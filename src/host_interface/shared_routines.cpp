#include "host_interface/shared_routines.h"

#include <QSysInfo>

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

using namespace platform;

QString upperAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return out;
}

TDateTime DataHoraServidor() {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("host_interface/data_hora_servidor"));
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

Value EmpresaAtual() {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("host_interface/empresa_atual"));
    q.open();
    return Value::fromInt(q.fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

QString BuscaNomeEmpresa(double empresa) {
    if (empresa <= 0) return QStringLiteral("<Todas>");
    Query q(kDataBase);
    q.loadSql(QStringLiteral("host_interface/busca_nome_empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.open();
    return upperAscii(q.fieldByName(QStringLiteral("NOME")).asString());
}

QString UsuarioBanco() {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("host_interface/usuario_banco"));
    q.open();
    return q.fieldByName(QStringLiteral("USER")).asString();
}

Value BuscaValor(const QString& tabela, const QString& campo, const QString& chave, const QString& condicao,
                 const Value& valor) {
    Query q(QStringLiteral("data_base"));
    const Dialect& dialect = q.database().dialect();
    q.setSql(dialect.lookupSql(tabela, campo, chave, condicao));
    Param& key = q.paramByName(QStringLiteral("1"));
    key.setValue(Value::fromString(valor.toString()));
    key.setDataType(dialect.lookupKeyType());
    q.open();
    if (q.isEmpty()) return Value::null();
    return q.fieldAt(0).value();
}

double ProximoSequencial(const QString& sequencia) {
    const QString name = sequencia.trimmed();
    try {
        Query q(kDataBase);
        q.setSql(q.database().dialect().nextValueSql(name));
        q.prepare();  // a label run draws a box number per label
        q.open();
        return q.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (...) {
        throw Error(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    }
}

void LimpaClausulaIn(qint32 chave) {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("clausula_in/limpa"));
    q.paramByName(QStringLiteral("Chave")).setAsInteger(chave);
    q.execSQL();
}

void InsereClausulaIn(qint32 chave, const Value& dado) {
    QString statement;
    switch (dado.type()) {
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
        case VarType::Byte:
            statement = QStringLiteral("clausula_in/insere_numero");
            break;
        case VarType::Date:
        case VarType::DateTime:
            statement = QStringLiteral("clausula_in/insere_data");
            break;
        case VarType::String:
        case VarType::WideString:
            statement = QStringLiteral("clausula_in/insere_caracter");
            break;
        default:
            throw Error(QStringLiteral("Tipo de dado inválido!"));
    }
    Query q(kDataBase);
    q.loadSql(statement);
    q.paramByName(QStringLiteral("CHAVE")).setAsInteger(chave);
    q.paramByName(QStringLiteral("DADOS")).setAsString(dado.toString());
    q.execSQL();
}

QString NomeEstacao() {
    const QString client = qEnvironmentVariable("ClientName");
    const QString trimmed = client.trimmed();
    const bool useComputerName = trimmed.isEmpty() || client == QLatin1String("Console") ||
                                 client == QLatin1String("MS Sans Serif") || client.size() < 4 ||
                                 client.contains(QLatin1Char('?')) || client.contains(QChar(0x00FF));
    if (useComputerName) return upperAscii(QSysInfo::machineHostName().left(15));
    return upperAscii(client);
}

void MarcaUsoLayoutExp(const QString& databaseName, double idLayoutExp) {
    Query q(databaseName);
    q.loadSql(QStringLiteral("host_interface/marca_uso_layout_exp"));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayoutExp);
    q.prepare();  // a label run marks its layout once per label
    q.execSQL();
}

QString HexParaTexto(const QByteArray& hex) {
    const int n = hex.size() / 2;
    QByteArray bytes;
    bytes.reserve(n);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (int i = 0; i < n; ++i) {
        const int hi = nibble(hex.at(2 * i));
        const int lo = nibble(hex.at(2 * i + 1));
        if (hi < 0 || lo < 0) break;  // decoding stops at the first pair that is no hexadecimal number
        bytes.append(static_cast<char>((hi << 4) | lo));
    }
    QString out;
    out.reserve(bytes.size() / 2);
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(static_cast<char16_t>(static_cast<quint8>(bytes.at(i)) |
                                               (static_cast<quint8>(bytes.at(i + 1)) << 8))));
    return out;
}
