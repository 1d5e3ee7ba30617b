#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/db/dataset.h"
#include "platform/db/value.h"

// A slaughter lot of a box with the pieces of the box that come from it.
struct TLoteAbate {
    platform::Value idLoteAbate;
    platform::Value quantidadePeca;
};

// The slaughter lots of a box: a list of texts, each carrying its lot object. A request hands the
// list and its objects over to the run it starts: the run frees them once it has linked the first
// valid label (or when it ends), so the caller allocates them with new and never touches them again.
using TListaLoteAbate = QList<QPair<QString, TLoteAbate*>>;

// Frees a list of slaughter lots with its objects and leaves the pointer empty.
void LiberaListaLoteAbate(TListaLoteAbate*& lista);

// The label request: everything a run of labels needs, filled by the calling screen and copied
// into the run. A default-constructed request is the initial state: numbers 0, flags false, texts
// empty, variants empty (distinct from null) and no references. The references point to controls
// and datasets of the calling screen; the request never owns them, and one that is gone is skipped.
struct TEtiqueta {
    QPointer<QProgressBar> BarraProgressao;                       // 1
    QPointer<QStatusBar> BarraStatus;                             // 2
    QPointer<platform::Query> Q_Rastreabilidade;                  // 3
    QPointer<platform::Query> Q_Resumo;                           // 4
    QPointer<platform::Query> Q_BuscaPallet;                      // 5
    QPointer<platform::Query> Q_SaldoProducao;                    // 6
    qint32 iteracaoEtiquetas = 0;                                 // 7
    bool geraLoteEntrada = false;                                 // 8
    bool geraProducaoAutomatica = false;                          // 9
    bool validaTesteira = false;                                  // 10
    bool seta2ViaImpressa = false;                                // 11
    platform::Value idMotivoSegundaVia;                           // 12
    bool validaPcPrdRastreabilidade = false;                      // 13
    bool atualizaPrateleira = false;                              // 14
    bool usaSpoolImpressora = false;                              // 15
    bool imprimeTesteira = false;                                 // 16
    bool utilizaRendimento = false;                               // 17
    bool OrdemProducaoGenerica = false;                           // 18
    bool retornoValidacaoTesteira = false;                        // 19
    qint32 qtdEtiquetas = 0;                                      // 20
    bool validaQtdMinima = false;                                 // 21
    qint32 qtdPcMinima = 0;                                       // 22
    bool validaQtdMaxima = false;                                 // 23
    qint32 qtdPcMaxima = 0;                                       // 24
    bool validaPesoMinimoMaximo = false;                          // 25
    double pesoMinimo = 0;                                        // 26 (extended real)
    double pesoMaximo = 0;                                        // 27 (extended real)
    bool ImprimePallet = false;                                   // 28
    double PreEtiquetaID = 0;                                     // 29
    double PreEtiquetaQtdePecas = 0;                              // 30
    QString PreEtiquetasLeitura;                                  // 31
    platform::Value idLoteEntradaGerado;                          // 32
    QString origemProcessoLinha;                                  // 33
    QString operacaoProcessoTela;                                 // 34
    double sequencialProduto = 0;                                 // 35
    QString codigoProduto;                                        // 36
    QString unidadeMedidaProduto;                                 // 37
    QString tipoPrateleira;                                       // 38
    QString portaImpressora;                                      // 39
    qint32 qtdPC = 0;                                             // 40
    bool validaTara = false;                                      // 41
    double tara = 0;                                              // 42 (extended real)
    double taraEmbalagem = 0;                                     // 43 (extended real)
    double taraCaixa = 0;                                         // 44 (extended real)
    bool validaPeso = false;                                      // 45
    double pesoLiquido = 0;                                       // 46 (extended real)
    double pesoBruto = 0;                                         // 47 (extended real)
    platform::TDateTime dataProducao = 0;                         // 48
    platform::TDateTime dataImpressa = 0;                         // 49
    bool validarDataValidade = false;                             // 50
    platform::TDateTime dataValidade = 0;                         // 51
    platform::Value dataAbate;                                    // 52
    platform::Value dataCongelamento;                             // 53
    platform::Value sexo;                                         // 54
    qint32 producao = 0;                                          // 55
    qint32 reimpressao = 0;                                       // 56
    qint32 reprocessamento = 0;                                   // 57
    qint32 reclassificacao = 0;                                   // 58
    double tipoMovimento = 0;                                     // 59
    QString especieMovimento;                                     // 60
    QString numeroCaixa;                                          // 61
    QString codigoSif;                                            // 62
    double numeroLote = 0;                                        // 63
    double idParametroLote = 0;                                   // 64
    platform::Value idLocalProducao;                              // 65
    platform::Value tipoEmbalagem;                                // 66
    platform::Value idOrdemVenda;                                 // 67
    platform::Value idTabelaPcp;                                  // 68
    platform::Value idItemTabelaPcp;                              // 69
    platform::Value idLoteAnteriorRep;                            // 70
    QString cracha;                                               // 71
    platform::Value idCarcacaPesagem;                             // 72
    platform::Value idLoteEntrada;                                // 73
    qint32 banda = 0;                                             // 74
    double idLinhaProducao = 0;                                   // 75 (extended real)
    platform::Value codigoEmpresa;                                // 76
    bool validaIdiomaProduto = false;                             // 77
    platform::Value idIdioma;                                     // 78
    double idLayoutImpressao = 0;                                 // 79
    double idLayoutImpressaoSecundaria = 0;                       // 80
    bool imprimeCodigoFabricaCodBar = false;                      // 81
    QString codigoFabricaCodBar;                                  // 82
    QString sqlFixaImpressao;                                     // 83
    platform::Value codigoCliente;                                // 84
    platform::Value codigoProdutoSimilar;                         // 85
    platform::Value sequencialProdutoSimilar;                     // 86
    platform::Value idPallet;                                     // 87
    platform::Value idGancheira;                                  // 88
    qint16 atualizaLoteAbate = 0;                                 // 89
    QString nomeTerminal;                                         // 90
    TListaLoteAbate* listaLoteAbate = nullptr;                    // 91
    double pesoPadraoReal = 0;                                    // 92
    bool utilizaProcessoProducao = false;                         // 93
    double idProcesso = 0;                                        // 94
    QString agruparProcesso;                                      // 95
    QPointer<QWidget> pnlConfirmaPesagem;                         // 96
    QPointer<QTimer> TimerConfirmaPesagem;                        // 97
    double qtdeVara = 0;                                          // 98
    double idRecipienteIndustrial = 0;                            // 99
    double taraTotalVara = 0;                                     // 100
    double pesoRecipiente = 0;                                    // 101
    QPointer<platform::Query> Q_EtiquetaInterna;                  // 102
    QString rastreabilidade;                                      // 103
    QPointer<platform::Query> Q_ParametrosAdicionais;             // 104
    bool etiquetaInterna = false;                                 // 105
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;   // 106
    QString dataBaseName;                                         // 107
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;  // 108
    QString codigoBarrasEtiquetaInterna;                          // 109
    platform::Value idRecepcaoOrigem;                             // 110
    platform::Value idRastreioOrigem;                             // 111
    bool etiquetaRetornoMateriaPrima = false;                     // 112
    double pesoRetornoMateriaPrima = 0;                           // 113
    double qtdeEtiquetaRetorno = 0;                               // 114

    // Beyond the classic request: where the run reports each label's progress (on the
    // user-interface thread; skipped when absent or gone) and the caller's number for the run.
    QPointer<class TAcompanhamentoEtiquetas> acompanhamento;
    qint32 idAcompanhamento = 0;
    // The runs one action of the operator started (one "Imprimir"): once one of them finds its
    // printer unable to print, the others end without a box number (see TCliqueImpressao).
    std::shared_ptr<class TCliqueImpressao> clique;
    // A record of each label the printer took, written by the run right after the label was
    // delivered (never for a label that did not print, nor for a second copy, which has its own):
    // a statement of the catalog run on the run's connection with `parametrosEntrega` and, where
    // the statement names them, the label's box number as printed (NUMERO_CAIXA) and normalised
    // (NUMERO_CAIXA_NORMALIZADO). Empty: no record.
    QString registroEntrega;
    QList<QPair<QString, platform::Value>> parametrosEntrega;
};

// The process-wide lock of port printing, padded so that it shares its cache line with nothing.
// A lock that a run can wait for with a time limit (so that a run asked to stop gives up waiting).
class TFixCriticalSection {
public:
    void Enter() {
        std::unique_lock lock(mutex_);
        livre_.wait(lock, [this] { return !ocupada_; });
        ocupada_ = true;
    }
    // Waits at most `ms` milliseconds; true when the lock is now held.
    bool TryEnter(int ms) {
        std::unique_lock lock(mutex_);
        if (!livre_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !ocupada_; })) return false;
        ocupada_ = true;
        return true;
    }
    void Leave() {
        {
            std::lock_guard lock(mutex_);
            ocupada_ = false;
        }
        livre_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable livre_;
    bool ocupada_ = false;
    char FDummy[128 - sizeof(std::mutex) - sizeof(std::condition_variable) - sizeof(bool)] = {};
};
static_assert(sizeof(TFixCriticalSection) == 128);

// The one lock of the process, created with the engine's module and kept until the process ends.
extern TFixCriticalSection SecaoCriticaImpressao;
