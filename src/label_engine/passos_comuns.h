#pragma once

// What the production steps of a label share: parameters bound from the request's values, numbers
// written in messages, and a label that fails its validation.

#include <QString>

#include "label_engine/gera_etiqueta_producao.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"

namespace passos {

// A float parameter from a variant: empty and null give a NULL; any other value is bound as it is
// and must be a number when the statement runs.
inline void comoFloat(platform::Query& q, const QString& nome, const platform::Value& valor) {
    platform::Param& p = q.paramByName(nome);
    p.setDataType(platform::FieldType::Float);
    p.setValue(valor.isNullOrEmpty() ? platform::Value::null() : valor);
}

// A float parameter from a variant converted to a number now (a value that is no number raises).
inline void comoNumero(platform::Query& q, const QString& nome, const platform::Value& valor) {
    platform::Param& p = q.paramByName(nome);
    p.setDataType(platform::FieldType::Float);
    p.setValue(valor.isNullOrEmpty() ? platform::Value::null()
                                     : platform::Value::fromDouble(valor.toDouble()));
}

// A parameter of the given type from a variant, passed unchanged (empty gives a NULL).
inline void comoVariante(platform::Query& q, const QString& nome, platform::FieldType tipo,
                         const platform::Value& valor) {
    platform::Param& p = q.paramByName(nome);
    p.setDataType(tipo);
    p.setValue(valor.isEmpty() ? platform::Value::null() : valor);
}

// A number as the messages write it: whole numbers without decimals, others with the workstation's
// decimal separator.
inline QString textoNumero(double valor) {
    return platform::FormatSettings::formatFloat(valor);
}

// The label fails its validation: the operator is told why (with the error sound) and the run
// waits until the message is closed.
inline void reprova(TGeraEtiquetaTesteira& t, const QString& texto, int tamanhoFonte) {
    t.validouEtq = false;
    t.Mensagem(texto, tamanhoFonte, true);
}

// Line break inside operator messages.
inline const QString kQuebra = QStringLiteral("\r");

}  // namespace passos
