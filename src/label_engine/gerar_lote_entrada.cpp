// The entry lot of a box: the stock record of the plant for the labelled box, with what belongs to
// its creation (the lot a reprocessed box replaces is retired and posted to the lot current
// account; the internal labels the box consolidates are tied to it; automatic production from a
// pre-label is recorded). When any of it fails the label is cancelled, the operator told why, and
// the run ends.

#include "host_interface/shared_routines.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "label_engine/passos_comuns.h"
#include "platform/db/dataset.h"
#include "platform/db/number_format.h"

using namespace platform;
using passos::comoVariante;

namespace {

// A float parameter that stores NULL for 0.
Value numeroOuNulo(double valor) {
    return valor == 0 ? Value::null() : Value::fromDouble(valor);
}

// A variant holding a number other than 0 as that number, else NULL (a value that is no number
// raises).
Value variavelOuNulo(const Value& valor) {
    if (valor.isNullOrEmpty()) return Value::null();
    return numeroOuNulo(valor.toDouble());
}

void comoFloat(Query& q, const QString& nome, const Value& valor) {
    Param& p = q.paramByName(nome);
    p.setDataType(FieldType::Float);
    p.setValue(valor);
}

}  // namespace

void TGeraEtiquetaTesteira::GerarLoteEntrada() {
    if (!validouEtq) return;
    TEtiqueta& e = etiqueta;
    try {
        // 1, 2, 3: the entry lot under a new key. The key of the previous label's lot goes first, so
        // that a failure to draw the new one can never cancel that lot.
        e.idLoteEntradaGerado = Value();
        {
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/insere_lote_entrada"));
            q.paramByName(QStringLiteral("numero_caixa")).setAsString(e.numeroCaixa);
            const double chave = ProximoSequencial(QStringLiteral("kavro_pcp.sq_lote_entrada"));
            e.idLoteEntradaGerado = Value::fromDouble(chave);
            q.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(chave);
            q.paramByName(QStringLiteral("data_producao")).setAsDateTime(e.dataProducao);
            q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(e.sequencialProduto);
            q.paramByName(QStringLiteral("peso")).setAsFloat(e.pesoLiquido);
            q.paramByName(QStringLiteral("tipo_movimento")).setAsFloat(e.tipoMovimento);
            q.paramByName(QStringLiteral("especie_movimento")).setAsString(e.especieMovimento);
            q.paramByName(QStringLiteral("id_parametro_lote")).setAsFloat(e.idParametroLote);
            q.paramByName(QStringLiteral("data_validade")).setAsDateTime(e.dataValidade);
            q.paramByName(QStringLiteral("quantidade")).setAsInteger(e.qtdPC);
            q.paramByName(QStringLiteral("tipo_embalagem")).setAsFloat(e.tipoEmbalagem.toDouble());
            q.paramByName(QStringLiteral("tara_total")).setAsFloat(e.tara);
            q.paramByName(QStringLiteral("reimpressao")).setAsInteger(e.reimpressao);
            q.paramByName(QStringLiteral("producao")).setAsInteger(e.producao);
            q.paramByName(QStringLiteral("reprocessamento")).setAsInteger(e.reprocessamento);
            q.paramByName(QStringLiteral("tara_embalagem")).setAsFloat(e.taraEmbalagem);
            q.paramByName(QStringLiteral("tara_caixa")).setAsFloat(e.taraCaixa);
            comoVariante(q, QStringLiteral("id_tabela_pcp"), FieldType::Float, e.idTabelaPcp);
            // The language goes untyped, as the request holds it.
            q.paramByName(QStringLiteral("id_idioma"))
                .setValue(e.idIdioma.isEmpty() ? Value::null() : e.idIdioma);
            comoVariante(q, QStringLiteral("id_item_tabela_pcp"), FieldType::Float, e.idItemTabelaPcp);
            q.paramByName(QStringLiteral("data_impressa")).setAsDateTime(e.dataImpressa);
            comoVariante(q, QStringLiteral("data_abate"), FieldType::Date, e.dataAbate);
            comoVariante(q, QStringLiteral("id_lote_anterior"), FieldType::Float, e.idLoteAnteriorRep);
            comoVariante(q, QStringLiteral("data_congelamento"), FieldType::Date, e.dataCongelamento);
            comoVariante(q, QStringLiteral("sexo"), FieldType::String, e.sexo);
            q.paramByName(QStringLiteral("codigo_sif")).setAsString(e.codigoSif);
            comoVariante(q, QStringLiteral("id_local_producao"), FieldType::Float, e.idLocalProducao);
            q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(e.idLinhaProducao);
            comoVariante(q, QStringLiteral("id_ordem_venda"), FieldType::Float, e.idOrdemVenda);
            comoVariante(q, QStringLiteral("id_pallet"), FieldType::Float, e.idPallet);
            q.paramByName(QStringLiteral("nome_terminal")).setAsString(e.nomeTerminal);
            comoFloat(q, QStringLiteral("peso_padrao_real"), numeroOuNulo(e.pesoPadraoReal));
            comoFloat(q, QStringLiteral("ID_PROCESSO"), numeroOuNulo(e.idProcesso));
            q.paramByName(QStringLiteral("AGRUPARPROCESSO")).setAsString(e.agruparProcesso);
            q.paramByName(QStringLiteral("UTILIZA_PROCESSO_PRODUCAO"))
                .setAsFloat(e.utilizaProcessoProducao ? 1 : 0);
            q.paramByName(QStringLiteral("QTDE_VARA")).setAsFloat(e.qtdeVara);
            comoFloat(q, QStringLiteral("ID_RECIPIENTE_INDUSTRIAL"), numeroOuNulo(e.idRecipienteIndustrial));
            q.paramByName(QStringLiteral("TARA_TOTAL_VARA")).setAsFloat(e.taraTotalVara);
            q.paramByName(QStringLiteral("PESO_RECIPIENTE")).setAsFloat(e.pesoRecipiente);
            comoFloat(q, QStringLiteral("ID_RECEPCAO_ORIGEM"), variavelOuNulo(e.idRecepcaoOrigem));
            comoFloat(q, QStringLiteral("ID_RASTREIO_ORIGEM"), variavelOuNulo(e.idRastreioOrigem));
            q.execSQL();
        }

        // 4: the lot a reprocessed box replaces is retired and posted out of the lot current account.
        if (e.reprocessamento == 1) {
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/reprocessa_lote_anterior"));
            passos::comoNumero(q, QStringLiteral("id_lote_entrada"), e.idLoteAnteriorRep);
            q.execSQL();
        }

        // 5: the internal labels the box consolidates. Their dataset belongs to the calling screen:
        // it is read and reopened on the user-interface thread.
        if (const QPointer<Query> internas = e.Q_EtiquetaInterna) {
            QList<Value> ids;
            bool aberta = false;
            synchronize([&] {
                if (!internas || !internas->active()) return;
                aberta = true;
                const int coluna = internas->fieldByName(QStringLiteral("ID")).index();
                for (int r = 0; r < internas->recordCount(); ++r) ids << internas->cell(r, coluna);
            });
            if (aberta) {
                for (const Value& id : ids) {
                    Query q(dataBaseNameThread);
                    q.loadSql(QStringLiteral("label_engine/etiqueta_interna_lote"));
                    passos::comoNumero(q, QStringLiteral("id_lote_entrada"), e.idLoteEntradaGerado);
                    passos::comoNumero(q, QStringLiteral("ID_ETIQUETA_INTERNA"), id);
                    q.execSQL();
                }
                synchronize([&] {
                    if (!internas) return;
                    internas->close();
                    internas->open();
                });
            }
        }

        // 6: automatic production from a pre-label.
        if (e.geraProducaoAutomatica) {
            double chave = 0;
            {
                Query q(dataBaseNameThread);
                q.loadSql(QStringLiteral("label_engine/sequencia_producao_automatica"));
                q.open();
                chave = q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
            }
            const QString leitura = e.PreEtiquetasLeitura + QLatin1Char('%') +
                                    formatFloat(QStringLiteral("00"), e.PreEtiquetaQtdePecas) +
                                    QLatin1Char('%') + passos::textoNumero(e.pesoLiquido * 1000) +
                                    QLatin1Char('g');
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/insere_producao_automatica"));
            q.paramByName(QStringLiteral("id_producao_automatica")).setAsFloat(chave);
            q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(e.idLinhaProducao);
            q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(e.PreEtiquetaID);
            passos::comoNumero(q, QStringLiteral("id_lote_entrada"), e.idLoteEntradaGerado);
            q.paramByName(QStringLiteral("data_producao")).setAsDate(e.dataProducao);
            q.paramByName(QStringLiteral("string_plc")).setAsString(leitura);
            q.paramByName(QStringLiteral("mensagem_erro"))
                .setAsString(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
            passos::comoNumero(q, QStringLiteral("id_tabela_pcp"), e.idTabelaPcp);
            q.paramByName(QStringLiteral("origem_automatica")).setAsFloat(0);
            q.execSQL();
        }
    } catch (const Error& erro) {
        const QString texto =
            QStringLiteral("Problemas ao gerar Etiqueta Testeira! ") + passos::kQuebra + erro.message();
        Mensagem(texto, 12, true);
        CancelarImpressao(QStringLiteral("05-") + texto);
        throw SilentAbort();
    }
}
