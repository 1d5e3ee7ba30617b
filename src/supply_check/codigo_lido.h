#pragma once

#include <QString>
#include <optional>

// What a code read at the receiving dock says, before the database is asked about it.
//
// Scanners type like a keyboard: the code's characters, then Enter or Tab. What arrives is one of:
// - a GTIN of the material: EAN-13, EAN-8, UPC-A (the unit) or GTIN-14 (the supplier's box), digits
//   only, its check digit verified;
// - a GS1 code (GS1-128 on boxes and pallets) with its application identifiers: (01) or (02) the
//   GTIN, (10) the lot, (30) and (37) counts, (310n) net weight in kilograms and (320n) in pounds
//   with n decimals; other identifiers are recognised and skipped. It arrives as the scanner sends
//   it: with the symbology prefix "]C1" (or "]e0", "]d2", "]Q3"), the FNC1 separators as GS
//   characters (0x1D; the field shows them as "␝"), without any prefix (FNC1 not transmitted), or
//   typed as printed under the bars, "(01)07891234567895(10)LOTE".
// - a box label of this system's label engine, "(2)<material>(Q)<quantity>", the box number after
//   "(C)" when the layout prints it.
//
// Quantities are kept in ten-thousandths (the counted quantity has four decimals), so that sums
// are exact.
struct TCodigoLido {
    enum class Tipo {
        Vazio,     // nothing was read
        Gtin,      // a material's own code, digits only
        Gs1,       // application identifiers
        Caixa,     // a box label of the label engine
        Invalido,  // not readable: `erro` says why
    };
    static constexpr qint64 kEscala = 10000;  // quantities in ten-thousandths

    Tipo tipo = Tipo::Vazio;
    QString texto;                   // what was read, as the operator would write it (GS shown as "␝")
    QString erro;                    // Invalido: what is wrong, in the operator's words
    QString gtin;                    // Gtin, Gs1: the GTIN in its 14 digits (EAN-13 "789..." is "0789...")
    QString lote;                    // Gs1 (10)
    std::optional<qint64> contagem;  // Gs1 (30) or (37): units of the GTIN
    std::optional<qint64> peso;      // Gs1 (310n) or (320n): net weight, in ten-thousandths
    QString unidadePeso;             // "KG" for (310n), "LB" for (320n)
    QString material;                // Caixa: the material's code
    qint64 quantidade = 0;           // Caixa: the box's quantity, in ten-thousandths
    QString numeroCaixa;             // Caixa: the box number, when the label carries it
};

// Reads a code as the scanner (or the operator) typed it.
TCodigoLido InterpretaCodigoLido(const QString& lido);

// True when the last digit of an EAN-8, UPC-A, EAN-13 or GTIN-14 is its check digit (mod 10).
bool DigitoVerificadorGtinConfere(const QString& digitos);
// The check digit the other digits of a GTIN call for.
int DigitoVerificadorGtin(const QString& semDigito);

// A quantity in ten-thousandths as the workstation writes numbers ("12,5").
QString TextoQuantidade(qint64 decimosMilesimos);
