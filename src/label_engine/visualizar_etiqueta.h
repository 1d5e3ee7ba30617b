#pragma once

#include <QString>
#include <QStringList>

#include "label_engine/etiqueta.h"

// A label as it would print, for checking it before paper is spent.
struct TPreviaEtiqueta {
    // True when the label is printer code (a template layout, or an export layout in hexadecimal
    // mode): `texto` holds it and `dpi` the resolution of the template used. False for an export
    // layout: `linhas` holds the lines of its print file.
    bool codigoImpressora = true;
    QString texto;
    int dpi = 203;
    QStringList linhas;
    // For an export layout: what a printer port receives for that print file (BytesArquivoPorta)
    // and the code page it is written in.
    QByteArray bytesPorta;
    QString codificacao;
    QString numeroCaixa;  // the example box number the preview was filled with
};

// The bytes a printer port receives for the print file of an export layout with these lines: the
// lines joined on one line (their line breaks left out), one CR LF at its end, in the code page of
// the print files (`codificacao`, the library's print encoding). Raises platform::Error when a
// character has no place in that code page.
QByteArray BytesArquivoPorta(const QStringList& linhas, const QString& codificacao);

// Fills the first label of a request through its primary layout exactly as a run prints it (the
// same parameters, statements and placeholders), on the calling thread's connection, and stops
// before the send: no box number is drawn (the company's picture shows an example number), nothing
// is sent, cancelled or recorded. What printing would show as a message is raised as
// platform::Error with the same text.
TPreviaEtiqueta VisualizarEtiqueta(const TEtiqueta& pedido);
