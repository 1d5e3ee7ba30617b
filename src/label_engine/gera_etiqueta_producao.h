#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "label_engine/etiqueta.h"
#include "platform/db/connection_params.h"
#include "platform/ui/worker.h"

namespace platform {
class ConnectionPool;
class DataSet;
class Query;
}  // namespace platform

// One run of labels in the background: numbers each box, runs the steps the request asks for
// (validation, entry lot, slaughter-lot link, shelf, printing through the label layouts), keeps the
// second-copy records of reprinted boxes and reports to the calling screen through steps that run
// on the user-interface thread while the run waits. Runs that print to a port hold the process-wide
// print lock from their start to their end, so their output never interleaves; runs that print
// through the spooler neither take nor wait for it. The run works on a database connection of its
// own, opened like the host's session (same company), named by dataBaseNameThread in its thread.
// The object frees itself when the run ends.
class TGeraEtiquetaTesteira : public platform::ui::WorkerThread {
    Q_OBJECT
public:
    // A run of the request on connections like `conexao`, taken from `pool`; not started (CriarEtq
    // starts it). Steps may also be called on a run that is not started: they then work on the
    // calling thread's database named dataBaseNameThread.
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etiquetaInternaPedido,
                          platform::ConnectionParams conexao, platform::ConnectionPool* pool);
    ~TGeraEtiquetaTesteira() override;

    // Fields of the run.
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    qint32 tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    qint32 quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    std::atomic<bool> FprocessoTerminado{false};
    TLoteAbate* loteAbate = nullptr;

    // The run's preparation: status bar, label count (0 or less counts as 1), gauge.
    void PrepararProcesso();

    // Steps on the user-interface thread (each does nothing when its control or dataset is absent).
    void IniciarStatus();
    void IniciarBarraProgressao();
    void AvancarBarraProgressao();
    void AtualizarStatus();
    void AtualizarRastreabilidade();
    void AtualizarResumo();
    void AtualizarPallet();
    void AtualizarSaldoProducao();
    void MostrarConfirmaPesagem();
    void OcultarConfirmaPesagem();
    // Shows mensagemSincronizada in the standard message form, modally; the run waits for the user.
    void MostrarMensagem();
    // Sets the message fields and shows the message.
    void Mensagem(const QString& texto, int tamanhoFonte, bool somErro = true);

    // The box number of the current label (empty when none could be made); refreshes
    // etiqueta.codigoFabricaCodBar.
    QString GerarNumeroCaixa();
    // Undoes the records made for a label that failed: shelf position, entry lot (with the reason),
    // the lot a reprocessed box had replaced; then commits. Errors reach the caller.
    void CancelarImpressao(const QString& motivo);

    // Prints the label through the primary (0) or secondary (1) layout; true when printed (or when
    // there is no secondary layout). Also stored in etiquetaImpressa.
    bool ImprimirEtiqueta(int qual);
    // Appends the select expression of one field of an export layout to `sql`.
    void MontarCampoLayout(const platform::DataSet& campo, const platform::DataSet& dados, QString& sql);
    // Marks the slaughter records of the request's badge as printed (or as second copy).
    void MarcarRegistroAbate(const TEtiqueta& etq);
    // Sends a print file to a port; true when something went wrong.
    bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta);
    // Sends a print file through the spooler as one job; 0 when scheduled, else the error code.
    int ImprimirArquivoSpooler(const QString& arquivo, const QString& impressora);

    // Production steps.
    void ValidarEtiqueta();
    void GerarLoteEntrada();
    void AtualizarLoteAbate();
    bool AtualizarPrateleira();

protected:
    void Execute() override;
    // A run never raises to the user: what escapes a step ends the run and is only logged. A run
    // that ended because its database connection was lost tells the operator, once the print lock
    // is released: the remaining labels were not printed.
    void onEscapedError(const platform::Error& error) override;

private:
    void executarEtiquetas();
    void marcarSegundaVia(int valor);
    QString nomeArquivoImpressao();
    bool imprimirExportacao(double chave, const QString& textoChave, const QString& sqlLayout,
                            const QString& idLayout, const QString& descricao, bool inativo);
    void inserirSegundaVia();
    // Waits, waking early when the run is asked to stop.
    void esperar(int ms);

    platform::ConnectionParams conexao_;
    platform::ConnectionPool* pool_;
    // The run ended because the server dropped its connection (set before the error escapes).
    bool conexaoPerdida_ = false;
    // The reason of a cancellation that failed: the label's records are still to be undone.
    std::optional<QString> cancelamentoPendente_;
};

// Creates the run of a request and starts it; the run frees itself when it ends, so the returned
// pointer must not be used once it may have ended. An internal label request prints one label whose
// template receives the label count. Raises platform::Error when the library is not connected.
TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etiquetaInterna);
