#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "label_engine/etiqueta.h"

namespace Ui {
class TF_SegundaVia;
}

// The second copy of a printed box's label ("Segunda via"): the box, typed or read from its label,
// and the reason, chosen from the reasons of second copies. "Reimprimir" asks `confere` whether the
// box can be printed again (it tells the operator why not, and the dialog stays open); "Cancelar"
// and Esc leave without printing.
class TF_SegundaVia : public QDialog {
    Q_OBJECT
public:
    explicit TF_SegundaVia(QWidget* parent, const QString& caixa = {});
    ~TF_SegundaVia() override;

    Ui::TF_SegundaVia* form() const { return ui.get(); }
    // What was typed or read in "Caixa" (a box number or a box label's code).
    QString caixa() const;
    // The chosen reason's key (0 when none was chosen).
    int motivo() const;

    std::function<bool()> confere;

    void B_ReimprimirClick();

private:
    std::unique_ptr<Ui::TF_SegundaVia> ui;
};

// The request of a second copy of box `caixa`, from the request its label was printed with: one
// label, the box keeps its number, marked as a second copy with the reason and this workstation,
// and its entry lot, looked up by the box number (none when the box has no entry lot).
TEtiqueta PedidoSegundaVia(TEtiqueta pedido, const QString& caixa, int motivo);
