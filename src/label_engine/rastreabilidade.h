#pragma once

// The traceability rules of the label validation: the pieces still available on a traced
// production order, the balance of the traced reception a label comes from, and the balance of a
// raw-material return. They only read the plant's records and decide.

#include <QString>

#include "platform/db/value.h"

class TGeraEtiquetaTesteira;

// One traced reception item of raw material: what was received and what was produced from it.
struct TRastreioOrigem {
    double idOrdemRecebimento = 0;
    platform::TDateTime dataRecebimento = 0;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};

// Fills `rastreio` from the traced reception item (on "Data_Base"); without such an item every
// number is 0 and the unit empty. Errors reach the caller.
void BuscarRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem);

// The pieces labelled for the order item may not exceed what the heads and carcasses that entered
// the order can yield. Any error rejects the label without a message.
void ValidarPecasRestantesRastreabilidade(TGeraEtiquetaTesteira& t);
// A label of a traced reception may not weigh more than what is left of it (products in kg only).
// Errors reach the caller.
void ValidarSaldoRastreioOrigem(TGeraEtiquetaTesteira& t);
// A raw-material return may not return more weight than entered the deboning of the order. Errors
// are ignored.
void ValidarSaldoRetornoMateriaPrima(TGeraEtiquetaTesteira& t);
