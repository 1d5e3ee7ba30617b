#pragma once

#include <memory>

#include "forms_framework/base_forms.h"
#include "platform/db/dataset.h"

class TF_ConferenciaFisicaRedespacho;
class TFr_LeituraItens;

namespace Ui {
class TF_ConferenciaFisicaRedespachoComprasDetalhe;
}

// The physical check of one purchase order: the counted quantity of every material, the entry
// invoice's number and series, and closing ("Fechar") or reopening ("Reabrir") the check. It works
// on the current purchase row of the check screen that opened it.
class TF_ConferenciaFisicaRedespachoComprasDetalhe : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespachoComprasDetalhe(TF_ConferenciaFisicaRedespacho* tela);
    ~TF_ConferenciaFisicaRedespachoComprasDetalhe() override;

    // Set by the opener before showing: the invoice the check had when the form was opened.
    double Numero_Nota_Entrada = 0;
    QString Serie;

    platform::Query* Q_CabecalhoDetalhes;
    platform::Query* Q_ItemConferenciaFisica;
    platform::UpdateSql UPD_CabecalhoDetalhes;
    platform::UpdateSql UPD_ItemConferenciaFisica;

    Ui::TF_ConferenciaFisicaRedespachoComprasDetalhe* form() const { return ui.get(); }

    void FormShow() override;
    void B_SairClick() override;
    void B_GravarClick();
    void B_ConferirClick();
    void Q_CabecalhoDetalhesBeforeOpen();
    void Q_CabecalhoDetalhesBeforePost();
    void Q_CabecalhoDetalhesAfterPost();
    void Q_ItemConferenciaFisicaBeforeOpen();
    void Q_ItemConferenciaFisicaAfterPost();

private:
    void mostraEAtualiza();
    QString BuscaSituacaoConferencia(double idConferencia);
    QString BuscaSituacaoRedespacho();
    bool ExisteQuantidadeConferida(double idConferencia);
    void AtualizaNotaEntrada();
    // Writes the header's change: posts it when it is being edited, or writes again a change whose
    // earlier write failed (it is still pending), so that no action leaves it unwritten unnoticed.
    void gravaCabecalho();
    // Writes the check's new situation ('F' with the session's user and the server's date, 'A'
    // without them); false, with nothing written, when no quantity of the check has been counted.
    bool fechaConferencia(const QString& nova);
    double idConferencia() const;
    // The counted quantities with the boxes read, in one transaction (EditaEGravaItens).
    void gravaItens();
    void confirmaGravacao(const platform::Query& gravacao);

    TF_ConferenciaFisicaRedespacho* tela_;
    std::unique_ptr<Ui::TF_ConferenciaFisicaRedespachoComprasDetalhe> ui;
    int colunaQuantidade_ = 3;
    QString situacaoExibida_;  // the check's situation as the form shows it
    TFr_LeituraItens* leitura_;   // counting by scanning, above the items
};
