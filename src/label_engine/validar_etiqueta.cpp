// The validation of a label against its production order, its product and the plant's parameters.
// The rules run in a fixed order; almost every one runs only while the label is still valid, so
// the first that fails decides the message the operator sees and the rest are skipped. The
// remaining-pieces check runs first whatever happens, and the raw-material return balance runs
// last, also after an earlier failure.

#include <cmath>

#include "host_interface/shared_routines.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "label_engine/passos_comuns.h"
#include "label_engine/rastreabilidade.h"
#include "platform/db/dataset.h"
#include "platform/db/number_format.h"

using namespace platform;
using passos::kQuebra;
using passos::reprova;
using passos::textoNumero;

namespace {

// A one-value lookup whose failure counts as "not found".
Value buscaOuNulo(const QString& tabela, const QString& campo, const QString& chave, const QString& condicao,
                  const Value& valor) {
    try {
        return BuscaValor(tabela, campo, chave, condicao, valor);
    } catch (const Error&) {
        return Value::null();
    }
}

// Whether the production control has started the order (its situation reads "Iniciada");
// `lida` tells whether the situation could be read at all.
bool ordemIniciada(const QString& banco, const Value& idTabelaPcp, bool* lida) {
    *lida = false;
    try {
        Query q(banco);
        q.loadSql(QStringLiteral("label_engine/situacao_tabela_pcp"));
        passos::comoNumero(q, QStringLiteral("id_tabela_pcp"), idTabelaPcp);
        q.open();
        *lida = true;
        return !q.isEmpty() &&
               q.fieldByName(QStringLiteral("situacao")).asString() == QLatin1String("Iniciada");
    } catch (const Error&) {
        return false;
    }
}

const QString kOrdemNaoIniciada = QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");

}  // namespace

void TGeraEtiquetaTesteira::ValidarEtiqueta() {
    const TEtiqueta& e = etiqueta;
    const bool linhaT = e.origemProcessoLinha == QLatin1String("T");
    const bool linhaD = e.origemProcessoLinha == QLatin1String("D");

    // Step 0: the server's clock, once.
    const TDateTime agora = DataHoraServidor();

    // Step 1: the pieces still available on the traced order.
    if (e.validaPcPrdRastreabilidade) ValidarPecasRestantesRastreabilidade(*this);

    // Step 2: the rules of the line's process and of the screen's operation.
    if (linhaT) {
        if (validouEtq && e.imprimeCodigoFabricaCodBar && e.codigoFabricaCodBar.isEmpty())
            reprova(*this,
                    QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de "
                                   "Produção! Linha código => ") +
                        textoNumero(e.idLinhaProducao),
                    20);
    } else if (e.operacaoProcessoTela != QLatin1String("RE") &&
               e.operacaoProcessoTela != QLatin1String("RP")) {
        // 2a, 2b
        const Value ordem =
            buscaOuNulo(QStringLiteral("KAVRO_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"),
                        QStringLiteral("ID_TABELA_PCP"), QString(), e.idTabelaPcp);
        const Value lote =
            buscaOuNulo(QStringLiteral("KAVRO_PCP.PARAMETRO_LOTE"), QStringLiteral("Numero_Lote"),
                        QStringLiteral("Numero_Lote"), QString(), Value::fromDouble(e.numeroLote));
        // 2c to 2j
        if (validouEtq && ordem.isNullOrEmpty())
            reprova(*this,
                    QStringLiteral("Ordem de Produção não informada!") + kQuebra +
                        QStringLiteral("É necessário Informar!"),
                    24);
        if (validouEtq && lote.isNullOrEmpty()) reprova(*this, QStringLiteral("Informe o Lote!"), 35);
        if (validouEtq && e.codigoProduto.trimmed().isEmpty())
            reprova(*this, QStringLiteral("Informe o Produto!"), 35);
        if (validouEtq && e.qtdPC == 0) reprova(*this, QStringLiteral("Informe a Quantidade de Peças!"), 35);
        if (validouEtq && e.validaTara && e.tara < 0)
            reprova(*this, QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
        if (validouEtq && e.validaPeso && e.pesoLiquido == 0)
            reprova(*this, QStringLiteral("Peso inválido!") + kQuebra + QStringLiteral("Peso 0(zerado)!"),
                    30);
        if (validouEtq && e.validaQtdMinima && e.qtdPC < e.qtdPcMinima)
            reprova(*this,
                    QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!") +
                        kQuebra + QStringLiteral("( Mínimo: ") + QString::number(e.qtdPcMinima) +
                        QStringLiteral(" )"),
                    20);
        if (validouEtq && e.validaQtdMaxima && e.qtdPC > e.qtdPcMaxima)
            reprova(*this,
                    QStringLiteral(
                        "Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") +
                        QString::number(e.qtdPcMaxima) + QStringLiteral(" )"),
                    20);

        // 2k: the situation of the order item.
        if (validouEtq) {
            QString texto;
            int fonte = 0;
            try {
                Query q(dataBaseNameThread);
                q.loadSql(QStringLiteral("label_engine/item_tabela_pcp_situacao"));
                passos::comoNumero(q, QStringLiteral("id_item_tabela_pcp"), e.idItemTabelaPcp);
                q.paramByName(QStringLiteral("codigo_produto")).setAsString(e.codigoProduto);
                q.open();
                if (!q.isEmpty()) {
                    const QString situacao = q.fieldByName(QStringLiteral("situacao")).asString();
                    if (situacao == QLatin1String("P")) {
                        texto = QStringLiteral("Item em Pausa!");
                        fonte = 35;
                    } else if (situacao == QLatin1String("C")) {
                        texto = QStringLiteral("Item já concluído!");
                        fonte = 35;
                    } else if (q.fieldByName(QStringLiteral("quantidade_produzida")).asFloat() > 0) {
                        texto = QStringLiteral(
                                    "Operação não permitida! Já existe lançamento de produção manual "
                                    "para este produto ") +
                                e.codigoProduto + QStringLiteral(" e OP ") +
                                textoNumero(e.idTabelaPcp.toDouble()) + QStringLiteral(" !");
                        fonte = 18;
                    }
                }
            } catch (const Error& erro) {
                texto = erro.message();
                fonte = 12;
            }
            if (fonte != 0) reprova(*this, texto, fonte);
        }

        // 2l: a generic order closes its item when the planned quantity is passed.
        if (validouEtq && e.OrdemProducaoGenerica) {
            bool excedeuRetorno = false;
            try {
                double total = 0;
                double planejado = 0;
                bool aberto = false;
                {
                    Query q(dataBaseNameThread);
                    q.loadSql(QStringLiteral("label_engine/item_tabela_pcp_producao"));
                    passos::comoNumero(q, QStringLiteral("id_tabela_pcp"), e.idTabelaPcp);
                    q.paramByName(QStringLiteral("codigo_produto")).setAsString(e.codigoProduto);
                    passos::comoNumero(q, QStringLiteral("id_item_tabela_pcp"), e.idItemTabelaPcp);
                    q.open();
                    if (!q.isEmpty() &&
                        q.fieldByName(QStringLiteral("situacao")).asString() == QLatin1String("A")) {
                        aberto = true;
                        planejado = q.fieldByName(QStringLiteral("quantidade_produzir")).asFloat();
                        if (e.unidadeMedidaProduto == QLatin1String("U"))
                            total = q.fieldByName(QStringLiteral("quantidade")).asFloat() +
                                    (e.etiquetaRetornoMateriaPrima ? e.qtdEtiquetas : 1);
                        else
                            total =
                                q.fieldByName(QStringLiteral("peso")).asFloat() +
                                (e.etiquetaRetornoMateriaPrima ? e.pesoRetornoMateriaPrima : e.pesoLiquido);
                    }
                }
                if (aberto && total > planejado) {
                    Query q(dataBaseNameThread);
                    q.loadSql(QStringLiteral("label_engine/conclui_item_tabela_pcp"));
                    passos::comoNumero(q, QStringLiteral("id_item_tabela_pcp"), e.idItemTabelaPcp);
                    q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(e.sequencialProduto);
                    q.execSQL();
                    excedeuRetorno = e.etiquetaRetornoMateriaPrima;
                }
            } catch (const Error&) {
            }
            if (excedeuRetorno)
                reprova(*this,
                        QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"),
                        35);
        }

        // 2m: the product's description in the label's language.
        if (validouEtq && e.validaIdiomaProduto) {
            Value descricao = Value::null();
            try {
                const QString idioma = textoNumero(e.idIdioma.toDouble());
                descricao =
                    buscaOuNulo(QStringLiteral("KAVRO_VEN.PRODUTO_PCP"), QStringLiteral("DESCRICAO"),
                                QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("ID_IDIOMA = ") + idioma,
                                Value::fromDouble(e.sequencialProduto));
            } catch (const Error&) {
            }
            if (descricao.isNullOrEmpty())
                reprova(*this, QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
        }

        // 2n: the weight range of a box.
        if (validouEtq && e.validaPesoMinimoMaximo &&
            (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo)) {
            const QString kg = QStringLiteral("0.000 Kg");
            reprova(*this,
                    QStringLiteral("Peso inválido!") + kQuebra + QStringLiteral("Deve estar entre ") +
                        formatFloat(kg, e.pesoMinimo) + QStringLiteral(" e ") + formatFloat(kg, e.pesoMaximo),
                    23);
        }
    }

    // Step 3: the production date may lie no further ahead than the materials parameters allow.
    if (validouEtq && e.validarDataValidade) {
        bool achou = false;
        double dias = 0;
        try {
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/dias_futuros_estoque"));
            q.paramByName(QStringLiteral("codigo_produto")).setAsString(e.codigoProduto);
            q.open();
            if (!q.isEmpty()) {
                achou = true;
                dias = std::trunc(q.fieldByName(QStringLiteral("dias_futuros_estoque")).asFloat());
            }
        } catch (const Error&) {
        }
        const TDateTime limite = dateOf(agora) + dias;
        if (achou && dateOf(e.dataProducao) > limite)
            reprova(*this,
                    QStringLiteral("Data de Produção(") + FormatSettings::formatDate(e.dataProducao) +
                        QStringLiteral(") inválida!!") + kQuebra +
                        QStringLiteral("A maior data possível setada nos parâmetros de Materiais (parâmetro "
                                       "\"Dias Futuro Estoque\") é ") +
                        FormatSettings::formatDate(limite) + QStringLiteral(".") + kQuebra +
                        QStringLiteral(
                            "Altere o parâmetro ou modifique a data de produção na Ordem de Produção."),
                    20);
    }

    // Step 4: the validity date, date and time, against the server's clock.
    if (validouEtq && e.dataValidade < agora)
        reprova(*this,
                QStringLiteral("Data de Validade(") + FormatSettings::formatDate(e.dataValidade) +
                    QStringLiteral(") inválida!!"),
                20);

    // Step 5: with yield control, a deboning order must have been started.
    if (validouEtq && e.utilizaRendimento && linhaD && e.operacaoProcessoTela != QLatin1String("RE")) {
        bool lida = false;
        const bool iniciada = ordemIniciada(dataBaseNameThread, e.idTabelaPcp, &lida);
        if (lida && !iniciada) reprova(*this, kOrdemNaoIniciada, 25);
    }

    // Step 6: with yield control, the product's family must name a raw material that is a product.
    if (validouEtq && e.utilizaRendimento && linhaD && e.producao == 1) {
        bool semParametro = false;
        try {
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/parametro_rendimento"));
            q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(e.sequencialProduto);
            q.open();
            semParametro = q.isEmpty();
        } catch (const Error&) {
        }
        if (semParametro)
            reprova(*this,
                    QStringLiteral("Rendimento ativado!!!") + kQuebra + QStringLiteral("Produto ") +
                        e.codigoProduto.trimmed() +
                        QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") + kQuebra +
                        QStringLiteral("Processo abortado!"),
                    25);
    }

    // Step 7: the balance of the traced reception the box comes from.
    if (validouEtq && !e.idRastreioOrigem.isNullOrEmpty()) ValidarSaldoRastreioOrigem(*this);

    // Step 8: a raw-material return needs a started order.
    if (validouEtq && e.etiquetaRetornoMateriaPrima) {
        bool lida = false;
        const bool iniciada = ordemIniciada(dataBaseNameThread, e.idTabelaPcp, &lida);
        if (lida && !iniciada) reprova(*this, kOrdemNaoIniciada, 25);
    }

    // Step 9: the raw-material return balance, also after an earlier failure.
    if (e.etiquetaRetornoMateriaPrima) ValidarSaldoRetornoMateriaPrima(*this);
}
