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
    try {
        Query q(dataBaseNameThread);
        q.loadSql(QStringLiteral("label_engine/codigo_fabrica_linha"));
        q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(etiqueta.idLinhaProducao);
        q.open();
        etiqueta.codigoFabricaCodBar =
            q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    } catch (const Error&) {
    }

    try {
        const Value empresa = BuscaValor(
            QStringLiteral("KAVRO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
            QStringLiteral("ID_LINHA_PRODUCAO"), QString(), Value::fromDouble(etiqueta.idLinhaProducao));
        QString formato;
        double imprimeEmpresa = 0;
        {
            Query q(dataBaseNameThread);
            q.loadSql(QStringLiteral("label_engine/parametro_numero_etiqueta"));
            Param& p = q.paramByName(QStringLiteral("codigo_empresa"));
            p.setDataType(FieldType::Float);
            p.setValue(empresa.isNullOrEmpty() ? Value::null() : empresa);
            q.open();
            if (!q.isEmpty()) {
                formato = q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
                const Field& imprime = q.fieldByName(QStringLiteral("imprime_empresa"));
                imprimeEmpresa = imprime.isNull() ? 0 : imprime.asFloat();
            }
        }
        // A preview shows the picture with a number of its own and draws none from the sequence.
        const double numero = previa ? 0 : ProximoSequencial(QStringLiteral("KAVRO_PCP.SQ_NUMERO_CAIXA"));
        QString caixa = formatFloat(formato.isEmpty() ? QStringLiteral("00000000") : formato, numero);
        if (imprimeEmpresa == 1) {
            double fabrica = 0;
            if (!FormatSettings::parseFloat(etiqueta.codigoFabricaCodBar, &fabrica)) return QString();
            caixa += formatFloat(QStringLiteral("000"), fabrica);
        }
        return caixa;
    } catch (const Error&) {
        return QString();
    }
}
