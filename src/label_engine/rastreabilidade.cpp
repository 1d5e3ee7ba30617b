// The traceability rules of the label validation. They read the production, slaughter and
// reception records of the plant and only decide: a failure rejects the label and tells the
// operator why.

#include "label_engine/rastreabilidade.h"

#include "host_interface/shared_routines.h"
#include "label_engine/passos_comuns.h"
#include "platform/db/dataset.h"
#include "platform/db/number_format.h"

using namespace platform;
using passos::kQuebra;

void BuscarRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem) {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("label_engine/rastreio_origem"));
    q.paramByName(QStringLiteral("id_recepcao_item_rastreado")).setAsFloat(idRastreioOrigem);
    q.open();
    rastreio = TRastreioOrigem{};
    if (q.isEmpty()) return;
    rastreio.idOrdemRecebimento = q.fieldByName(QStringLiteral("id_ordemRecebimento")).asFloat();
    rastreio.dataRecebimento = q.fieldByName(QStringLiteral("data_recepcao")).asDateTime();
    rastreio.idRastreioOrigem = q.fieldByName(QStringLiteral("id_recepcao_item_rastreado")).asFloat();
    rastreio.pesoRecepcionado = q.fieldByName(QStringLiteral("Recepcionado")).asFloat();
    rastreio.pesoProduzido = q.fieldByName(QStringLiteral("Produzido")).asFloat();
    rastreio.saldoProduzir = q.fieldByName(QStringLiteral("Saldo")).asFloat();
    rastreio.unidadeMedida = q.fieldByName(QStringLiteral("codigo_unidade_medida")).asString();
}

void ValidarPecasRestantesRastreabilidade(TGeraEtiquetaTesteira& t) {
    const TEtiqueta& e = t.etiqueta;
    try {
        double restante = 0;
        QString textoRestante;
        {
            Query q(t.dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/pecas_restantes_rastreabilidade"));
            q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(e.codigoProduto);
            passos::comoNumero(q, QStringLiteral("ID_ITEM_TABELA_PCP"), e.idItemTabelaPcp);
            q.open();
            if (!q.isEmpty()) {
                const Field& coluna = q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE"));
                restante = coluna.asFloat();
                textoRestante = coluna.asString();
            }
        }
        auto mensagem = [&textoRestante](qint32 quantidade) {
            return QStringLiteral("Rastreabilidade Ativada para esta OP!") + kQuebra + kQuebra +
                   QStringLiteral("Quantidade de Peças informada (") + QString::number(quantidade) +
                   QStringLiteral(") ultrapassou a quantidade restante possível(") + textoRestante +
                   QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!");
        };
        if (e.etiquetaRetornoMateriaPrima && restante < e.qtdEtiquetas)
            passos::reprova(t, mensagem(e.qtdEtiquetas), 18);
        else if (restante < e.qtdPC)
            passos::reprova(t, mensagem(e.qtdPC), 18);
    } catch (const Error&) {
        t.validouEtq = false;
    }
}

void ValidarSaldoRastreioOrigem(TGeraEtiquetaTesteira& t) {
    const TEtiqueta& e = t.etiqueta;
    TRastreioOrigem rastreio;
    BuscarRastreioOrigem(rastreio, e.idRastreioOrigem.toDouble());
    const bool emQuilos = rastreio.unidadeMedida.toUpper() == QLatin1String("KG");
    const bool falta = e.etiquetaRetornoMateriaPrima ? rastreio.saldoProduzir < e.pesoRetornoMateriaPrima
                                                     : e.pesoLiquido > rastreio.saldoProduzir;
    if (!falta || !emQuilos) return;
    const QString peso = QStringLiteral("#####0.00");
    passos::reprova(
        t,
        QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
            formatFloat(peso, rastreio.pesoRecepcionado) + QStringLiteral(" Kg, Quantidade Produzida ") +
            formatFloat(peso, rastreio.pesoProduzido) + QStringLiteral(" Kg. Ordem de Recebimento ") +
            passos::textoNumero(rastreio.idOrdemRecebimento) + QStringLiteral(" de ") +
            FormatSettings::formatDate(rastreio.dataRecebimento) + QStringLiteral(" ID. Rastreio: ") +
            passos::textoNumero(rastreio.idRastreioOrigem),
        18);
}

void ValidarSaldoRetornoMateriaPrima(TGeraEtiquetaTesteira& t) {
    const TEtiqueta& e = t.etiqueta;
    double falta = 0;
    try {
        Query q(t.dataBaseNameThread);
        q.loadSql(QStringLiteral("label_engine/saldo_retorno_materia_prima"));
        passos::comoNumero(q, QStringLiteral("ID_TABELA_PCP"), e.idTabelaPcp);
        q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsFloat(e.sequencialProduto);
        q.open();
        if (q.isEmpty()) return;
        const double saldo = q.fieldByName(QStringLiteral("SALDO_RETORNO")).asFloat();
        if (saldo - e.pesoRetornoMateriaPrima >= 0) return;
        falta = e.pesoRetornoMateriaPrima - saldo;
    } catch (const Error&) {
        return;
    }
    passos::reprova(
        t,
        QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é "
                       "necessário que exista ao menos ") +
            formatFloat(QStringLiteral("#,##0.000"), falta) +
            QStringLiteral("Kg lançados na Entrada da Produção !"),
        25);
}
