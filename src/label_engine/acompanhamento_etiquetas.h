#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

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

// The screen's end of a run's reports: the run emits `atualizada` on the user-interface thread,
// once when a label gets its box number and once with its outcome, and `encerrada` when the run
// ends (on whatever path). The reports of all runs reach that thread in batches (those made within
// a few tens of milliseconds together), in the order each run made them. An object that is gone
// (its screen was closed) receives nothing; the runs go on.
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

// The runs of one action of the operator (one "Imprimir" of the label form, each label a run of its
// own). When a run finds its printer unable to print (it reports paper out, an open head, a pause, or
// it does not take the connection), it says so here, and the runs of the same action still to come
// for that printer end without drawing a box number, writing a record or showing a message: the
// operator was told once. Shared by the runs (any thread).
struct TLeiturasEtiqueta;

class TCliqueImpressao {
public:
    // What the action's runs share of their reads (layouts, templates, printer status...): made by
    // the first run that asks, with `fazer`.
    template <typename Fazer>
    std::shared_ptr<TLeiturasEtiqueta> leituras(Fazer fazer) {
        std::lock_guard trava(mutex_);
        if (!leituras_) leituras_ = fazer();
        return leituras_;
    }

    // Records that the printer of `porta` cannot print, and why (the operator's words). True for the
    // first run that says so.
    bool marcarIndisponivel(const QString& porta, const QString& motivo);
    // Why the printer of `porta` cannot print, when a run of this action found it so.
    std::optional<QString> indisponivel(const QString& porta) const;

private:
    mutable std::mutex mutex_;
    QMap<QString, QString> portas_;  // trimmed port name -> why
    std::shared_ptr<TLeiturasEtiqueta> leituras_;
};
