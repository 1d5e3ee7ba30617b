#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QList>
#include <QSet>
#include <exception>
#include <functional>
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

// The count readings belong to: the company of the order, the order and, for a purchase check,
// the check (null for the count of a redispatch).
struct TContagemLeitura {
    double empresa = 0;
    double ano = 0;
    double numero = 0;
    platform::Value idConferencia = platform::Value::null();
};

// Counting by scanning, above the item grid of a detail form ("Leitura"). Every code read finds its
// item of the check and adds to its "Quantidade Conferida" through the items' dataset, as typing
// does (the same cached changes, written by the form's own "Gravar", "Fechar" and "Sair"):
// - a GTIN (EAN-13, EAN-8, UPC-A, GTIN-14) found among the materials' supplier codes adds the
//   code's quantity (one unit, or the units of a supplier's box);
// - a GS1 code adds, for its GTIN's material, the net weight when the material is counted in the
//   weight's unit, else its count (30)/(37) of the code's quantity, else the code's quantity;
// - a box label of the label engine adds the box's quantity to its material. A box counts once, in
//   one count, whoever reads it and whenever: a box read again in this form, or already counted
//   (in this count, another check or a redispatch of the company), is refused. Box numbers are
//   compared normalised (NumeroCaixaNormalizado). The boxes read are written with the count that
//   includes them, in its transaction (gravaContagem); a form opened again knows the boxes its
//   count holds, and "Desfazer leitura" takes them back too (the box is freed with the count
//   that leaves it out).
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
    // readings are taken only while `contando`, into `contagem`, whose boxes already counted are
    // the first readings "Desfazer leitura" can take back.
    void reiniciar(bool contando, const TContagemLeitura& contagem = TContagemLeitura());

    // Runs `grava`, the form's write of the count, which calls gravaCaixas() inside its
    // transaction. When another count took one of the boxes read first, nothing was written: the
    // box leaves this count (its quantity is taken off its item), the clerk is told which box and
    // where it was counted, and the action ends there (SilentAbort).
    void gravaContagem(const std::function<void()>& grava);
    // Inside the count's transaction: the boxes read are written and the boxes taken back removed.
    void gravaCaixas();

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
        QString caixa;             // as read
        QString caixaNormalizada;  // the box's key
        QString material;
        bool gravada = false;    // the count that holds the box is written
        bool anterior = false;   // read before this form was opened
    };
    // Boxes another count took first, at the write of this one.
    struct CaixasJaContadas : std::exception {
        QStringList caixas;  // normalised
        const char* what() const noexcept override { return "boxes already counted"; }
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
    // Refuses a box read that was counted before (in this count or another), saying where.
    void recusaCaixaContada(const QString& caixa, const QString& normalizada);
    // Where a count that holds a box is: "nesta conferência", "na conferência 9302 da ordem de
    // compra 2025/302", "no redespacho da ordem de compra 2025/201"; empty when no count holds it.
    QString ondeContada(const QString& normalizada);
    void carregaCaixasContadas();
    // Takes the boxes another count took first out of this count, and says so.
    void retiraCaixas(const QStringList& caixas);
    void atualizaDesfazer();
    void bindContagem(platform::Query& q) const;

    platform::ui::DBGrid* grade_;
    platform::Query* itens_;
    std::unique_ptr<Ui::TFr_LeituraItens> ui;
    bool contando_ = false;
    QList<Leitura> leituras_;
    TContagemLeitura contagem_;
    QSet<QString> caixasExcluir_;   // boxes written with the count, taken back since (normalised)
    QSet<int> linhasLidas_;          // items read in this form (tinted)
    bool caixasNaTransacao_ = false;  // gravaCaixas ran in the write now under way
};
