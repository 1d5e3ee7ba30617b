#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace platform {
class Query;
}
namespace Ui {
class TF_RevisaoConferencia;
}

// The order a count belongs to, as its review needs it.
struct TPedidoConferido {
    double ano = 0;
    double numero = 0;
    double empresa = 0;                   // whose receiving tolerance applies
    std::optional<double> idConferencia;  // the purchase check; none for a redispatch
};

// One material of the count beside its order (quantities in ten-thousandths).
struct TItemRevisado {
    QString material;
    QString nome;
    QString unidade;
    qint64 pedida = 0;     // ordered (all lines of the material)
    qint64 recebida = 0;   // received before
    qint64 conferida = 0;  // counted now (nothing counted: 0)

    // What was still to receive; never below zero.
    qint64 aReceber() const { return std::max<qint64>(pedida - recebida, 0); }
    qint64 diferenca() const { return conferida - aReceber(); }
    // Counted beyond what is to receive plus `toleranciaCentesimos` hundredths of a percent of it.
    bool acimaDaTolerancia(qint64 toleranciaCentesimos) const;
};

// The review of a count that differs from its order: every item with what was ordered, received
// before, counted now and the difference (short in red, over in blue). "Recontar" goes back to the
// form; "Confirmar fechamento" goes on closing. When an item is over beyond the company's tolerance,
// the closing goes on only once a user with the right to accept it (the database role
// KAVRO_EXCESSO_RECEBIMENTO) has signed in here with the password: the database records the
// confirmation of every such item with that user and the server's time.
class TF_RevisaoConferencia : public QDialog {
    Q_OBJECT
public:
    TF_RevisaoConferencia(QWidget* parent, const TPedidoConferido& pedido, QList<TItemRevisado> itens,
                          qint64 toleranciaCentesimos);
    ~TF_RevisaoConferencia() override;

    Ui::TF_RevisaoConferencia* form() const { return ui.get(); }
    const QList<TItemRevisado>& itensAcimaDaTolerancia() const { return excessos_; }

    void B_ConfirmarClick();

private:
    // Signs in as the user typed, on a connection of its own, and records the confirmation there.
    void RegistraConfirmacao(const QString& usuario, const QString& senha);

    std::unique_ptr<Ui::TF_RevisaoConferencia> ui;
    TPedidoConferido pedido_;
    QList<TItemRevisado> itens_;
    QList<TItemRevisado> excessos_;
    qint64 tolerancia_;
};

// Before "Fechar" writes a count: compares the counts of `itens` (the form's items dataset, with
// CODIGO_MATERIAL, MATERIAL, CODIGO_UNIDADE_MEDIDA and QUANTIDADE_CONFERIDA; what was typed already
// posted) with what is still to receive on the order. When they differ, shows the review: true to
// go on closing, false when the clerk goes back to recount (nothing was written). When they agree,
// or nothing at all was counted (the form's own rules speak then), no review: true.
bool RevisaConferencia(QWidget* form, const platform::Query& itens, const TPedidoConferido& pedido);
