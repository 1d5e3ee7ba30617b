// The shelf of a box: one block on the server chooses the position (product shelves or loose
// shelves) and records the box's entry lot in it. A box that cannot be placed is cancelled and
// not printed.

#include "label_engine/gera_etiqueta_producao.h"
#include "platform/db/dataset.h"

using namespace platform;

bool TGeraEtiquetaTesteira::AtualizarPrateleira() {
    try {
        Query q(dataBaseNameThread);
        q.loadSql(QStringLiteral("label_engine/atualiza_prateleira"));
        q.paramByName(QStringLiteral("tipo_prateleira")).setAsString(etiqueta.tipoPrateleira);
        q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etiqueta.sequencialProduto);
        q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
        q.execSQL();
        return true;
    } catch (const Error& erro) {
        CancelarImpressao(QStringLiteral("01-") + erro.message());
        return false;
    }
}
