#pragma once

#include <QObject>
#include <QString>

// What became of one label of a run, as the run reports it to the screen that started it.
struct TSituacaoEtiqueta {
    enum class Estado {
        Aguardando,   // the run waits for the print lock or has not reached this label
        Imprimindo,   // the label has its box number and is being made and printed
        Impressa,     // the label's bytes were handed to the printer
        Cancelada,    // the label did not print; its records were undone with `motivo`
        NaoImpressa,  // the label was refused before printing (validation) or the run ended early
    };
    qint32 idAcompanhamento = 0;  // the caller's number for the run (TEtiqueta::idAcompanhamento)
    int etiqueta = 0;             // 1-based label of the run
    int totalEtiquetas = 0;
    QString numeroCaixa;
    Estado estado = Estado::Aguardando;
    QString motivo;  // why it was cancelled or not printed
};

// The screen's end of a run's reports: the run emits `atualizada` on the user-interface thread
// through its synchronised steps, once when a label gets its box number and once with its
// outcome, and `encerrada` when the run ends (on whatever path). An object that is gone (its screen
// was closed) receives nothing; the runs go on.
class TAcompanhamentoEtiquetas : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The operator's words for a state ("Aguardando", "Imprimindo", "Impressa", "Cancelada",
    // "Não impressa").
    static QString textoEstado(TSituacaoEtiqueta::Estado estado);

signals:
    void atualizada(const TSituacaoEtiqueta& situacao);
    void encerrada(qint32 idAcompanhamento);
};
