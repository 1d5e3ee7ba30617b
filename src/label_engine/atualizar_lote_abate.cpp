// The slaughter lots of a box: its entry lot is linked to each slaughter lot of the request's list
// with the pieces that came from it, adding to a link that already exists. The list serves one
// label: the run owns it and frees it once the first valid label has been linked.

#include <memory>

#include "host_interface/shared_routines.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "label_engine/passos_comuns.h"
#include "platform/db/dataset.h"

using namespace platform;

void LiberaListaLoteAbate(TListaLoteAbate*& lista) {
    if (!lista) return;
    for (auto& item : *lista) {
        delete item.second;
        item.second = nullptr;
    }
    delete lista;
    lista = nullptr;
}

void TGeraEtiquetaTesteira::AtualizarLoteAbate() {
    if (!validouEtq) return;
    TEtiqueta& e = etiqueta;
    if (!e.listaLoteAbate) return;  // an earlier label of the run has used the list: nothing to link
    // Whatever happens from here, the list and its objects go when the step ends.
    struct Lista {
        TListaLoteAbate*& lista;
        ~Lista() { LiberaListaLoteAbate(lista); }
    } lista{e.listaLoteAbate};

    try {
        const qsizetype total = lista.lista->size();
        for (qsizetype i = 0; i < total; ++i) {
            std::unique_ptr<TLoteAbate> lote((*lista.lista)[i].second);
            (*lista.lista)[i].second = nullptr;
            const Value pecas = lote ? lote->quantidadePeca : Value();
            const Value idLoteAbate = lote ? lote->idLoteAbate : Value();
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/atualiza_lote_abate"));
            q.paramByName(QStringLiteral("QUANTIDADE_PECA")).setAsFloat(pecas.toDouble());
            q.paramByName(QStringLiteral("ID_LOTE_ENTRADA_LOTE_ABATE"))
                .setAsFloat(ProximoSequencial(QStringLiteral("KAVRO_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE")));
            q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")).setAsFloat(e.idLoteEntradaGerado.toDouble());
            q.paramByName(QStringLiteral("ID_LOTE_ABATE")).setAsFloat(idLoteAbate.toDouble());
            q.execSQL();
        }
    } catch (const Error& erro) {
        mensagemSincronizada =
            QStringLiteral("Problemas ao gerar Etiqueta Testeira! ") + passos::kQuebra + erro.message();
        tamanhoFonteMsg = 12;
        disparaSomErro = true;
        LiberaListaLoteAbate(e.listaLoteAbate);
        synchronize([this] { MostrarMensagem(); });
        CancelarImpressao(QStringLiteral("06-") + mensagemSincronizada);
        throw SilentAbort();
    }
}
