// Undoes the records of a label that could not be printed, so that no stock record stands for a
// box without a label: its shelf position, its entry lot (the database is told that the deletion
// is a print cancellation and why), and the lot that a reprocessed box had replaced.

#include "label_engine/gera_etiqueta_producao.h"
#include "platform/db/dataset.h"

using namespace platform;

namespace {

void comoFloat(Query& q, const QString& nome, const Value& valor) {
    Param& p = q.paramByName(nome);
    p.setDataType(FieldType::Float);
    p.setValue(valor.isNullOrEmpty() ? Value::null() : Value::fromDouble(valor.toDouble()));
}

}  // namespace

void TGeraEtiquetaTesteira::CancelarImpressao(const QString& motivo) {
    if (motivoCancelamento_.isEmpty()) motivoCancelamento_ = motivo.section(QLatin1Char('\r'), 0, 0);
    // Until the cancellation has gone through, the run knows what is left to undo.
    cancelamentoPendente_ = motivo;
    bool executou = false;
    if (etiqueta.atualizaPrateleira) {
        Query q(dataBaseNameThread);
        q.loadSql(QStringLiteral("label_engine/cancela_prateleira"));
        comoFloat(q, QStringLiteral("id_lote_entrada"), etiqueta.idLoteEntradaGerado);
        q.execSQL();
        executou = true;
    }
    if (etiqueta.geraLoteEntrada) {
        Query q(dataBaseNameThread);
        q.loadSql(QStringLiteral("label_engine/cancela_lote_entrada"));
        comoFloat(q, QStringLiteral("id_lote_entrada"), etiqueta.idLoteEntradaGerado);
        q.paramByName(QStringLiteral("motivo")).setAsString(motivo);
        q.execSQL();
        executou = true;
    }
    if (etiqueta.reprocessamento == 1) {
        Query q(dataBaseNameThread);
        q.loadSql(QStringLiteral("label_engine/restaura_lote_reprocessado"));
        comoFloat(q, QStringLiteral("id_lote_entrada"), etiqueta.idLoteAnteriorRep);
        q.execSQL();
        executou = true;
    }
    if (executou) {
        Query q(dataBaseNameThread);
        q.loadSql(QStringLiteral("label_engine/confirma"));
        q.execSQL();
    }
    cancelamentoPendente_.reset();
}
