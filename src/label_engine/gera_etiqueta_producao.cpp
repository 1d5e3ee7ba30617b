#include "label_engine/gera_etiqueta_producao.h"

#include <QDeadlineTimer>
#include <QtDebug>
#include <optional>

#include "host_interface/datamodule_library.h"
#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "label_engine/numero_caixa.h"
#include "platform/db/connection_pool.h"
#include "platform/db/dataset.h"
#include "platform/db/engine.h"
#include "platform/db/log.h"

using namespace platform;

TFixCriticalSection SecaoCriticaImpressao;

namespace {

const QString kDataBaseThread = QStringLiteral("data_base");

bool mesmoAlias(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

namespace {

std::shared_ptr<TLeiturasEtiqueta> leiturasDe(const TEtiqueta& etq) {
    auto novas = [] { return std::make_shared<TLeiturasEtiqueta>(); };
    return etq.clique ? etq.clique->leituras(novas) : novas();
}

}  // namespace

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etiquetaInternaPedido,
                                             ConnectionParams conexao, ConnectionPool* pool)
    : etiqueta(etq),
      leituras_(leiturasDe(etq)),
      lidos_(*leituras_),
      conexao_(std::move(conexao)),
      pool_(pool) {
    if (etiquetaInternaPedido) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    // Runs that print to a port hold the print lock from start to end: the queue of work runs them
    // one at a time, so that none keeps a thread waiting for the lock.
    if (!etiqueta.usaSpoolImpressora) setSerialGroup(QStringLiteral("SecaoCriticaImpressao"));
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty()) dataBaseNameThread = kDataBaseThread;
    // Made on the thread that owns the controls: a request that gives none of them needs no
    // hand-over to prepare them or after each label.
    atualizaTelaAposEtiqueta_ = etiqueta.BarraProgressao || etiqueta.BarraStatus ||
                                etiqueta.Q_Rastreabilidade || etiqueta.Q_Resumo || etiqueta.Q_BuscaPallet ||
                                etiqueta.Q_SaldoProducao;
}

// A list of slaughter lots that no valid label used is the run's to free.
TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() {
    LiberaListaLoteAbate(etiqueta.listaLoteAbate);
}

void TGeraEtiquetaTesteira::onEscapedError(const Error& error) {
    qCCritical(platform::log::labels).noquote()
        << QStringLiteral("label run to port %1 ended by an error at label %2 of %3:")
               .arg(etiqueta.portaImpressora.trimmed())
               .arg(etiqueta.iteracaoEtiquetas)
               .arg(etiqueta.qtdEtiquetas)
        << platform::log::errorText(error);
    if (!conexaoPerdida_) return;
    // A box whose records could not be undone may stand recorded without its label: the operator
    // is told which box to check.
    QString texto = QStringLiteral(
                        "Conexão com o banco de dados perdida! A impressão das etiquetas foi interrompida na "
                        "etiqueta %1 de %2")
                        .arg(etiqueta.iteracaoEtiquetas)
                        .arg(etiqueta.qtdEtiquetas);
    if (cancelamentoPendente_ && !etiqueta.numeroCaixa.trimmed().isEmpty())
        texto += QStringLiteral(" (caixa %1): confira a etiqueta e o lote de entrada dessa caixa")
                     .arg(etiqueta.numeroCaixa.trimmed());
    Mensagem(texto + QStringLiteral(".\r") + error.message(), 12, true);
}

void TGeraEtiquetaTesteira::esperar(int ms) {
    QDeadlineTimer prazo(ms);
    while (!prazo.hasExpired() && !isInterruptionRequested())
        msleep(std::min<qint64>(50, prazo.remainingTime()));
}

void TGeraEtiquetaTesteira::Execute() {
    // The run's ports, encoding and spooler are read once, by its first label (or by the first run
    // of its action).
    LibrarySettings::Snapshot configuracao(lidos_.configuracao);
    const bool usaTrava = !etiqueta.usaSpoolImpressora;
    if (usaTrava) {
        // Waiting for the lock can be given up when the run is asked to stop (the library is released).
        while (!SecaoCriticaImpressao.TryEnter(100)) {
            if (isInterruptionRequested()) {
                FprocessoTerminado = true;
                return;
            }
        }
    }
    struct Fim {
        TGeraEtiquetaTesteira* run;
        bool trava;
        ~Fim() {
            run->FprocessoTerminado = true;
            if (trava) SecaoCriticaImpressao.Leave();
            run->informarEncerramento();
        }
    } fim{this, usaTrava};

    // The run's own connection, set up like the host's session; the shared routines of the library
    // find theirs under "Data_Base" in this thread too.
    // Runs of one action that hold no print lock take turns with what they share.
    std::unique_lock<std::mutex> leiturasCompartilhadas;
    if (etiqueta.clique && !usaTrava) leiturasCompartilhadas = std::unique_lock(lidos_.mutex);

    std::optional<PooledConnection> conexao;
    conexao.emplace(*pool_, conexao_, dataBaseNameThread, &TDataModule_Library::Database1AfterConnect);
    std::optional<PooledConnection> principal;
    if (!mesmoAlias(dataBaseNameThread, kDataBase))
        principal.emplace(*pool_, conexao_, kDataBase, &TDataModule_Library::Database1AfterConnect);
    setCancellable(&conexao->database());
    struct SemCancelamento {
        TGeraEtiquetaTesteira* run;
        ~SemCancelamento() { run->setCancellable(nullptr); }
    } semCancelamento{this};

    try {
        executarEtiquetas();
    } catch (const Error&) {
        Database& banco = conexao->database();
        conexaoPerdida_ = !banco.connected() || !banco.engine().healthy();
        if (conexaoPerdida_) qCCritical(platform::log::db) << "a label run lost its database connection";
        if (conexaoPerdida_ && cancelamentoPendente_) {
            // The label in progress could not be cancelled on the lost connection: a new one undoes
            // its records, so that no stock record stands for a box without its label. Should that
            // fail too, the message names the box.
            setCancellable(nullptr);
            conexao.reset();
            try {
                conexao.emplace(*pool_, conexao_, dataBaseNameThread,
                                &TDataModule_Library::Database1AfterConnect);
                setCancellable(&conexao->database());
                CancelarImpressao(*cancelamentoPendente_);
            } catch (...) {
            }
        }
        throw;
    }
}

void TGeraEtiquetaTesteira::executarEtiquetas() {
    PrepararProcesso();
    const int total = etiqueta.qtdEtiquetas;
    for (int i = 0; i < total; ++i) {
        if (isInterruptionRequested()) {
            FprocessoTerminado = true;
            return;
        }
        ++etiqueta.iteracaoEtiquetas;
        // The printer was found unable to print by another run of the same action: this label is
        // not made (no box number, no record, no message; the operator was told once).
        if (etiqueta.clique && etiqueta.imprimeTesteira) {
            if (const std::optional<QString> motivo = etiqueta.clique->indisponivel(etiqueta.portaImpressora)) {
                informarSituacao(TSituacaoEtiqueta::Estado::NaoImpressa, *motivo);
                return;
            }
        }
        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
            etiqueta.numeroCaixa = GerarNumeroCaixa();
        motivoCancelamento_.clear();
        informarSituacao(TSituacaoEtiqueta::Estado::Imprimindo);

        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;
        if (etiqueta.validaTesteira) {
            ValidarEtiqueta();
            if (etiqueta.etiquetaRetornoMateriaPrima) {
                etiqueta.pesoRetornoMateriaPrima -= etiqueta.pesoLiquido;
                etiqueta.qtdeEtiquetaRetorno -= 1;
                if (!validouEtq) return;
            }
        }
        if (validouEtq && etiqueta.geraLoteEntrada) {
            etiqueta.producao = 1;
            GerarLoteEntrada();
        }
        if (etiqueta.atualizaLoteAbate == 1) AtualizarLoteAbate();
        bool naPrateleira = true;
        if (validouEtq && etiqueta.atualizaPrateleira) naPrateleira = AtualizarPrateleira();
        if (validouEtq && etiqueta.imprimeTesteira && naPrateleira) {
            // A second copy's mark stands while it prints; its record once the printer took it.
            if (etiqueta.seta2ViaImpressa) marcarSegundaVia(1);
            // No stock record may stand for a box whose label did not print: whatever way the
            // printing failed (a template layout reports without cancelling, an error leaves it),
            // the label's records are undone. A label an export layout already cancelled finds
            // nothing left to undo.
            auto desfazer = [this] { CancelarImpressao(QStringLiteral("04-Falha na impressão")); };
            bool impressa = false;
            try {
                impressa = ImprimirEtiqueta(0);
                if (impressa) impressa = ImprimirEtiqueta(1);
            } catch (...) {
                try {
                    desfazer();
                } catch (...) {
                }
                throw;
            }
            if (!impressa && etiqueta.seta2ViaImpressa) marcarSegundaVia(0);
            if (!impressa) desfazer();
            if (impressa)
                informarImpressa();
            else
                informarSituacao(TSituacaoEtiqueta::Estado::Cancelada,
                                 impressoraIndisponivel_.isEmpty()
                                     ? motivoCancelamento_
                                     : motivoCancelamento_ + QStringLiteral(": ") + impressoraIndisponivel_);
            // A printer that says it cannot print gets no more labels of this run; one that cannot be
            // reached gets no more labels of the operator's action (each run of it a label). Outside
            // such an action the next label tries the printer again.
            if (!impressa && !impressoraIndisponivel_.isEmpty()) {
                if (etiqueta.clique) {
                    etiqueta.clique->marcarIndisponivel(etiqueta.portaImpressora, impressoraIndisponivel_);
                    return;
                }
                if (!semConexao_) return;
                impressoraIndisponivel_.clear();
                semConexao_ = false;
            }
        } else if (!validouEtq) {
            informarSituacao(TSituacaoEtiqueta::Estado::NaoImpressa, QStringLiteral("Recusada na validação"));
        } else {
            informarSituacao(TSituacaoEtiqueta::Estado::NaoImpressa,
                             etiqueta.imprimeTesteira ? QStringLiteral("Sem lugar na prateleira")
                                                      : QStringLiteral("Impressão não pedida"));
        }
        etiqueta.retornoValidacaoTesteira = validouEtq;

        if (atualizaTelaAposEtiqueta_) synchronize([this] { atualizarTelaAposEtiqueta(); });

        if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
            // The wait shows the confirmation panel; without a panel there is nothing to show, and
            // a run that printed to a port would only hold the print lock for nothing.
            if (etiqueta.pnlConfirmaPesagem) {
                synchronize([this] { MostrarConfirmaPesagem(); });
                esperar(800);
                synchronize([this] { OcultarConfirmaPesagem(); });
            }
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
    }
}

bool TGeraEtiquetaTesteira::avisarIndisponivel() {
    return !etiqueta.clique ||
           etiqueta.clique->marcarIndisponivel(etiqueta.portaImpressora, impressoraIndisponivel_);
}

void TGeraEtiquetaTesteira::atualizarTelaAposEtiqueta() {
    AvancarBarraProgressao();
    AtualizarStatus();
    AtualizarRastreabilidade();
    AtualizarResumo();
    AtualizarPallet();
    AtualizarSaldoProducao();
}

void TGeraEtiquetaTesteira::informarSituacao(TSituacaoEtiqueta::Estado estado, const QString& motivo) {
    if (!previa && estado != TSituacaoEtiqueta::Estado::Imprimindo) registrarSituacao(estado, motivo);
    if (!etiqueta.acompanhamento || previa) return;
    TSituacaoEtiqueta s;
    s.idAcompanhamento = etiqueta.idAcompanhamento;
    s.etiqueta = etiqueta.iteracaoEtiquetas;
    s.totalEtiquetas = etiqueta.qtdEtiquetas;
    s.numeroCaixa = etiqueta.numeroCaixa;
    s.estado = estado;
    s.motivo = motivo;
    // The outcome of the run's last label goes with the run's end, in one hand-over.
    if (estado != TSituacaoEtiqueta::Estado::Imprimindo && etiqueta.iteracaoEtiquetas >= etiqueta.qtdEtiquetas) {
        situacaoFinal_ = s;
        return;
    }
    // The screen may be closed meanwhile: the pointer is read on its own thread.
    QPointer<TAcompanhamentoEtiquetas> destino = etiqueta.acompanhamento;
    platform::ui::postBatchedToUiThread([destino, s] {
        if (destino) emit destino->atualizada(s);
    });
}

// A label's outcome in the library's log; a cancelled label is a warning.
void TGeraEtiquetaTesteira::registrarSituacao(TSituacaoEtiqueta::Estado estado, const QString& motivo) const {
    const QString texto =
        QStringLiteral("label %1 of %2, box %3, product %4, port %5: %6")
            .arg(etiqueta.iteracaoEtiquetas)
            .arg(etiqueta.qtdEtiquetas)
            .arg(etiqueta.numeroCaixa.trimmed(), etiqueta.codigoProduto.trimmed(),
                 etiqueta.portaImpressora.trimmed(), TAcompanhamentoEtiquetas::textoEstado(estado)) +
        (motivo.isEmpty() ? QString() : QStringLiteral(" (") + motivo + QLatin1Char(')'));
    if (estado == TSituacaoEtiqueta::Estado::Cancelada)
        qCWarning(platform::log::labels).noquote() << texto;
    else
        qCInfo(platform::log::labels).noquote() << texto;
}

void TGeraEtiquetaTesteira::informarEncerramento() {
    // A run that made all its labels has said so with the last one; one that ended before says where.
    if (!previa && (etiqueta.iteracaoEtiquetas < etiqueta.qtdEtiquetas || !situacaoFinal_))
        qCInfo(platform::log::labels).noquote()
            << QStringLiteral("label run to port %1 ended after label %2 of %3")
                   .arg(etiqueta.portaImpressora.trimmed())
                   .arg(etiqueta.iteracaoEtiquetas)
                   .arg(etiqueta.qtdEtiquetas);
    if (!etiqueta.acompanhamento || previa) return;
    QPointer<TAcompanhamentoEtiquetas> destino = etiqueta.acompanhamento;
    const qint32 id = etiqueta.idAcompanhamento;
    const std::optional<TSituacaoEtiqueta> final = std::exchange(situacaoFinal_, std::nullopt);
    platform::ui::postBatchedToUiThread([destino, id, final] {
        if (destino && final) emit destino->atualizada(*final);
        if (destino) emit destino->encerrada(id);
    });
}

void TGeraEtiquetaTesteira::PrepararProcesso() {
    FprocessoTerminado = false;
    etiqueta.iteracaoEtiquetas = 0;
    if (atualizaTelaAposEtiqueta_) synchronize([this] { IniciarStatus(); });
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
    if (atualizaTelaAposEtiqueta_) synchronize([this] { IniciarBarraProgressao(); });
}

void TGeraEtiquetaTesteira::marcarSegundaVia(int valor) {
    Query q(dataBaseNameThread);
    q.loadSql(valor == 1 ? QStringLiteral("label_engine/marca_segunda_via")
                         : QStringLiteral("label_engine/desmarca_segunda_via"));
    q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
    q.execSQL();
}

void TGeraEtiquetaTesteira::informarImpressa() {
    QString naoRegistrada;
    try {
        if (etiqueta.seta2ViaImpressa)
            inserirSegundaVia();
        else
            registrarEntrega();
    } catch (const Error& e) {
        qCWarning(platform::log::labels).noquote()
            << QStringLiteral("label %1 of %2, box %3, printed without its record:")
                   .arg(etiqueta.iteracaoEtiquetas)
                   .arg(etiqueta.qtdEtiquetas)
                   .arg(etiqueta.numeroCaixa.trimmed())
            << platform::log::errorText(e);
        naoRegistrada = QStringLiteral("não registrada: ") + e.message();
    }
    informarSituacao(TSituacaoEtiqueta::Estado::Impressa, naoRegistrada);
}

void TGeraEtiquetaTesteira::registrarEntrega() {
    if (etiqueta.registroEntrega.isEmpty() || etiqueta.numeroCaixa.trimmed().isEmpty()) return;
    Query q(dataBaseNameThread);
    q.loadSql(etiqueta.registroEntrega);
    for (const auto& [nome, valor] : std::as_const(etiqueta.parametrosEntrega)) q.paramByName(nome).setValue(valor);
    if (Param* caixa = q.params().find(QStringLiteral("NUMERO_CAIXA")))
        caixa->setAsString(etiqueta.numeroCaixa.trimmed());
    if (Param* caixa = q.params().find(QStringLiteral("NUMERO_CAIXA_NORMALIZADO")))
        caixa->setAsString(NumeroCaixaNormalizado(etiqueta.numeroCaixa));
    q.execSQL();
}

void TGeraEtiquetaTesteira::inserirSegundaVia() {
    // A plant's database of an older release has no box column in its table of second copies: the
    // record is then written as that table takes it. The table is looked at once per connection.
    const QString chave = QStringLiteral("kavro_pcp.segunda_via.numero_caixa");
    Engine& conexao = Database::byName(dataBaseNameThread).engine();
    std::optional<QVariant> comCaixa = conexao.memo(chave);
    if (!comCaixa) {
        Query coluna(dataBaseNameThread);
        coluna.loadSql(QStringLiteral("label_engine/segunda_via_numero_caixa"));
        coluna.open();
        comCaixa = !coluna.isEmpty() && coluna.fieldAt(0).asFloat() > 0;
        conexao.setMemo(chave, *comCaixa);
    }
    Query q(dataBaseNameThread);
    q.loadSql(comCaixa->toBool() ? QStringLiteral("label_engine/insere_segunda_via")
                                 : QStringLiteral("label_engine/insere_segunda_via_sem_caixa"));
    auto comoFloat = [&q](const QString& nome, const Value& valor) {
        Param& p = q.paramByName(nome);
        p.setDataType(FieldType::Float);
        p.setValue(valor.isEmpty() ? Value::null() : valor);
    };
    comoFloat(QStringLiteral("ID_LOTE_ENTRADA"), etiqueta.idLoteEntrada);
    comoFloat(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA"), etiqueta.idMotivoSegundaVia);
    q.paramByName(QStringLiteral("ESTACAO")).setAsString(etiqueta.nomeTerminal);
    // the record names its box also when the box has no entry lot
    if (Param* caixa = q.params().find(QStringLiteral("NUMERO_CAIXA"))) caixa->setAsString(etiqueta.numeroCaixa);
    q.execSQL();
}

// ---------------------------------------------------------------------------------------------

void ConferirConexaoEtiquetas() {
    if (!DataModule_Library || !DataModule_Library->Database1->connected())
        throw Error(
            QStringLiteral("A biblioteca não está conectada ao banco de dados: não é possível imprimir "
                           "etiquetas."));
}

platform::ConnectionParams ParametrosConexaoEtiquetas() {
    ConferirConexaoEtiquetas();
    return DataModule_Library->ParametrosConexaoAtuais();
}

TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etiquetaInterna) {
    return CriarEtq(etq, etiquetaInterna, ParametrosConexaoEtiquetas());
}

TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etiquetaInterna, const platform::ConnectionParams& conexao) {
    platform::ui::requireUiThread("CriarEtq");
    ConferirConexaoEtiquetas();
    auto* run = new TGeraEtiquetaTesteira(etq, etiquetaInterna, conexao, &DataModule_Library->PoolConexoes());
    run->start();
    return run;
}
