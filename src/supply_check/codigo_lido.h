#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// What a code read at the receiving dock says, before the database is asked about it.
//
// Scanners type like a keyboard: the code's characters, then Enter or Tab. What arrives is one of:
// - a GTIN of the material: EAN-13, EAN-8, UPC-A (the unit) or GTIN-14 (the supplier's box), digits
//   only, its check digit verified;
// - a GS1 code (GS1-128 on boxes and pallets, GS1 DataMatrix, GS1 QR, GS1 DataBar) made of element
//   strings: an application identifier of GS1's table and its data, checked as GS1 defines them
//   (length, characters, check digits, dates that exist). (01), (02) or (03) give the GTIN, (10) the
//   lot, (21) the serial, (11) the production date and (17) the expiry date, (30) and (37) counts,
//   (310n) the net weight in kilograms and (320n) in pounds with n decimals; the other identifiers
//   are read and kept in `elementos`. It arrives as the scanner sends it:
//   - with the symbology prefix "]C1" (or "]e0", "]d2", "]Q3", "]J1"), FNC1 separators as GS
//     characters (0x1D; the field shows them as "␝");
//   - without a prefix, the GS separators sent or not: a scanner at its default settings sends
//     "01078912345678951726123110LOTE123", the identifiers of predefined length needing no separator
//     and the last element running to the end;
//   - as printed under the bars, "(01)07891234567895(10)LOTE", with or without the prefix.
// - a box label of this system's label engine, "(2)<material>(Q)<quantity>", the box number after
//   "(C)" when the layout prints it; a scanner set to send its symbology prefix sends it after
//   "]C0" (Code 128), "]Q1" (QR) and the like.
//
// Quantities are kept in ten-thousandths (the counted quantity has four decimals), so that sums
// are exact.
struct TElementoGs1 {
    QString ai;    // the application identifier, "01", "3103"
    QString dado;  // its data as read
    bool operator==(const TElementoGs1&) const = default;
};

struct TCodigoLido {
    enum class Tipo {
        Vazio,     // nothing was read
        Gtin,      // a material's own code, digits only
        Gs1,       // application identifiers
        Caixa,     // a box label of the label engine
        Invalido,  // not readable: `erro` says why, and no value is filled in
    };
    static constexpr qint64 kEscala = 10000;  // quantities in ten-thousandths

    Tipo tipo = Tipo::Vazio;
    QString texto;                   // what was read, as the operator would write it (GS shown as "␝")
    QString erro;                    // Invalido: what is wrong, in the operator's words
    QString gtin;                    // Gtin, Gs1: the GTIN in its 14 digits (EAN-13 "789..." is "0789...")
    QString lote;                    // Gs1 (10)
    QString serie;                   // Gs1 (21)
    QDate fabricacao;                // Gs1 (11): a real date (day 00 of the code: the month's last day)
    QDate validade;                  // Gs1 (17): a real date (day 00 of the code: the month's last day)
    std::optional<qint64> contagem;  // Gs1 (30) or (37): units of the GTIN
    std::optional<qint64> peso;      // Gs1 (310n) or (320n): net weight, in ten-thousandths
    QString unidadePeso;             // "KG" for (310n), "LB" for (320n)
    QList<TElementoGs1> elementos;   // Gs1: every element of the code, in its order
    QString material;                // Caixa: the material's code
    qint64 quantidade = 0;           // Caixa: the box's quantity, in ten-thousandths
    QString numeroCaixa;             // Caixa: the box number, when the label carries it
};

// Reads a code as the scanner (or the operator) typed it. `hoje` places the two-digit years of
// GS1 dates in their century (GS1's window: up to 49 years back, 50 ahead).
TCodigoLido InterpretaCodigoLido(const QString& lido, const QDate& hoje = QDate::currentDate());

// True when the last digit of an EAN-8, UPC-A, EAN-13 or GTIN-14 is its check digit (mod 10).
bool DigitoVerificadorGtinConfere(const QString& digitos);
// The check digit the other digits of a GTIN call for.
int DigitoVerificadorGtin(const QString& semDigito);

// A quantity in ten-thousandths as the workstation writes numbers ("12,5").
QString TextoQuantidade(qint64 decimosMilesimos);

// What a message quotes of a text read: the text itself when it is short; of a long one its start
// and its end, with its length ("(2)502(Q)10(C)CX000042XXXXXXXXXX…XXXXXXXX (5.000 caracteres)"),
// so that a message stays readable and its window keeps its size.
QString TrechoLegivel(const QString& texto);
