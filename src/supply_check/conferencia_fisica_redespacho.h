#pragma once

#include <memory>

#include "forms_framework/base_forms.h"
#include "platform/db/dataset.h"
#include "platform/db/stored_proc.h"

namespace Ui {
class TF_ConferenciaFisicaRedespacho;
}

// The screen "Conferência Física de Suprimentos": purchase orders awaiting or undergoing their
// physical check ("Compras") and redispatches ("Redespachos") of one receiving company and a range
// of expected delivery dates; "Conferir" starts the check of the current row.
class TF_ConferenciaFisicaRedespacho : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespacho(QWidget* parent = nullptr);
    ~TF_ConferenciaFisicaRedespacho() override;

    Ui::TF_ConferenciaFisicaRedespacho* form() const { return ui.get(); }

    platform::Query* Q_Empresa;
    platform::Query* Qr_Compras;
    platform::Query* Q_Redespacho;
    platform::StoredProc SP_Gera_Conferencia_Fisica_Oc;
    platform::StoredProc SP_Gera_ordem_Compra_Redespacho;

    void FormCreate() override;
    void FormShow() override;
    void B_LocalizaClick();
    void PgC_SuprimentosChange();
    void Qr_ComprasBeforeOpen();
    void Q_RedespachoBeforeOpen();
    void Qr_ComprasAfterOpen();
    void Q_RedespachoAfterOpen();
    void View_RedespachoDblClick();
    void B_ConferirClick();
    void B_ImprimirEtiquetaClick();

    bool abaComprasAtiva() const;

private:
    void conferirCompra();
    void conferirRedespacho();
    // After the library adopted a connection again (a new DBSync): the lists and the company box
    // were closed with the old one and are read again.
    void reabreAposConexao();
    void ligaBotoes(bool linhas);
    // Searches the list again with the same filter and keeps its place: the row of the order that
    // was current (its first row), or the row that took its place when the order left the list.
    void reabreNaMesmaOrdem(platform::Query* lista);
    std::unique_ptr<Ui::TF_ConferenciaFisicaRedespacho> ui;
};
