// The box number of a label: the next value of the box sequence in the company's picture, followed
// by the production line's factory code when the company asks for it. Never stops the run and
// never shows a message: an empty number means none could be made.

#include "host_interface/shared_routines.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "platform/db/dataset.h"
#include "platform/db/number_format.h"

using namespace platform;

QString TGeraEtiquetaTesteira::GerarNumeroCaixa() {
    // The factory code of the production line; a failure leaves the code as it was.
    const auto fabrica = lidos_.codigosFabrica.find(etiqueta.idLinhaProducao);
    if (fabrica != lidos_.codigosFabrica.end()) {
        etiqueta.codigoFabricaCodBar = fabrica->second;
    } else {
        try {
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/codigo_fabrica_linha"));
            q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(etiqueta.idLinhaProducao);
            q.open();
            etiqueta.codigoFabricaCodBar =
                q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
            lidos_.codigosFabrica.emplace(etiqueta.idLinhaProducao, etiqueta.codigoFabricaCodBar);
        } catch (const Error&) {
        }
    }

    try {
        const Value empresa = EmpresaDaLinha();
        const QString chaveEmpresa = empresa.isNullOrEmpty() ? QString() : empresa.toString();
        auto parametros = lidos_.numerosCaixa.find(chaveEmpresa);
        if (parametros == lidos_.numerosCaixa.end()) {
            TLeiturasEtiqueta::NumeroCaixa lido;
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/parametro_numero_etiqueta"));
            Param& p = q.paramByName(QStringLiteral("codigo_empresa"));
            p.setDataType(FieldType::Float);
            p.setValue(empresa.isNullOrEmpty() ? Value::null() : empresa);
            q.open();
            if (!q.isEmpty()) {
                lido.formato = q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
                const Field& imprime = q.fieldByName(QStringLiteral("imprime_empresa"));
                lido.imprimeEmpresa = imprime.isNull() ? 0 : imprime.asFloat();
            }
            parametros = lidos_.numerosCaixa.emplace(chaveEmpresa, lido).first;
        }
        const QString& formato = parametros->second.formato;
        // A preview shows the picture with a number of its own and draws none from the sequence.
        const double numero = previa ? 0 : ProximoSequencial(QStringLiteral("KAVRO_PCP.SQ_NUMERO_CAIXA"));
        QString caixa = formatFloat(formato.isEmpty() ? QStringLiteral("00000000") : formato, numero);
        if (parametros->second.imprimeEmpresa == 1) {
            double codigoFabrica = 0;
            if (!FormatSettings::parseFloat(etiqueta.codigoFabricaCodBar, &codigoFabrica)) return QString();
            caixa += formatFloat(QStringLiteral("000"), codigoFabrica);
        }
        return caixa;
    } catch (const Error&) {
        return QString();
    }
}

Value TGeraEtiquetaTesteira::EmpresaDaLinha() {
    auto lida = lidos_.empresasDaLinha.find(etiqueta.idLinhaProducao);
    if (lida == lidos_.empresasDaLinha.end()) {
        const Value empresa = BuscaValor(
            QStringLiteral("KAVRO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
            QStringLiteral("ID_LINHA_PRODUCAO"), QString(), Value::fromDouble(etiqueta.idLinhaProducao));
        lida = lidos_.empresasDaLinha.emplace(etiqueta.idLinhaProducao, empresa).first;
    }
    return lida->second;
}

Value TGeraEtiquetaTesteira::MaquinaDaEstacao() {
    const QString estacao = NomeEstacao().toUpper();
    auto lida = lidos_.maquinas.find(estacao);
    if (lida == lidos_.maquinas.end()) {
        const Value maquina =
            BuscaValor(QStringLiteral("KAVRO_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                       QStringLiteral("upper(ESTACAO)"), QString(), Value::fromString(estacao));
        lida = lidos_.maquinas.emplace(estacao, maquina).first;
    }
    return lida->second;
}
