#pragma once

#include <memory>

#include "forms_framework/base_forms.h"
#include "platform/db/dataset.h"

class TF_ConferenciaFisicaRedespacho;
class TFr_LeituraItens;

namespace Ui {
class TF_ConferenciaFisicaRedespachoDetalhe;
}

// The physical check of one redispatch: the counted quantities and closing ("Fechar") or reopening
// ("Reabrir") the redispatch; each change of situation refreshes the opener's redispatch list.
class TF_ConferenciaFisicaRedespachoDetalhe : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespachoDetalhe(TF_ConferenciaFisicaRedespacho* tela);
    ~TF_ConferenciaFisicaRedespachoDetalhe() override;

    // Set by the opener before showing.
    double ano_ordem_compra = 0;
    double numero_ordem_compra = 0;
    QString situacao_fechamento_redespacho;

    platform::Query* Q_CabecalhoDetalhes;
    platform::Query* Q_ItemOrdemCompra;
    platform::UpdateSql UPD_ItemOrdemCompra;

    Ui::TF_ConferenciaFisicaRedespachoDetalhe* form() const { return ui.get(); }

    void FormShow() override;
    void B_SairClick() override;
    void B_ConferirClick();
    void Q_CabecalhoDetalhesBeforeOpen();
    void Q_ItemOrdemCompraBeforeOpen();
    void Q_ItemOrdemCompraAfterPost();

private:
    void mostraEAtualiza();
    // The order's redispatch situation as stored ('P' when none; empty when the order is gone).
    QString situacaoAtual();
    // After another user changed the redispatch: the form and the screen's list as it now stands.
    void atualizaAposOutroUsuario();
    // The counted quantities with the boxes read, in one transaction (EditaEGravaItens).
    void gravaItens();
    TF_ConferenciaFisicaRedespacho* tela_;
    std::unique_ptr<Ui::TF_ConferenciaFisicaRedespachoDetalhe> ui;
    int colunaQuantidade_ = 3;
    TFr_LeituraItens* leitura_;  // counting by scanning, above the items
};
