#pragma once

#include <QColor>
#include <QHash>
#include <memory>
#include <optional>

#include "forms_framework/base_forms.h"
#include "label_engine/acompanhamento_etiquetas.h"
#include "label_engine/etiqueta.h"
#include "label_engine/fila_etiquetas.h"
#include "platform/db/dataset.h"

class TF_ConferenciaFisicaRedespacho;
class QFrame;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::ui {
class DBGrid;
}

namespace Ui {
class TF_ConferenciaFisicaRedespachoImprimeEtiqueta;
}

// The labels of the material of a checked order: the clerk sets the pieces per box of each item
// (which gives the number of labels), ticks the items, chooses the printer port and prints; every
// label is a run of the label engine of its own, started without waiting.
class TF_ConferenciaFisicaRedespachoImprimeEtiqueta : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespachoImprimeEtiqueta(TF_ConferenciaFisicaRedespacho* tela);
    ~TF_ConferenciaFisicaRedespachoImprimeEtiqueta() override;

    // Set by the opener: 0 from "Compras", 1 from "Redespachos", with the row's invoice (purchases)
    // or order and situation (redispatches).
    qint32 Redespacho = 0;
    double Numero_Nota_Entrada = 0;
    QString Serie;
    double numero_ordem_compra = 0;
    double ano_ordem_compra = 0;
    QString situacao_fechamento_redespacho;

    platform::Query* Q_CabecalhoDetalhes;
    platform::Query* Q_ItemConferenciaFisica;
    platform::Query* Q_Layout;
    platform::UpdateSql UPD_CabecalhoDetalhes;
    platform::UpdateSql UPD_ItemConferenciaFisica;

    Ui::TF_ConferenciaFisicaRedespachoImprimeEtiqueta* form() const { return ui.get(); }
    platform::ui::DBGrid* view_RecepcaoFisicaMaterial() const;
    QFrame* pnlDocumento() const;

    void FormShow() override;
    void Q_CabecalhoDetalhesBeforeOpen();
    void Q_ItemConferenciaFisicaBeforeOpen();
    void view_RecepcaoFisicaMaterialPECASPropertiesEditValueChanged(const QString& texto);
    std::optional<QColor> view_RecepcaoFisicaMaterialCustomDrawCell(int linha, int coluna) const;
    void B_ImprimirClick();
    // Checks the company's material label layout and starts the runs of the current item.
    void GerarEtiquetasItem();
    // Shows the first label of the current item as it would print, through the same checks and
    // the same filling of the layout as printing; nothing is printed or recorded.
    void B_VisualizarClick();
    // The runs this form started, one row per label, with its box number and outcome.
    QTreeWidget* filaImpressao() const;
    int ContarSelecionados() const;

    // The colour with its luminance replaced (HLS on the classic 0..240 scale).
    static QColor ClarearCor(const QColor& cor, int percentual);
    // The whole part of the value, plus 1 when its fraction is 0.1 or more.
    static double ArredondaQuantidade(double valor);
    // The most labels one item may ask for in one print; a click of more than kConfirmarEtiquetas
    // labels in all asks the operator to confirm the total first.
    static constexpr qint64 kMaximoEtiquetas = 100000;
    static constexpr qint64 kConfirmarEtiquetas = 1000;
    TFilaEtiquetas* fila() const { return fila_; }

private:
    // The checks of the company's layout and the label request of the current item; `etiquetas`
    // receives the item's label count. Refusals show their warning and raise SilentAbort.
    TEtiqueta MontarEtiquetaItem(int* etiquetas);
    // The print queue's rows follow the queue's entries.
    void linhasAdicionadas(int primeira, int quantidade);
    void linhaAtualizada(int indice);
    // "Reimprimir não impressas": the labels of the queue that did not print, sent again.
    void B_ReimprimirNaoImpressasClick();
    // Refuses (with a warning naming the item) a ticked item whose label count is not a whole number
    // from 1 to kMaximoEtiquetas; the total of labels of the ticked items otherwise.
    qint64 ConferirQuantidades();
    // "Segunda via": a printed box's label printed again as a second copy, with its reason. The box
    // is the queue's row chosen, or the one typed or read from its label in the dialog.
    void B_SegundaViaClick();
    // The request of a second copy of the box `lido` (a box number, or a box label's code: only its
    // box number counts), from what the database recorded when the printer took the box's label:
    // the box must have been printed for this form's order and company, and its label gets the
    // material and quantity recorded then. `caixa` receives the box number as printed, `descricao`
    // what the operator knows the label by; false (after a warning naming the box) when the box
    // has no second copy here.
    bool PedidoDaCaixa(const QString& lido, TEtiqueta* pedido, QString* caixa, QString* descricao);

    TF_ConferenciaFisicaRedespacho* tela_;
    TFilaEtiquetas* fila_;
    QPushButton* reimprimir_;
    QPushButton* segundaVia_;
    QList<QTreeWidgetItem*> linhasFila_;  // by the queue's entry
    std::unique_ptr<Ui::TF_ConferenciaFisicaRedespachoImprimeEtiqueta> ui;
    int colunaPecas_ = -1;
    int colunaImprimir_ = -1;
    int colunaQuantidade_ = -1;
};
