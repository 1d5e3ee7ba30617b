// The scan field's reader: InterpretaCodigoLido on any text a scanner or a person could type.
//
// Properties: a refused code gives its reason and no value at all (no GTIN, lot, serial, date,
// count, weight, element, material, quantity or box); the reason stays readable however long the
// code is; a GTIN read is 14 digits with its check digit; a GS1 code read holds only real dates and
// its elements read again, sent as a scanner sends them (the GS1-128 prefix, a GS after each
// element), give the same values; a box label read has a material of digits and a quantity above
// zero.

#include <QDate>

#include "fuzz_check.h"
#include "supply_check/codigo_lido.h"

namespace {

const QDate kHoje(2026, 6, 15);

bool semValor(const TCodigoLido& c) {
    return c.gtin.isEmpty() && c.lote.isEmpty() && c.serie.isEmpty() && !c.fabricacao.isValid() &&
           !c.validade.isValid() && !c.contagem && !c.peso && c.unidadePeso.isEmpty() && c.elementos.isEmpty() &&
           c.material.isEmpty() && c.quantidade == 0 && c.numeroCaixa.isEmpty();
}

bool gtinConfere(const QString& gtin) {
    return gtin.size() == 14 && DigitoVerificadorGtinConfere(gtin);
}

QString comoEnviado(const TCodigoLido& c) {
    QString s = QStringLiteral("]C1");
    for (const TElementoGs1& e : c.elementos) s += e.ai + e.dado + QChar(0x1D);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QString lido = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TCodigoLido c = InterpretaCodigoLido(lido, kHoje);
    switch (c.tipo) {
        case TCodigoLido::Tipo::Vazio:
            FUZZ_CHECK(semValor(c) && c.erro.isEmpty() && lido.trimmed().isEmpty(), lido);
            break;
        case TCodigoLido::Tipo::Invalido:
            FUZZ_CHECK(semValor(c), lido, c.erro);
            FUZZ_CHECK(!c.erro.isEmpty(), lido);
            // a readable part of the code, whatever its length: the text itself when short
            FUZZ_CHECK(c.erro.size() <= 400, lido, c.erro);
            break;
        case TCodigoLido::Tipo::Gtin:
            FUZZ_CHECK(c.erro.isEmpty() && gtinConfere(c.gtin), lido, c.gtin);
            break;
        case TCodigoLido::Tipo::Caixa: {
            bool digitos = !c.material.isEmpty();
            for (QChar ch : c.material) digitos = digitos && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
            FUZZ_CHECK(c.erro.isEmpty() && digitos && c.quantidade > 0, lido, c.material);
            break;
        }
        case TCodigoLido::Tipo::Gs1: {
            FUZZ_CHECK(c.erro.isEmpty() && !c.elementos.isEmpty(), lido);
            FUZZ_CHECK(c.gtin.isEmpty() || gtinConfere(c.gtin), lido, c.gtin);
            FUZZ_CHECK(c.lote.size() <= 20 && c.serie.size() <= 20, lido, c.lote, c.serie);
            for (const TElementoGs1& e : c.elementos) {
                if (e.ai == QLatin1String("11"))
                    FUZZ_CHECK(c.fabricacao.isValid(), lido, e.dado);
                if (e.ai == QLatin1String("17"))
                    FUZZ_CHECK(c.validade.isValid(), lido, e.dado);
            }
            const QString enviado = comoEnviado(c);
            const TCodigoLido denovo = InterpretaCodigoLido(enviado, kHoje);
            FUZZ_CHECK(denovo.tipo == TCodigoLido::Tipo::Gs1, lido, enviado, denovo.erro);
            FUZZ_CHECK(denovo.elementos == c.elementos && denovo.gtin == c.gtin && denovo.lote == c.lote &&
                           denovo.serie == c.serie && denovo.fabricacao == c.fabricacao &&
                           denovo.validade == c.validade && denovo.contagem == c.contagem &&
                           denovo.peso == c.peso && denovo.unidadePeso == c.unidadePeso,
                       lido, enviado);
            break;
        }
    }
    return 0;
}
