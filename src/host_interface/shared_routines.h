#pragma once

#include <QByteArray>
#include <QString>

#include "platform/db/value.h"

// Small stateless routines that ask the database one thing. Each creates its own query on the
// alias "Data_Base" (MarcaUsoLayoutExp: on the database its caller names), runs one statement and
// releases the query, also when the statement fails.

// The server's current date and time.
platform::TDateTime DataHoraServidor();
// The session's current company (an integer variant).
platform::Value EmpresaAtual();
// The company's name in upper case (letters a to z only), "<Todas>" for a code <= 0, empty when
// the company does not exist.
QString BuscaNomeEmpresa(double empresa);
// The database user of the connection.
QString UsuarioBanco();
// The first column of the first row of table whose key equals value (and condition, when not
// empty), or Null. Table, column, key and condition come from the library's own code.
platform::Value BuscaValor(const QString& tabela, const QString& campo, const QString& chave,
                           const QString& condicao, const platform::Value& valor);
// The next value of a sequence; any failure becomes "Sequence <name> não existe!".
double ProximoSequencial(const QString& sequencia);
// Empties the IN-clause list of a key.
void LimpaClausulaIn(qint32 chave);
// Adds one element to the IN-clause list of a key; elements of other kinds than numbers, dates and
// texts raise "Tipo de dado inválido!" before anything is written.
void InsereClausulaIn(qint32 chave, const platform::Value& dado);
// The workstation's name in upper case: the terminal-services client name, or the computer name.
QString NomeEstacao();
// Records that an export layout was used now.
void MarcaUsoLayoutExp(const QString& databaseName, double idLayoutExp);
// Decodes hexadecimal text into UTF-16 text (low byte first).
QString HexParaTexto(const QByteArray& hex);

// Upper case of the letters a to z only (accented letters stay as they are).
QString upperAscii(const QString& text);

// Alias of the library's connection.
inline const QString kDataBase = QStringLiteral("Data_Base");
