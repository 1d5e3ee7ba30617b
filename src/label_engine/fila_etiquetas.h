#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

#include "label_engine/acompanhamento_etiquetas.h"
#include "label_engine/etiqueta.h"
#include "platform/db/connection_params.h"

// The labels a screen sent to print, each one run of the label engine of its own (its own request,
// box number, outcome and print lock), and what became of each. Sending a label queues its run; the
// runs wait in the engine's queue of work, served by a few threads, so that a click of thousands of
// labels costs an entry each and never stalls the screen. The runs of one action share a
// TCliqueImpressao: a printer found unable to print stops the action's later labels, with one
// message. Lives on the user-interface thread; the runs report to it there.
class TFilaEtiquetas : public QObject {
    Q_OBJECT
public:
    struct Entrada {
        qint32 id = 0;           // the run's number (TEtiqueta::idAcompanhamento)
        QString descricao;       // what the operator knows the label by ("501 - Sal grosso")
        int etiqueta = 0;        // the label's place among the labels of its item (1-based)...
        int total = 0;           // ... and how many the item had
        QString numeroCaixa;     // once drawn
        TSituacaoEtiqueta::Estado estado = TSituacaoEtiqueta::Estado::Aguardando;
        QString motivo;          // why it did not print
        std::shared_ptr<const TEtiqueta> pedido;  // the request, shared by the labels of an item
        std::shared_ptr<TCliqueImpressao> acao;   // the operator's action the label belongs to
    };

    explicit TFilaEtiquetas(QObject* parent = nullptr);

    // Starts an action of the operator: the runs queued until the next one share it.
    void novaAcao();
    // Queues `quantidade` runs of one label of `pedido` each, in the current action. Raises
    // platform::Error when the library is not connected (nothing queued then). The entries are
    // shown and their runs queued a slice (kFatia) at a time, one slice now and the others from the
    // event loop, so that the screen answers while thousands are queued.
    void enfileirar(const TEtiqueta& pedido, int quantidade, const QString& descricao);
    // Queues once more, as one new action, every label that did not print (refused before printing,
    // cancelled, or left when its run ended early); each goes back to waiting under a new run number.
    // The number of labels queued.
    int reimprimirNaoImpressas();

    // Labels that did not print and can be sent again.
    int naoImpressas() const { return naoImpressas_; }
    const QList<Entrada>& entradas() const { return entradas_; }

signals:
    // Entries [primeira, primeira + quantidade) were added.
    void adicionadas(int primeira, int quantidade);
    // The entry at `indice` changed.
    void atualizada(int indice);

private:
    void situacao(const TSituacaoEtiqueta& s);
    void encerrada(qint32 id);
    void iniciar(int indice, const platform::ConnectionParams& conexao);
    void mudarEstado(int indice, TSituacaoEtiqueta::Estado estado, const QString& motivo);
    // Shows the next slice of entries and queues the next slice of runs; schedules itself again
    // while any is left. A run that could not be queued did not print, nor did those after it.
    void continuar();
    static constexpr int kFatia = 100;

    TAcompanhamentoEtiquetas* acompanhamento_;
    std::shared_ptr<TCliqueImpressao> acao_;
    QList<Entrada> entradas_;
    QHash<qint32, int> indices_;  // run number -> entry
    qint32 ultimaExecucao_ = 0;
    int naoImpressas_ = 0;
    qsizetype mostradas_ = 0;   // entries announced with adicionadas()
    std::deque<int> aIniciar_;  // entries whose run is still to be queued
    bool agendada_ = false;
};
