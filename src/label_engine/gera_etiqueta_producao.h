#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <map>
#include <memory>
#include <optional>

#include "host_interface/library_settings.h"
#include "label_engine/acompanhamento_etiquetas.h"
#include "label_engine/etiqueta.h"
#include "label_engine/etiqueta_zpl.h"
#include "platform/db/connection_params.h"
#include "platform/db/field_type.h"
#include "platform/print/target.h"
#include "platform/ui/worker.h"

namespace platform {
class ConnectionPool;
class DataSet;
class Dialect;
class Query;
}  // namespace platform

struct TPreviaEtiqueta;

// What stays the same for every label of a run is read once, by the first label that needs it and
// reads it without an error: a run's labels share their layouts, production line and company. The
// runs of one action of the operator (each a label of the same item) share them too. A read that
// fails is tried again by the next label. A printer found ready is asked again only when its answer
// is older than kValidadeStatus.
struct TLeiturasEtiqueta {
    struct LayoutLido {
        bool modelo = false;  // a template layout
        QString sql, id, descricao;
        bool inativo = false;
    };
    struct NumeroCaixa {
        QString formato;
        double imprimeEmpresa = 0;
    };
    // The select statement an export layout builds over its data statement, and whether it sends
    // hexadecimal text ("U" fields).
    struct ExportacaoMontada {
        QString instrucao;
        bool hexadecimal = false;
    };
    std::map<double, LayoutLido> layouts;                                 // by layout key
    std::map<double, TModeloLayout> modelos;                              // by layout key
    std::map<std::pair<double, QString>, ExportacaoMontada> exportacoes;  // key, fixed statement
    std::map<double, QString> codigosFabrica;                             // by production line
    std::map<double, platform::Value> empresasDaLinha;                    // by production line
    std::map<QString, NumeroCaixa> numerosCaixa;                          // by company
    std::map<QString, platform::Value> maquinas;                          // by workstation
    QString pastaImpressao;  // the folder of the print files, made by the first export label
    std::map<QString, platform::print::Target> alvos;  // by port name, as the run's port map says
    std::map<QString, std::chrono::steady_clock::time_point> prontas;  // printers found ready, when
    std::shared_ptr<LibrarySettings::Snapshot::Values> configuracao;   // the settings as read
    static constexpr auto kValidadeStatus = std::chrono::seconds(10);
    // Runs of one action that do not hold the print lock (spooler runs) take turns with these.
    std::mutex mutex;
};

// One run of labels in the background: numbers each box, runs the steps the request asks for
// (validation, entry lot, slaughter-lot link, shelf, printing through the label layouts), keeps the
// second-copy records of reprinted boxes and reports to the calling screen through steps that run
// on the user-interface thread while the run waits. Runs that print to a port hold the process-wide
// print lock from their start to their end, so their output never interleaves; runs that print
// through the spooler neither take nor wait for it. The run works on a database connection of its
// own, opened like the host's session (same company), named by dataBaseNameThread in its thread.
// The object frees itself when the run ends.
class TGeraEtiquetaTesteira : public platform::ui::Worker {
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
    // Set for a preview (VisualizarEtiqueta): printing fills the layout into it and stops before
    // anything is sent or recorded; what printing would show as a message is raised instead.
    TPreviaEtiqueta* previa = nullptr;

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
    // The company of the request's production line (null when the line has none) and the scale
    // parameter of this workstation, read once per run.
    platform::Value EmpresaDaLinha();
    platform::Value MaquinaDaEstacao();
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
    // E1 of an export label: creates its print file "etiqueta_" + box number in the clerk's print
    // folder, or the name with the time when that exists (up to eleven of them), always a new file
    // of this label alone, open for writing in `arquivo`. Empty when every name tried exists. A
    // name another run of the process holds is waited for, not tried: runs of one box number take
    // turns. Raises platform::Error for a box number that is no plain file name, or a folder that
    // is not the clerk's.
    QString criarArquivoImpressao(QFile& arquivo);
    // Gives the name of the label's print file back to the other runs (once it is removed).
    void liberarArquivoImpressao();
    QString arquivoReservado_;
    bool imprimirExportacao(double chave, const QString& textoChave, const QString& sqlLayout,
                            const QString& idLayout, const QString& descricao, bool inativo);
    // The record of a second copy the printer took: lot, reason, workstation and, where the
    // database's table has the column, the box.
    void inserirSegundaVia();
    // The request's record of a label the printer took (TEtiqueta::registroEntrega).
    void registrarEntrega();
    // A label the printer took: its records are written and it is reported as printed. A record
    // that cannot be written does not make the label one that did not print (it is out, and would
    // print twice if sent again): the report says what was not recorded.
    void informarImpressa();
    // Before the first label that goes to a network label printer, asks the printer for its status
    // (unless it left the question unanswered less than a minute ago); false (with the message
    // shown) when it reports a condition in which it cannot print.
    bool impressoraPronta();
    // Reports the current label to the screen that follows the run (see TAcompanhamentoEtiquetas).
    void informarSituacao(TSituacaoEtiqueta::Estado estado, const QString& motivo = QString());
    void informarEncerramento();
    // The outcome of the run's last label, handed over with the run's end.
    std::optional<TSituacaoEtiqueta> situacaoFinal_;
    void registrarSituacao(TSituacaoEtiqueta::Estado estado, const QString& motivo) const;
    // Waits, waking early when the run is asked to stop.
    void esperar(int ms);
    // The steps that follow every label on the user-interface thread, in one hand-over, made when
    // the request gave any of their controls or data sets.
    void atualizarTelaAposEtiqueta();
    bool atualizaTelaAposEtiqueta_ = false;

    // What the run's labels share, read once (see TLeiturasEtiqueta): the run's own, or those of
    // the operator's action the run belongs to.
    std::shared_ptr<TLeiturasEtiqueta> leituras_;
    TLeiturasEtiqueta& lidos_;
    // Where the port's bytes go, by the run's port map; a port that cannot be resolved raises its
    // error each time it is asked for.
    const platform::print::Target& alvoDaPorta(const QString& porta);

    platform::ConnectionParams conexao_;
    platform::ConnectionPool* pool_;
    bool statusConsultado_ = false;
    // Why the printer cannot print, when the current label found it so: it reported a condition
    // (paper out...) or did not take the connection. The run's (and its action's) later labels
    // for that printer are not made.
    QString impressoraIndisponivel_;
    bool semConexao_ = false;  // ... because it could not be reached (not a condition it reported)
    // Whether the operator is to be told that the printer cannot print: false when another run of
    // the same action already told it.
    bool avisarIndisponivel();
    QString motivoCancelamento_;      // the first reason the current label was cancelled with
    // The run ended because the server dropped its connection (set before the error escapes).
    bool conexaoPerdida_ = false;
    // The reason of a cancellation that failed: the label's records are still to be undone.
    std::optional<QString> cancelamentoPendente_;
};

// One field of an export layout as the layout tables describe it.
struct CampoLayoutExp {
    QString tipo;             // "V": a column; "U": a column sent as hexadecimal text; else a fixed text
    QString conteudo;         // the fixed text, or the name of the column in the layout's statement
    QString formato;          // format model of a number or date column
    bool fixo = false;        // the record has fixed widths
    bool elimina = false;     // blanks around the value are removed
    QString ordemRegistro;    // names the expression's column: "X" and the order
    platform::Value tamanho;  // the width of a fixed record
};

// The column of the layout's statement that a "V" or "U" field names.
struct ColunaLayoutExp {
    QString nomeServidor;  // as the server reported it
    platform::FieldType tipo = platform::FieldType::Unknown;
};

// Appends the select expression of one field of an export layout to `sql` ("SELECT " before the first
// one, a comma and a line break before the others); nothing when the column's type has no text form.
// `coluna` is the column the field names (nullptr when the statement has none). Fixed texts and
// format models become SQL literals and column names quoted identifiers. Raises platform::Error for
// a missing column, a width that is no whole number from 0 to 32767 or a record order that is no
// whole number (digits only).
void MontarExpressaoCampoLayout(const platform::Dialect& dialeto, const CampoLayoutExp& campo,
                                const ColunaLayoutExp* coluna, QString& sql);

// Forgets which network printers left their status query unanswered (they are not asked again for a
// minute): the next run asks every printer again.
void EsquecerStatusImpressoras();

// Creates the run of a request and starts it; the run frees itself when it ends, so the returned
// pointer must not be used once it may have ended. An internal label request prints one label whose
// template receives the label count. Raises platform::Error when the library is not connected.
TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etiquetaInterna);
// The same with the session's connection parameters as ParametrosConexaoEtiquetas() gave them (a
// caller starting many runs at once reads them once).
TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etiquetaInterna, const platform::ConnectionParams& conexao);
// What a run's own connection is opened with: the host session's parameters and current company.
// Raises the error CriarEtq raises when the library is not connected.
platform::ConnectionParams ParametrosConexaoEtiquetas();
// Raises the error CriarEtq raises when the library is not connected.
void ConferirConexaoEtiquetas();
