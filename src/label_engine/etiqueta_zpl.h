#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/field_type.h"
#include "platform/db/value.h"
#include "platform/print/target.h"

// One named, typed parameter of a label template's data statement.
struct TParametrosEtiqueta {
    QString nome;  // as written in the statement; compared without regard to letter case
    platform::Value valor;
    platform::FieldType tipoDados = platform::FieldType::Unknown;
};

// What printing a template layout reads of the layout table: the data statement and the printer
// template for the workstation's resolution (empty when the resolution code has none), with that
// template's resolution in dots per inch (0 when none).
struct TModeloLayout {
    QString sqlLayout;
    QString modelo;
    int dpi = 0;
};

// Finds the printer resolution of the workstation (unless `resolucao` gives its code) and reads the
// template layout's statement and template; raises platform::Error with the operator's message
// when the layout is missing or its statement or template is blank.
TModeloLayout LerModeloLayout(const QString& resolucao, double layout);

// The parameters of a label, in order; the list owns its entries.
class TParametrosEtiquetaList {
public:
    // Appends an entry (the list takes it over); returns its index.
    int Add(TParametrosEtiqueta* entrada);
    int Add(const QString& nome, const platform::Value& valor, platform::FieldType tipo);
    TParametrosEtiqueta* Get(int indice) const;
    // The first entry whose name equals `nome` when both are upper-cased; nullptr when none.
    TParametrosEtiqueta* GetParam(const QString& nome) const;
    int Count() const { return static_cast<int>(entradas_.size()); }

    // Prints a template layout: finds the printer resolution of the workstation (unless
    // `resolucao` gives it), checks the layout, binds the list to the layout's data statement (or
    // to `sqlFixa` when not empty), and for every row fills the template's placeholders with the
    // row's columns and sends the result to `porta`, recording the use of the layout (a use that
    // could not be recorded is logged: the row was sent). True when every row was sent; failures
    // raise platform::Error with the operator's message.
    bool ImprimirLayout(const QString& porta, const QString& sqlFixa, const QString& resolucao,
                        double layout);
    // The same with the layout already read (LerModeloLayout).
    bool ImprimirLayout(const QString& porta, const QString& sqlFixa, const TModeloLayout& modelo,
                        double layout);
    // Where ImprimirLayout sends each filled label: EnviarParaImpressora when empty.
    std::function<void(const QString& texto, const QString& porta)> enviar;
    // The template of a layout filled with the first row of its data statement exactly as
    // ImprimirLayout fills it, without sending or recording anything; `dpi` receives the
    // resolution of the template used (203, 300 or 600). Empty when the statement returns no row
    // or the workstation's resolution has no template. Failures as ImprimirLayout.
    QString VisualizarLayout(const QString& sqlFixa, const QString& resolucao, double layout, int* dpi);

private:
    // Checks and opens the layout as ImprimirLayout does and hands each filled row to `porLinha`
    // until it returns false.
    void percorrerLayout(const QString& sqlFixa, const TModeloLayout& modelo, double layout,
                         const std::function<bool(const QString&)>& porLinha);

    std::vector<std::unique_ptr<TParametrosEtiqueta>> entradas_;
};

// Sends a text to a printer port: "GENERIC" (any case) goes to the spooler, "TSPRN" is a text print
// job on the current printer, anything else a port (a mapped name, a device, a file or a network
// printer), written in UTF-8 followed by a carriage return and line feed. A blank text sends
// nothing. Failures raise "Problemas ao abrir conexão com a porta <porta> da impressora !".
void EnviarParaImpressora(const QString& dados, const QString& porta);
// The same, to the port's target as the caller resolved it already (nullptr: resolved here).
void EnviarParaImpressora(const QString& dados, const QString& porta, const platform::print::Target* alvo);

// Sends a text as one raw job of the first installed printer whose name contains `impressora`
// (which becomes the process's current printer), else of the current printer. Raises
// platform::Error when the job could not be handed to the spooler.
void EnviarSpoolerRaw(const QString& impressora, const QString& dados);

// What EnviarParaImpressora raises when the bytes did not reach the printer: the operator's message,
// and whether the port could not be opened at all (the printer does not take the connection, the
// port names nothing usable): then no label of the same printer can print either.
class TFalhaEnvio : public platform::Error {
public:
    TFalhaEnvio(const QString& mensagem, bool semConexao) : Error(mensagem), semConexao_(semConexao) {}
    bool semConexao() const noexcept { return semConexao_; }

private:
    bool semConexao_;
};

// Fills a printer template with the columns of one row (name and text of each), column by column
// in order: "<<NAME>>" takes the column's text and "<<UNICODE NAME>>" the column's text read as
// hexadecimal (HexParaTexto). A column's placeholder is filled when the template holds it written
// in the column name's case; then every occurrence of it, in any case, is. A value is text on the
// label, never printer commands: in field data (^FD, ^FV) the characters that would start a command
// are written as ^FH hexadecimal escapes (the field gets its ^FH when it has none); among a
// command's parameters or in a comment they are left out.
QString PreencherModelo(const QString& modelo, const QList<std::pair<QString, QString>>& colunas);

// A layout key as messages write it: the shortest decimal text, without decimals when whole.
QString TextoChaveLayout(double chave);
