#include "label_engine/etiqueta_zpl.h"

#include <QtDebug>
#include <algorithm>

#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "platform/db/dataset.h"
#include "platform/db/number_format.h"
#include "platform/print/port_writer.h"
#include "platform/print/print_error.h"
#include "platform/print/spooler.h"
#include "platform/print/text_job.h"

using namespace platform;

int TParametrosEtiquetaList::Add(TParametrosEtiqueta* entrada) {
    entradas_.emplace_back(entrada);
    return Count() - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const Value& valor, FieldType tipo) {
    return Add(new TParametrosEtiqueta{nome, valor, tipo});
}

TParametrosEtiqueta* TParametrosEtiquetaList::Get(int indice) const {
    if (indice < 0 || indice >= Count())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(indice));
    return entradas_.at(static_cast<size_t>(indice)).get();
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) const {
    const QString procurado = QLocale().toUpper(nome);
    for (const auto& e : entradas_)
        if (QLocale().toUpper(e->nome) == procurado) return e.get();
    return nullptr;
}

QString TextoChaveLayout(double chave) {
    return formatGeneral(chave, FormatSettings::decimalSeparator());
}

namespace {

struct Modelo {
    const char* coluna;
    const char* nome;
    int dpi;
};

// Resolution codes and the template column each selects.
const Modelo* modeloDaResolucao(const QString& codigo) {
    static const Modelo modelos[] = {{"LAYOUT_ETIQUETA", "203 dpi", 203},
                                     {"LAYOUT_ETIQUETA_300dpi", "300 dpi", 300},
                                     {"LAYOUT_ETIQUETA_600dpi", "600 dpi", 600}};
    if (codigo == QLatin1String("1")) return &modelos[0];
    if (codigo == QLatin1String("2")) return &modelos[1];
    if (codigo == QLatin1String("3")) return &modelos[2];
    return nullptr;
}

}  // namespace

bool TParametrosEtiquetaList::ImprimirLayout(const QString& porta, const QString& sqlFixa,
                                             const QString& resolucao, double layout) {
    return ImprimirLayout(porta, sqlFixa, LerModeloLayout(resolucao, layout), layout);
}

bool TParametrosEtiquetaList::ImprimirLayout(const QString& porta, const QString& sqlFixa,
                                             const TModeloLayout& modelo, double layout) {
    percorrerLayout(sqlFixa, modelo, layout, [&](const QString& texto) {
        if (enviar)
            enviar(texto, porta);
        else
            EnviarParaImpressora(texto, porta);
        // The label is on the printer: a use that could not be recorded must not make it count as
        // not printed (its box would lose its records). Were the connection lost, the run meets it
        // at its next statement.
        try {
            MarcaUsoLayoutExp(kDataBase, layout);
        } catch (const Error& e) {
            qWarning().noquote() << "the use of label layout" << TextoChaveLayout(layout)
                                 << "was not recorded:" << e.technicalText();
        }
        return true;
    });
    return true;
}

QString TParametrosEtiquetaList::VisualizarLayout(const QString& sqlFixa, const QString& resolucao,
                                                  double layout, int* dpi) {
    const TModeloLayout modelo = LerModeloLayout(resolucao, layout);
    if (dpi && modelo.dpi != 0) *dpi = modelo.dpi;
    QString primeira;
    percorrerLayout(sqlFixa, modelo, layout, [&primeira](const QString& texto) {
        primeira = texto;
        return false;
    });
    return primeira;
}

TModeloLayout LerModeloLayout(const QString& resolucao, double layout) {
    const QString chave = TextoChaveLayout(layout);
    QString codigo = resolucao;
    if (codigo.isEmpty()) {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("label_engine/resolucao_impressora"));
        q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(EmpresaAtual().toInt());
        q.paramByName(QStringLiteral("estacao")).setAsString(NomeEstacao());
        q.open();
        codigo = q.isEmpty() ? QStringLiteral("1")
                             : q.fieldByName(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA")).asString();
    }

    TModeloLayout lido;
    Query q(kDataBase);
    q.loadSql(QStringLiteral("label_engine/layout_modelo"));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(layout);
    q.open();
    if (q.isEmpty())
        throw Error(QStringLiteral("Layout Etiqueta (") + chave +
                    QStringLiteral(") não localizado. Por favor verifique."));
    lido.sqlLayout = q.fieldByName(QStringLiteral("SQL")).asString();
    if (lido.sqlLayout.trimmed().isEmpty())
        throw Error(QStringLiteral("O campo Comando SQL do Layout Etiqueta (") + chave +
                    QStringLiteral(") está vazio. Por favor verifique."));
    if (const Modelo* m = modeloDaResolucao(codigo)) {
        lido.dpi = m->dpi;
        lido.modelo = q.fieldByName(QString::fromLatin1(m->coluna)).asString();
        if (lido.modelo.trimmed().isEmpty())
            throw Error(QStringLiteral("O campo Código ZPL ") + QString::fromLatin1(m->nome) +
                        QStringLiteral(" do Layout Etiqueta (") + chave +
                        QStringLiteral(") está vazio. Por favor verifique."));
    }
    return lido;
}

void TParametrosEtiquetaList::percorrerLayout(const QString& sqlFixa, const TModeloLayout& lido,
                                              double layout,
                                              const std::function<bool(const QString&)>& porLinha) {
    const QString chave = TextoChaveLayout(layout);
    const QString& sqlLayout = lido.sqlLayout;
    const QString& modelo = lido.modelo;
    Query dados(kDataBase);
    dados.setSqlText(sqlFixa.isEmpty() ? sqlLayout : sqlFixa);
    for (int i = 0; i < dados.paramCount(); ++i) {
        if (!GetParam(dados.params()[i].name()))
            throw Error(QStringLiteral("Parâmetro (") + dados.params()[i].name() +
                        QStringLiteral(") informado no SQL do Layout de Etiqueta (") + chave +
                        QStringLiteral(") não previsto na Rotina de Impressão"));
    }
    for (int i = 0; i < dados.paramCount(); ++i) {
        Param& p = dados.params()[i];
        const TParametrosEtiqueta* e = GetParam(p.name());
        try {
            p.setDataType(e->tipoDados);
            p.setValue(e->valor.isEmpty() ? Value::null() : e->valor);
        } catch (const Error&) {
            throw Error(QStringLiteral("Atenção Problemas no parâmetro ") + p.name() +
                        QStringLiteral(" com valor ") + e->valor.toString() +
                        QStringLiteral(" e tipo de dados ") +
                        QString::number(static_cast<int>(e->tipoDados)));
        }
    }
    dados.prepare();  // the same statement for every label of a run
    dados.open();
    for (dados.first(); !dados.eof(); dados.next()) {
        QList<std::pair<QString, QString>> colunas;
        colunas.reserve(dados.fieldCount());
        for (int c = 0; c < dados.fieldCount(); ++c) {
            const Field& campo = dados.fieldAt(c);
            colunas.append({campo.fieldName(), campo.asString()});
        }
        if (!porLinha(PreencherModelo(modelo, colunas))) return;
    }
}

namespace {

// Where a value goes in a template while it is filled: a noncharacter followed by the value's index
// in the private use area. Neither occurs in a template.
constexpr char16_t kMarcaValor = 0xFDD0;
constexpr char16_t kPrimeiroIndice = 0xE000;

QString marcaValor(qsizetype indice) {
    return QString(QChar(kMarcaValor)) + QChar(char16_t(kPrimeiroIndice + indice));
}

// `c` as a hexadecimal escape of field data: the indicator and the two digits of each of its bytes.
QString escapeHexadecimal(QChar c, QChar indicador) {
    QString saida;
    for (const char byte : QString(c).toUtf8())
        saida += indicador + QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    return saida;
}

bool ehControle(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Writes the values into the template read as the printer reads it: command prefixes (caret and
// tilde, as ^CC/~CC and ^CT/~CT set them), field data (^FD, ^FV up to the next command), comments
// (^FX), hexadecimal field data (^FH with its indicator). A value in field data is printed as text:
// whatever in it would start a command, the indicator and control characters are written as
// hexadecimal escapes, the field getting its ^FH (with "_") when it had none. A value among the
// parameters of a command or in a comment is no text of the label: what would start a command or
// break a line is left out of it.
QString escreverValores(const QString& modelo, const QStringList& valores) {
    QString saida;
    saida.reserve(modelo.size() + 64);
    QChar circunflexo(QLatin1Char('^')), til(QLatin1Char('~'));
    enum class Lugar { Comando, Dados, Comentario } lugar = Lugar::Comando;
    bool temFH = false;       // the current field reads hexadecimal escapes
    bool fhNosso = false;     // ... because a value made it so: the template's own indicators are text
    QChar indicador(QLatin1Char('_'));
    qsizetype comandoDados = -1;  // where the current field's ^FD/^FV starts in the output
    qsizetype inicioDados = -1;   // where its data starts
    const qsizetype n = modelo.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = modelo.at(i);
        if (c.unicode() == kMarcaValor && i + 1 < n) {
            const QString& valor = valores.value(modelo.at(++i).unicode() - kPrimeiroIndice);
            if (lugar == Lugar::Dados) {
                const bool escapar = std::any_of(valor.begin(), valor.end(), [&](QChar v) {
                    return v == circunflexo || v == til || ehControle(v) || (temFH && v == indicador);
                });
                if (!escapar) {
                    saida += valor;
                    continue;
                }
                if (!temFH) {
                    QString dados = saida.mid(inicioDados);
                    dados.replace(QLatin1Char('_'), escapeHexadecimal(QLatin1Char('_'), QLatin1Char('_')));
                    saida.truncate(inicioDados);
                    saida += dados;
                    saida.insert(comandoDados, circunflexo + QStringLiteral("FH_"));
                    inicioDados += 4;
                    temFH = fhNosso = true;
                    indicador = QLatin1Char('_');
                }
                for (const QChar v : valor)
                    saida += v == circunflexo || v == til || v == indicador || ehControle(v)
                                 ? escapeHexadecimal(v, indicador)
                                 : QString(v);
            } else {
                for (const QChar v : valor)
                    if (v != circunflexo && v != til && !ehControle(v)) saida += v;
            }
            continue;
        }
        if (c == circunflexo || c == til) {
            lugar = Lugar::Comando;
            const QString codigo = modelo.mid(i + 1, 2).toUpper();
            if ((codigo == QLatin1String("CC") || codigo == QLatin1String("CT")) && i + 3 < n) {
                saida += modelo.mid(i, 4);
                (codigo == QLatin1String("CC") ? circunflexo : til) = modelo.at(i + 3);
                i += 3;
                continue;
            }
            if (c == circunflexo && codigo == QLatin1String("FH")) {
                saida += modelo.mid(i, 3);
                i += 2;
                indicador = QLatin1Char('_');
                if (i + 1 < n && modelo.at(i + 1) != circunflexo && modelo.at(i + 1) != til &&
                    modelo.at(i + 1).unicode() != kMarcaValor) {
                    indicador = modelo.at(++i);
                    saida += indicador;
                }
                temFH = true;
                fhNosso = false;
                continue;
            }
            if (c == circunflexo && (codigo == QLatin1String("FD") || codigo == QLatin1String("FV"))) {
                comandoDados = saida.size();
                saida += modelo.mid(i, 3);
                i += 2;
                inicioDados = saida.size();
                lugar = Lugar::Dados;
                continue;
            }
            if (c == circunflexo && codigo == QLatin1String("FX")) {
                saida += modelo.mid(i, 3);
                i += 2;
                lugar = Lugar::Comentario;
                continue;
            }
            if (c == circunflexo && (codigo == QLatin1String("FS") || codigo == QLatin1String("XZ"))) {
                temFH = fhNosso = false;
                indicador = QLatin1Char('_');
            }
            saida += c;
            continue;
        }
        if (lugar == Lugar::Dados && fhNosso && c == indicador)
            saida += escapeHexadecimal(c, indicador);
        else
            saida += c;
    }
    return saida;
}

}  // namespace

QString PreencherModelo(const QString& modelo, const QList<std::pair<QString, QString>>& colunas) {
    // Each placeholder is found as always (a column's, then its decoded form's), but marked first and
    // filled afterwards, as text of the place it stands in: a value never adds printer commands.
    QString texto = modelo;
    QStringList valores;
    for (const auto& [nome, valor] : colunas) {
        const QString marca = QStringLiteral("<<") + nome + QStringLiteral(">>");
        if (texto.contains(marca, Qt::CaseSensitive)) {
            texto.replace(marca, marcaValor(valores.size()), Qt::CaseInsensitive);
            valores << valor;
        }
        const QString marcaUnicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (texto.contains(marcaUnicode, Qt::CaseSensitive)) {
            texto.replace(marcaUnicode, marcaValor(valores.size()), Qt::CaseInsensitive);
            valores << HexParaTexto(valor.toLatin1());
        }
    }
    return valores.isEmpty() ? texto : escreverValores(texto, valores);
}

void EnviarParaImpressora(const QString& dados, const QString& porta) {
    EnviarParaImpressora(dados, porta, nullptr);
}

void EnviarParaImpressora(const QString& dados, const QString& porta, const print::Target* alvo) {
    if (dados.trimmed().isEmpty()) return;
    try {
        if (porta.toUpper() == QLatin1String("GENERIC")) {
            EnviarSpoolerRaw(QStringLiteral("Generic"), dados);
            return;
        }
        print::Spooler::setServer(LibrarySettings::cupsServer());
        if (porta == QLatin1String("TSPRN")) {
            print::printTextJob(print::Spooler::currentPrinter(), dados);
            return;
        }
        print::PortWriter saida;
        saida.open(alvo ? *alvo : print::resolvePort(porta, LibrarySettings::portMap()));
        saida.write(dados.toUtf8() + QByteArrayLiteral("\r\n"));
        saida.close();
    } catch (const Error& e) {
        const auto* impressao = dynamic_cast<const print::PrintError*>(&e);
        const bool semConexao = impressao && (impressao->stage() == print::Stage::Resolve ||
                                              impressao->stage() == print::Stage::Open ||
                                              impressao->stage() == print::Stage::OpenPrinter);
        TFalhaEnvio falha(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                              QStringLiteral(" da impressora !"),
                          semConexao);
        falha.setContext(e.technicalText());
        throw falha;
    }
}

void EnviarSpoolerRaw(const QString& impressora, const QString& dados) {
    print::Spooler::setServer(LibrarySettings::cupsServer());
    print::Spooler::selectPrinterContaining(impressora);
    print::Spooler::printRaw(print::Spooler::currentPrinter(), dados.toUtf8(),
                             QStringLiteral("Spooler Document Name"));
}
