#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QList>
#include <QSet>
#include <memory>

#include "platform/db/value.h"
#include "supply_check/codigo_lido.h"

namespace platform {
class Query;
}
namespace platform::ui {
class DBGrid;
}
namespace Ui {
class TFr_LeituraItens;
}

// The scan field. A barcode scanner types like a keyboard: the code's characters, then Enter or
// Tab; a person typing a code ends it the same way. The field keeps the focus from one code to the
// next (Enter does not move on as in the form's other fields), shows a GS character (FNC1, 0x1D,
// or Ctrl+]) as "␝", and Esc clears what it holds (an empty field leaves Esc to the form).
class TEdtLeitura : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdtLeitura(QWidget* parent = nullptr);

signals:
    // A code was ended by Enter (or by Tab after some text).
    void lido(const QString& texto);

protected:
    bool event(QEvent* event) override;
};

// Counting by scanning, above the item grid of a detail form ("Leitura"). Every code read finds its
// item of the check and adds to its "Quantidade Conferida" through the items' dataset, as typing
// does (the same cached changes, written by the form's own "Gravar", "Fechar" and "Sair"):
// - a GTIN (EAN-13, EAN-8, UPC-A, GTIN-14) found among the materials' supplier codes adds the
//   code's quantity (one unit, or the units of a supplier's box);
// - a GS1 code adds, for its GTIN's material, the net weight when the material is counted in the
//   weight's unit, else its count (30)/(37) of the code's quantity, else the code's quantity;
// - a box label of the label engine adds the box's quantity to its material; a box is counted once
//   (a box number read again while the form is open is refused).
// The item read becomes the grid's current row, is tinted, and the field says what was counted.
// A code that matches nothing, a material not in the check, a failed check digit or a quantity in
// another unit than the material's is refused: the field says why with the error sound, keeps the
// code (selected, so that the next reading replaces it), and nothing changes. "Desfazer leitura"
// takes back the last readings, one by one.
class TFr_LeituraItens : public QFrame {
    Q_OBJECT
public:
    // Places itself above `grade` (in the grid's own layout); `itens` is the grid's dataset, with
    // its fields CODIGO_MATERIAL, MATERIAL, CODIGO_UNIDADE_MEDIDA and QUANTIDADE_CONFERIDA.
    TFr_LeituraItens(platform::ui::DBGrid* grade, platform::Query* itens);
    ~TFr_LeituraItens() override;

    // The items were read again: what was read before is forgotten (it is either saved or gone);
    // readings are taken only while `contando`.
    void reiniciar(bool contando);

    Ui::TFr_LeituraItens* form() const { return ui.get(); }
    TEdtLeitura* edtLeitura() const;

private:
    // A reading that counted: the item's row, what the row held before (given back by "Desfazer
    // leitura"), the quantity added and the count it left, the box.
    struct Leitura {
        int linha = -1;
        platform::Value antes;
        qint64 quantidade = 0;
        qint64 depois = 0;
        QString caixa;
    };
    // What a code counts: the material and the quantity, in the material's unit.
    struct Contagem {
        QString material;
        qint64 quantidade = 0;
    };

    void ler(const QString& texto);
    void B_DesfazerLeituraClick();
    Contagem contagemDe(const TCodigoLido& codigo);
    int linhaDoMaterial(const QString& material) const;
    QString nomeItem(int linha) const;
    QString unidadeItem(int linha) const;
    // The item's counted quantity in ten-thousandths (nothing counted: 0).
    qint64 quantidadeDe(int linha) const;
    // Sets the item's counted quantity through edit/post, as typing does; the row stays current.
    void gravaQuantidade(int linha, const platform::Value& quantidade);
    void informa(const QString& texto, bool recusa);

    platform::ui::DBGrid* grade_;
    platform::Query* itens_;
    std::unique_ptr<Ui::TFr_LeituraItens> ui;
    bool contando_ = false;
    QList<Leitura> leituras_;
    QSet<QString> caixas_;  // box numbers read while the form is open
    QSet<int> linhasLidas_;
};
