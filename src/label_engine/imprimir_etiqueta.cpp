// Printing one label through a layout of the layout table: a template layout fills its printer
// template with the label's parameters; an export layout turns its records and fields into one
// statement over the layout's own statement, writes the rows as the lines of a print file and sends
// the file to the port or the spooler. A label that an export layout could not print is cancelled.

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <unistd.h>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <condition_variable>
#include <mutex>
#include <set>

#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "label_engine/etiqueta_zpl.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "label_engine/visualizar_etiqueta.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/log.h"
#include "platform/print/ansi_encoding.h"
#include "platform/print/print_file.h"
#include "platform/print/printer_status.h"
#include "platform/print/target.h"

using namespace platform;

namespace {

enum class Uso {
    Ambos,            // template and export layouts
    Modelo,           // template layouts
    ModeloInterna,    // template layouts of internal labels
    ModeloNaoInterna  // template layouts of other labels; export layouts too
};

struct DefinicaoParametro {
    QString nome;
    FieldType tipo;
    Uso uso;
    std::function<Value()> valor;
};

Value numero(double v) {
    return Value::fromDouble(v);
}

const QString kMarcaLinha = QStringLiteral("\r");

// How long a network label printer has to answer its host status before it is printed to as one
// whose status is unknown (many printers never answer while they cannot print).
constexpr int kEsperaStatusMs = 1500;

// Network printers that left their status query unanswered, and until when they are not asked again:
// a printer that keeps silent (many do) would otherwise cost every run the whole wait, under the
// print lock. Shared by the runs of the process.
struct ImpressorasSemResposta {
    std::mutex mutex;
    std::map<QString, std::chrono::steady_clock::time_point> ate;
};
ImpressorasSemResposta& semResposta() {
    static ImpressorasSemResposta impressoras;
    return impressoras;
}
constexpr auto kIntervaloSemResposta = std::chrono::minutes(1);

// A column's text on a line of the print file: a value is text on its line, never a line break or
// another control character the layout did not define (each becomes a blank, keeping its width;
// tabs stay).
QString textoDeCampo(QString texto) {
    for (QChar& c : texto)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F) c = QLatin1Char(' ');
    return texto;
}

// The print files the runs of this process hold (created, not yet removed). Never destroyed: runs
// may still be ending while the library is unloaded.
struct ArquivosEmUso {
    std::mutex mutex;
    std::condition_variable livre;
    std::set<QString> nomes;
};
ArquivosEmUso& arquivosEmUso() {
    static ArquivosEmUso* uso = new ArquivosEmUso;
    return *uso;
}

// The record key of a result column: its name up to the first underscore.
QString chaveRegistro(const QString& coluna) {
    const qsizetype sublinhado = coluna.indexOf(QLatin1Char('_'));
    return sublinhado < 0 ? coluna : coluna.left(sublinhado);
}

}  // namespace

// The label's parameters, in the order the layouts know them; each value is computed only when a
// layout asks for it.
static QList<DefinicaoParametro> definicoes(TGeraEtiquetaTesteira& t, bool modelo) {
    TEtiqueta& e = t.etiqueta;
    auto empresaDaLinha = [&t, &e, modelo]() -> Value {
        if (e.idLinhaProducao == 0) return e.codigoEmpresa;
        const Value linha = t.EmpresaDaLinha();
        if (!modelo && linha.isNullOrEmpty()) return e.codigoEmpresa;
        return linha;
    };
    using FT = FieldType;
    return {
        {QStringLiteral("ID_LOTE_ENTRADA"), FT::Float, Uso::Ambos, [&e] { return e.idLoteEntrada; }},
        {QStringLiteral("NUMERO_CAIXA"), FT::String, Uso::Ambos,
         [&e] { return Value::fromString(e.numeroCaixa); }},
        {QStringLiteral("ID_IDIOMA"), FT::Float, Uso::Ambos, [&e] { return e.idIdioma; }},
        {QStringLiteral("MAQUINA"), FT::String, Uso::Ambos, [&t] { return t.MaquinaDaEstacao(); }},
        {QStringLiteral("DATA_IMPRESSA"), FT::DateTime, Uso::Ambos,
         [&e] { return Value::fromDateTime(e.dataImpressa); }},
        {QStringLiteral("DATA_PRODUCAO"), FT::DateTime, Uso::Ambos,
         [&e] { return Value::fromDateTime(e.dataProducao); }},
        {QStringLiteral("DATA"), FT::DateTime, Uso::Modelo,
         [&e] { return Value::fromDateTime(e.dataProducao); }},
        {QStringLiteral("PESO"), FT::Float, Uso::Ambos, [&e] { return numero(e.pesoLiquido); }},
        {QStringLiteral("NUMERO_LOTE"), FT::Float, Uso::Ambos, [&e] { return numero(e.numeroLote); }},
        {QStringLiteral("DATA_VALIDADE"), FT::DateTime, Uso::Ambos,
         [&e, modelo] { return Value::fromDateTime(modelo ? e.dataValidade : dateOf(e.dataValidade)); }},
        {QStringLiteral("QUANTIDADE"), FT::Float, Uso::Ambos, [&e] { return numero(e.qtdPC); }},
        {QStringLiteral("CODIGO_PRODUTO"), FT::String, Uso::Ambos,
         [&e] { return Value::fromString(e.codigoProduto); }},
        {QStringLiteral("TARA_CAIXA"), FT::Float, Uso::Ambos, [&e] { return numero(e.taraCaixa); }},
        {QStringLiteral("TARA_EMBALAGEM"), FT::Float, Uso::Ambos, [&e] { return numero(e.taraEmbalagem); }},
        {QStringLiteral("PESO_BRUTO"), FT::Float, Uso::Ambos, [&e] { return numero(e.pesoBruto); }},
        {QStringLiteral("PESO_LIQUIDO"), FT::Float, Uso::Ambos, [&e] { return numero(e.pesoLiquido); }},
        {QStringLiteral("SEQUENCIAL_PRODUTO"), FT::Float, Uso::Ambos,
         [&e] { return numero(e.sequencialProduto); }},
        {QStringLiteral("CODIGO_EMPRESA"), FT::Float, Uso::Ambos, empresaDaLinha},
        {QStringLiteral("EMPRESA"), FT::Float, Uso::ModeloNaoInterna, empresaDaLinha},
        {QStringLiteral("EMPRESA"), FT::String, Uso::ModeloInterna,
         [&e] { return Value::fromString(e.codigoProduto); }},
        {QStringLiteral("CLIENTE"), FT::Float, Uso::Ambos, [&e] { return e.codigoCliente; }},
        {QStringLiteral("CODIGO_FABRICA"), FT::String, Uso::Ambos,
         [&e] { return Value::fromString(e.codigoFabricaCodBar); }},
        {QStringLiteral("PRODUTO_SIMILAR"), FT::String, Uso::Ambos, [&e] { return e.codigoProdutoSimilar; }},
        {QStringLiteral("SEQUENCIAL_PRODUTO_SIMILAR"), FT::Float, Uso::Ambos,
         [&e] { return e.sequencialProdutoSimilar; }},
        {QStringLiteral("ID_CARCACA_PESAGEM"), FT::Float, Uso::Ambos, [&e] { return e.idCarcacaPesagem; }},
        {QStringLiteral("CRACHA"), FT::String, Uso::Ambos, [&e] { return Value::fromString(e.cracha); }},
        {QStringLiteral("DATA_ABATE"), FT::DateTime, Uso::Ambos, [&e] { return e.dataAbate; }},
        {QStringLiteral("EMPRESA_CONECTADA"), FT::Float, Uso::Ambos, [] { return EmpresaAtual(); }},
        {QStringLiteral("ID_PALLET"), FT::Float, Uso::Ambos, [&e] { return e.idPallet; }},
        {QStringLiteral("ID_GANCHEIRA"), FT::Float, Uso::Ambos, [&e] { return e.idGancheira; }},
        {QStringLiteral("BANDA"), FT::Integer, Uso::Ambos, [&e] { return Value::fromInt(e.banda); }},
        {QStringLiteral("RASTREABILIDADE"), FT::String, Uso::Modelo,
         [&e] { return Value::fromString(e.rastreabilidade); }},
        {QStringLiteral("ID_TABELA_PCP"), FT::Float, Uso::Modelo, [&e] { return e.idTabelaPcp; }},
        {QStringLiteral("ID_ITEM_TABELA_PCP"), FT::Float, Uso::Modelo, [&e] { return e.idItemTabelaPcp; }},
        {QStringLiteral("REPRESENTANTE"), FT::Integer, Uso::ModeloInterna,
         [&t] { return Value::fromInt(t.quantidadeEtiquetasInternas); }},
        {QStringLiteral("QUANTIDADE_ETIQUETAS"), FT::Integer, Uso::ModeloInterna,
         [&t] { return Value::fromInt(t.quantidadeEtiquetasInternas); }},
        {QStringLiteral("CODIGO_BARRA"), FT::String, Uso::ModeloInterna,
         [&e] { return Value::fromString(e.codigoBarrasEtiquetaInterna); }},
    };
}

// Whether a parameter of the table takes part for a layout of this kind and this request.
static bool participa(Uso uso, bool modelo, bool interna) {
    switch (uso) {
        case Uso::Ambos:
            return true;
        case Uso::Modelo:
            return modelo;
        case Uso::ModeloInterna:
            return modelo && interna;
        case Uso::ModeloNaoInterna:
            return !modelo || !interna;
    }
    return false;
}

const print::Target& TGeraEtiquetaTesteira::alvoDaPorta(const QString& porta) {
    auto it = lidos_.alvos.find(porta);
    if (it == lidos_.alvos.end())
        it = lidos_.alvos.emplace(porta, print::resolvePort(porta, LibrarySettings::portMap())).first;
    return it->second;
}

bool TGeraEtiquetaTesteira::impressoraPronta() {
    if (!statusConsultado_) {
        statusConsultado_ = true;
        const QString porta = etiqueta.portaImpressora.trimmed();
        // A printer that another run of the action found ready a moment ago is not asked again.
        const auto pronta = lidos_.prontas.find(porta);
        if (pronta != lidos_.prontas.end() &&
            std::chrono::steady_clock::now() - pronta->second < TLeiturasEtiqueta::kValidadeStatus)
            return true;
        if (porta.compare(QLatin1String("GENERIC"), Qt::CaseInsensitive) == 0 ||
            porta == QLatin1String("TSPRN"))
            return true;
        print::Target alvo;
        try {
            alvo = alvoDaPorta(porta);
        } catch (const Error&) {
            return true;  // the send reports the port as printing always did
        }
        if (alvo.kind != print::Target::Kind::Socket) return true;
        const QString chaveAlvo = alvo.text();
        {
            std::lock_guard trava(semResposta().mutex);
            const auto it = semResposta().ate.find(chaveAlvo);
            if (it != semResposta().ate.end() && std::chrono::steady_clock::now() < it->second) return true;
        }
        const print::PrinterStatus status = print::queryHostStatus(alvo.host, alvo.port, kEsperaStatusMs);
        {
            std::lock_guard trava(semResposta().mutex);
            if (status.known)
                semResposta().ate.erase(chaveAlvo);
            else
                semResposta().ate[chaveAlvo] = std::chrono::steady_clock::now() + kIntervaloSemResposta;
        }
        const QList<print::PrinterCondition> condicoes = status.conditions();
        QStringList nomes;
        for (print::PrinterCondition c : condicoes) nomes << print::conditionText(c);
        qCInfo(platform::log::print).noquote()
            << "printer status of port" << porta << QStringLiteral("(%1):").arg(chaveAlvo)
            << (!status.known     ? QStringLiteral("unknown, ") + status.failure
                : nomes.isEmpty() ? QStringLiteral("ready")
                                  : nomes.join(QStringLiteral(", ")))
            << "- answer:" << QString::fromLatin1(status.answer.toPercentEncoding(" ,~"));
        if (status.known && condicoes.isEmpty()) lidos_.prontas[porta] = std::chrono::steady_clock::now();
        if (!condicoes.isEmpty()) {
            impressoraIndisponivel_ = QStringLiteral("impressora ") + nomes.join(QStringLiteral(", "));
            if (avisarIndisponivel())
                Mensagem(QStringLiteral("A impressora da porta ") + porta +
                         QStringLiteral(" não pode imprimir: ") + nomes.join(QStringLiteral(", ")) +
                         QStringLiteral(".") + kMarcaLinha + QStringLiteral("A etiqueta da caixa ") +
                         etiqueta.numeroCaixa +
                         QStringLiteral(" não foi impressa. Verifique a impressora e imprima novamente."),
                     20);
        }
    }
    return impressoraIndisponivel_.isEmpty();
}

void EsquecerStatusImpressoras() {
    std::lock_guard trava(semResposta().mutex);
    semResposta().ate.clear();
}

bool TGeraEtiquetaTesteira::ImprimirEtiqueta(int qual) {
    if (qual == 1 && std::trunc(etiqueta.idLayoutImpressaoSecundaria) <= 0) return true;
    const double chave = qual == 1 ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    const QString textoChave = TextoChaveLayout(chave);

    auto lido = lidos_.layouts.find(chave);
    if (lido == lidos_.layouts.end()) {
        Query layout(dataBaseNameThread);
        layout.loadSql(QStringLiteral("label_engine/layout_exp"));
        layout.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(chave);
        layout.open();
        if (layout.isEmpty()) {
            const QString texto = QStringLiteral("Verifique a existência do Layout Informado(") + textoChave +
                                  QStringLiteral(")!");
            Mensagem(texto, 20);
            throw Error(texto);  // the whole run ends
        }
        TLeiturasEtiqueta::LayoutLido l;
        l.modelo = layout.fieldByName(QStringLiteral("NOVO_LAYOUT")).asFloat() == 1;
        l.sql = layout.fieldByName(QStringLiteral("SQL")).asString();
        l.id = layout.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asString();
        l.descricao = layout.fieldByName(QStringLiteral("DESCRICAO")).asString();
        const Field& ativo = layout.fieldByName(QStringLiteral("ATIVO"));
        l.inativo = ativo.isNull() || ativo.asFloat() == 0;
        lido = lidos_.layouts.emplace(chave, l).first;
    }
    const bool modelo = lido->second.modelo;
    const QString sqlLayout = lido->second.sql;
    const QString idLayout = lido->second.id;
    const QString descricao = lido->second.descricao;
    const bool inativo = lido->second.inativo;

    bool resultado = false;
    if (modelo) {
        // T1: the parameters the layout's statement uses; an error here ends the run.
        TParametrosEtiquetaList lista;
        {
            Query sql(dataBaseNameThread);
            sql.setSqlText(sqlLayout);
            for (const DefinicaoParametro& d : definicoes(*this, true))
                if (participa(d.uso, true, etiqueta.etiquetaInterna) && sql.params().find(d.nome))
                    lista.Add(d.nome, d.valor(), d.tipo);
            if (Query* adicionais = etiqueta.Q_ParametrosAdicionais) {
                for (int r = 0; r < adicionais->recordCount(); ++r)
                    lista.Add(
                        adicionais->cell(r, adicionais->fieldByName(QStringLiteral("parametro")).index())
                            .toString(),
                        Value::fromString(
                            adicionais->cell(r, adicionais->fieldByName(QStringLiteral("valor")).index())
                                .toString()),
                        FieldType::String);
            }
        }
        // T2, T3
        if (previa) {
            previa->codigoImpressora = true;
            previa->texto = lista.VisualizarLayout(etiqueta.sqlFixaImpressao, QString(), chave, &previa->dpi);
            return true;
        }
        // A network label printer that says it cannot print gets no bytes: the label did not print.
        if (!etiqueta.usaSpoolImpressora && !impressoraPronta()) {
            etiquetaImpressa = false;
            return false;
        }
        try {
            auto modeloLido = lidos_.modelos.find(chave);
            if (modeloLido == lidos_.modelos.end())
                modeloLido = lidos_.modelos.emplace(chave, LerModeloLayout(QString(), chave)).first;
            // Sent to the port as the run resolved it once (an unresolved one is reported by the send).
            lista.enviar = [this](const QString& texto, const QString& porta) {
                const print::Target* alvo = nullptr;
                try {
                    alvo = &alvoDaPorta(porta);
                } catch (const Error&) {
                }
                EnviarParaImpressora(texto, porta, alvo);
            };
            resultado = lista.ImprimirLayout(etiqueta.portaImpressora, etiqueta.sqlFixaImpressao,
                                             modeloLido->second, chave);
        } catch (const Error& e) {
            const auto* envio = dynamic_cast<const TFalhaEnvio*>(&e);
            if (envio && envio->semConexao()) {
                impressoraIndisponivel_ = QStringLiteral("impressora sem conexão");
                semConexao_ = true;
            }
            if (!envio || !envio->semConexao() || avisarIndisponivel()) Mensagem(e.message(), 20);
            resultado = false;
        }
    } else {
        resultado = imprimirExportacao(chave, textoChave, sqlLayout, idLayout, descricao, inativo);
    }
    etiquetaImpressa = resultado;
    return resultado;
}

// The print file of the label, created for this label alone (see criarArquivoImpressao in the
// header). Raises platform::Error when the box number cannot be part of a file name or the folder is
// not the clerk's.
QString TGeraEtiquetaTesteira::criarArquivoImpressao(QFile& arquivo) {
    if (!print::isPlainFileName(etiqueta.numeroCaixa))
        throw Error(QStringLiteral("O número da caixa \"") + etiqueta.numeroCaixa +
                    QStringLiteral("\" não pode fazer parte do nome do arquivo de impressão (contém \"/\", "
                                   "\"\\\" ou caracteres de controle). Verifique o formato do número de "
                                   "caixa da empresa."));
    // The folder is checked once per run; should it vanish meanwhile, it is made again.
    if (lidos_.pastaImpressao.isEmpty()) lidos_.pastaImpressao = print::userPrintFolder();
    const QString base = lidos_.pastaImpressao + QStringLiteral("etiqueta_") + etiqueta.numeroCaixa;
    QString nome = base;
    for (int tentativa = 0;; ++tentativa) {
        int fd = -1;
        int erro = 0;
        {
            // A name another run of this process holds is waited for: runs of the same box number
            // take turns with their print files.
            ArquivosEmUso& uso = arquivosEmUso();
            std::unique_lock trava(uso.mutex);
            while (uso.nomes.count(nome)) {
                if (isInterruptionRequested()) throw Interrupted();
                uso.livre.wait_for(trava, std::chrono::milliseconds(100));
            }
            fd = print::createExclusive(nome);
            if (fd < 0 && errno == ENOENT) {
                lidos_.pastaImpressao = print::userPrintFolder();
                fd = print::createExclusive(nome);
            }
            erro = errno;
            if (fd >= 0) {
                uso.nomes.insert(nome);
                arquivoReservado_ = nome;
            }
        }
        if (fd >= 0) {
            arquivo.setFileName(nome);
            if (!arquivo.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                throw Error(QStringLiteral("Não foi possível criar o arquivo de impressão ") + nome +
                            QStringLiteral(": ") + arquivo.errorString());
            }
            return nome;
        }
        if (erro != EEXIST)
            throw Error(QStringLiteral("Não foi possível criar o arquivo de impressão ") + nome +
                        QStringLiteral(": ") + qt_error_string(erro));
        if (tentativa == 11) return QString();
        nome = base + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
    }
}

void TGeraEtiquetaTesteira::liberarArquivoImpressao() {
    if (arquivoReservado_.isEmpty()) return;
    ArquivosEmUso& uso = arquivosEmUso();
    {
        std::lock_guard trava(uso.mutex);
        uso.nomes.erase(arquivoReservado_);
    }
    uso.livre.notify_all();
    arquivoReservado_.clear();
}

bool TGeraEtiquetaTesteira::imprimirExportacao(double chave, const QString& textoChave,
                                               const QString& sqlLayout, const QString& idLayout,
                                               const QString& descricao, bool inativo) {
    const QString codificacao = LibrarySettings::printEncoding();
    struct Liberacao {
        TGeraEtiquetaTesteira* run;
        ~Liberacao() { run->liberarArquivoImpressao(); }
    } liberacao{this};
    // E1: the print file, this label's own; a preview writes none.
    QFile saida;
    QString arquivo;
    bool escrito = false;  // the output reached the file (E9)
    // What the label's outcome rests on: false after an inactive layout, a missing file name or a
    // statement without rows; otherwise what E10 left (printed so far) and the sending of E12.
    bool impressa = false;
    bool resultadoDoEnvio = true;
    try {
        resultadoDoEnvio = false;
        if (!previa) {
            arquivo = criarArquivoImpressao(saida);
            if (arquivo.isEmpty())
                throw Error(QStringLiteral("Não há nome livre para o arquivo de impressão da caixa ") +
                            etiqueta.numeroCaixa + QStringLiteral(" na pasta ") +
                            QDir::toNativeSeparators(lidos_.pastaImpressao) + QLatin1Char('.'));
        }
        if (inativo) {  // E2
            const QString texto = QStringLiteral("O Layout Informado(") + textoChave +
                                  QStringLiteral(") encontra-se inativo! Por favor, verifique!");
            Mensagem(texto, 20);
            throw Error(texto);
        }
        resultadoDoEnvio = true;
        // E3: the data statement, its parameters, opened once for the types of its columns.
        Query dados(dataBaseNameThread);
        const QString fonte =
            etiqueta.sqlFixaImpressao.trimmed().isEmpty() ? sqlLayout : etiqueta.sqlFixaImpressao.trimmed();
        dados.setSqlText(etiqueta.sqlFixaImpressao.trimmed().isEmpty() ? sqlLayout
                                                                       : etiqueta.sqlFixaImpressao);
        for (const DefinicaoParametro& d : definicoes(*this, false)) {
            if (!participa(d.uso, false, etiqueta.etiquetaInterna)) continue;
            if (Param* p = dados.params().find(d.nome)) {
                p->setDataType(d.tipo);
                const Value v = d.valor();
                p->setValue(v.isEmpty() ? Value::null() : v);
            }
        }
        // The select statement depends on the layout and on the types of the statement's columns
        // only: it is built once per run.
        auto montada = lidos_.exportacoes.find({chave, etiqueta.sqlFixaImpressao});
        if (montada == lidos_.exportacoes.end()) {
            dados.open();

            // E4, E5: the fields, one select expression each.
            Query campos(dataBaseNameThread);
            campos.loadSql(QStringLiteral("label_engine/layout_campos"));
            campos.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(chave);
            campos.open();
            QString expressoes;
            for (campos.first(); !campos.eof(); campos.next()) MontarCampoLayout(campos, dados, expressoes);

            // E6, E7
            const Dialect& dialeto = Database::byName(dataBaseNameThread).dialect();
            TLeiturasEtiqueta::ExportacaoMontada m;
            m.instrucao = expressoes.isEmpty()
                              ? QStringLiteral("SELECT NULL LINHA") + dialeto.exportLayoutSource(fonte).mid(2)
                              : expressoes + dialeto.exportLayoutSource(fonte);
            m.hexadecimal = Impressaodll;
            montada = lidos_.exportacoes.emplace(std::make_pair(chave, etiqueta.sqlFixaImpressao), m).first;
        }
        Impressaodll = montada->second.hexadecimal;
        const QString& instrucao = montada->second.instrucao;
        Query resultado(dataBaseNameThread);
        resultado.setSql({instrucao});
        for (int i = 0; i < dados.paramCount(); ++i) {
            const Param& origem = dados.params()[i];
            if (Param* p = resultado.params().find(origem.name())) {
                p->setDataType(origem.dataType());
                p->setValue(origem.value());
            }
        }
        resultado.prepare();  // the same statement for every label of a run
        resultado.open();

        if (resultado.isEmpty()) {  // E8
            if (previa)
                throw Error(QStringLiteral("O layout (") + textoChave +
                            QStringLiteral(") não devolveu nenhuma linha para esta etiqueta."));
            QString texto = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") +
                            textoChave + QStringLiteral(") ! Parametros: ");
            for (int i = 0; i < dados.paramCount(); ++i)
                texto += dados.params()[i].name() + QStringLiteral(" = ") +
                         dados.params()[i].value().toString() + kMarcaLinha;
            texto += QStringLiteral("Total parametros: ") + QString::number(dados.paramCount());
            CancelarImpressao(QStringLiteral("02-") + texto);
            Mensagem(texto, 20);
            resultadoDoEnvio = false;
        } else {
            // E9: the output, row by row, a line per record.
            escrito = true;
            QString textoHexadecimal;
            auto escreveLinha = [&](const QString& linha) {
                if (previa) {
                    previa->linhas << linha.trimmed();
                    return;
                }
                const QByteArray bytes =
                    print::encodeAnsi(linha.trimmed(), codificacao) + QByteArrayLiteral("\r\n");
                if (saida.write(bytes) != bytes.size())
                    throw Error(QStringLiteral("Não foi possível gravar o arquivo de impressão ") + arquivo +
                                QStringLiteral(": ") + saida.errorString());
            };
            for (resultado.first(); !resultado.eof(); resultado.next()) {
                if (Impressaodll) {
                    for (int c = 0; c < resultado.fieldCount(); ++c) {
                        const Field& f = resultado.fieldAt(c);
                        textoHexadecimal += f.fieldName().contains(QLatin1String("UNICODE"))
                                                ? HexParaTexto(f.asString().toLatin1())
                                                : f.asString();
                    }
                    continue;
                }
                QString linha;
                QString anterior =
                    resultado.fieldCount() > 0 ? chaveRegistro(resultado.fieldAt(0).fieldName()) : QString();
                for (int c = 0; c < resultado.fieldCount(); ++c) {
                    const Field& f = resultado.fieldAt(c);
                    const QString chaveColuna = chaveRegistro(f.fieldName());
                    if (chaveColuna != anterior) {
                        escreveLinha(linha);
                        linha = textoDeCampo(f.asString());
                    } else {
                        linha += textoDeCampo(f.asString());
                    }
                    anterior = chaveColuna;
                }
                escreveLinha(linha);
            }
            if (previa) {  // stops before the send: nothing is written, sent or recorded
                previa->codigoImpressora = Impressaodll;
                previa->texto = textoHexadecimal;
                Impressaodll = false;
                return true;
            }
            // E10
            if (Impressaodll) {
                saida.close();
                try {
                    impressa = impressoraPronta();
                    if (impressa) EnviarParaImpressora(textoHexadecimal, etiqueta.portaImpressora);
                } catch (const Error&) {
                    impressa = false;
                }
            } else {
                saida.close();
                impressa = saida.error() == QFileDevice::NoError;
            }
        }
    } catch (const Error& e) {
        if (previa) {
            Impressaodll = false;
            throw;
        }
        const QString texto = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !") +
                              kMarcaLinha + idLayout + QStringLiteral(" - ") + descricao +
                              QStringLiteral("!") + kMarcaLinha + kMarcaLinha + e.message();
        Mensagem(texto, 9);
        CancelarImpressao(QStringLiteral("03-") + texto);
        if (saida.isOpen()) saida.close();
        // A print file written in part is still sent below; in hexadecimal mode nothing is sent
        // after an error, so nothing was printed.
        impressa = resultadoDoEnvio && !Impressaodll;
    }
    if (saida.isOpen()) saida.close();
    // A file that never received the output is not this label's print file: it goes at once, and
    // the label is as one whose print file was never written. Only a file this label created and
    // still holds is removed after the send (the name may be another run's by then).
    bool propria = !arquivo.isEmpty();
    if (propria && !escrito) {
        QFile::remove(arquivo);
        propria = false;
    }

    // E11
    if (chave != 0) MarcaUsoLayoutExp(dataBaseNameThread, chave);
    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !etiqueta.cracha.trimmed().isEmpty())
        MarcarRegistroAbate(etiqueta);

    // E12
    if (!Impressaodll) {
        bool enviada = false;
        if (!arquivo.isEmpty()) {
            // A print file never written is sent as the missing file it is (no name: the one it had
            // may be another run's by now).
            const QString envio = propria ? arquivo : QString();
            if (etiqueta.usaSpoolImpressora)
                enviada = ImprimirArquivoSpooler(envio, QString()) == 0;
            else
                enviada = !ImprimirArquivoPorta(envio, etiqueta.portaImpressora);
        }
        impressa = impressa && enviada;
        if (!enviada) CancelarImpressao(QStringLiteral("04-Falha na impressão"));
        if (propria) QFile::remove(arquivo);
    } else if (propria) {
        QFile::remove(arquivo);  // hexadecimal mode sends no file
    }
    Impressaodll = false;
    return impressa;
}

void TGeraEtiquetaTesteira::MontarCampoLayout(const DataSet& campo, const DataSet& dados, QString& sql) {
    CampoLayoutExp c;
    c.tipo = campo.fieldByName(QStringLiteral("TIPO")).asString();
    c.conteudo = campo.fieldByName(QStringLiteral("CONTEUDO")).asString();
    c.fixo = campo.fieldByName(QStringLiteral("FIXO")).asFloat() == 1;
    c.elimina = campo.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asFloat() == 1;
    c.ordemRegistro = campo.fieldByName(QStringLiteral("ordem_registro")).asString();
    c.tamanho = campo.fieldByName(QStringLiteral("TAMANHO")).value();
    const Dialect& dialeto = Database::byName(dataBaseNameThread).dialect();

    if (c.tipo == QLatin1String("U")) Impressaodll = true;
    ColunaLayoutExp coluna;
    const Field* campoDados = nullptr;
    if (c.tipo == QLatin1String("V") || c.tipo == QLatin1String("U")) {
        campoDados = dados.findField(c.conteudo);
        if (campoDados) {
            coluna.nomeServidor = campoDados->serverName();
            coluna.tipo = campoDados->dataType();
            c.formato = campo.fieldByName(QStringLiteral("FORMATO")).asString();
        }
    }
    MontarExpressaoCampoLayout(dialeto, c, campoDados ? &coluna : nullptr, sql);
}

void MontarExpressaoCampoLayout(const Dialect& dialeto, const CampoLayoutExp& campo,
                                const ColunaLayoutExp* coluna, QString& sql) {
    // The width is spliced into the statement: it must be a whole number.
    auto tamanho = [&campo]() {
        const double t = campo.tamanho.toDouble();
        if (campo.tamanho.isNullOrEmpty() || t < 0 || t != std::trunc(t) || t > 32767)
            throw Error(QStringLiteral("Tamanho inválido no campo do layout: ") + campo.tamanho.toString());
        return QString::number(static_cast<int>(t));
    };
    // So is the record's order, which names the expression's column.
    auto alias = [&campo](const QString& sufixo) {
        const QString& ordem = campo.ordemRegistro;
        const bool inteiro = !ordem.isEmpty() && std::all_of(ordem.begin(), ordem.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!inteiro) throw Error(QStringLiteral("Ordem inválida no registro do layout: ") + ordem);
        return QStringLiteral(" AS X") + ordem + sufixo;
    };

    QString expressao;
    if (campo.tipo != QLatin1String("V") && campo.tipo != QLatin1String("U")) {
        const QString texto = Dialect::quotedText(campo.conteudo);
        const QString nome = alias(QString());
        if (campo.elimina)
            expressao = QStringLiteral("TRIM(") + texto + QLatin1Char(')') + nome;
        else if (campo.fixo)
            expressao =
                QStringLiteral("RPAD(") + texto + QStringLiteral(", ") + tamanho() + QLatin1Char(')') + nome;
        else
            expressao = texto + nome;
    } else {
        if (!coluna)
            throw Error(QStringLiteral("O campo ") + campo.conteudo +
                        QStringLiteral(" não existe no SQL do layout."));
        const QString col = Dialect::quotedName(coluna->nomeServidor);
        const QString fmt = Dialect::quotedText(campo.formato);
        const QString sufixo = campo.tipo == QLatin1String("U") ? QStringLiteral("UNICODE") : QString();
        QString valor;
        bool numerico = false;
        if (isIntegerType(coluna->tipo) || isFloatType(coluna->tipo)) {
            valor = dialeto.numberAsText(col, fmt);
            numerico = true;
        } else if (isDateType(coluna->tipo)) {
            valor = Dialect::dateAsText(col, fmt);
        } else if (isTextType(coluna->tipo)) {
            valor = col;
        }
        if (!valor.isEmpty()) {
            const QString nome = alias(sufixo);
            if (campo.elimina)
                expressao = QStringLiteral("TRIM(") + valor + QLatin1Char(')') + nome;
            else if (campo.fixo)
                expressao = QStringLiteral("RPAD(") +
                            (numerico ? QStringLiteral("TRIM(") + valor + QLatin1Char(')') : valor) +
                            QStringLiteral(", ") + tamanho() + QLatin1Char(')') + nome;
            else
                expressao = valor + nome;
        }
    }
    if (expressao.trimmed().isEmpty()) return;
    sql += sql.isEmpty() ? QStringLiteral("SELECT ") : QStringLiteral(", ") + kMarcaLinha;
    sql += expressao;
}

void TGeraEtiquetaTesteira::MarcarRegistroAbate(const TEtiqueta& etq) {
    Query q(dataBaseNameThread);
    q.loadSql(etq.seta2ViaImpressa ? QStringLiteral("label_engine/marca_registro_abate_segunda_via")
                                   : QStringLiteral("label_engine/marca_registro_abate"));
    q.paramByName(QStringLiteral("CRACHA")).setAsString(etq.cracha);
    Param& data = q.paramByName(QStringLiteral("DATA_ABATE"));
    data.setDataType(FieldType::Date);
    data.setValue(etq.dataAbate.isNullOrEmpty() ? Value::null()
                                                : Value::fromDate(etq.dataAbate.toDateTime()));
    Param& empresa = q.paramByName(QStringLiteral("CODIGO_EMPRESA"));
    empresa.setDataType(FieldType::Float);
    empresa.setValue(etq.codigoEmpresa.isNullOrEmpty() ? Value::null()
                                                       : Value::fromDouble(etq.codigoEmpresa.toDouble()));
    q.execSQL();
}
