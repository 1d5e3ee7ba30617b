#pragma once

// What the search dialogs share: the word as it is compared, the operator list, the marker-line
// editing of the wrapped statement, and a grid whose columns are the fields of whatever opened.

#include <QString>
#include <QStringList>

#include "platform/db/dataset.h"
#include "platform/db/dialect.h"

class QComboBox;
class QKeyEvent;
class QRadioButton;

namespace platform::ui {
class DBGrid;
}

namespace pesquisa {

// The parameter that carries the search word.
inline const QString kParametroPalavra = QStringLiteral("PALAVRA_PESQUISA");

// Case conversions that change only the letters a to z.
QString maiusculas(const QString& texto);
QString minusculas(const QString& texto);

// The operator of a text of the operator lists ("Iniciado", "Finalizado", "Contendo", "=", "<",
// "<=", ">", ">=", "<>"); any other text raises platform::Error.
platform::SearchOperator operador(const QString& texto);

// The letter-case rule chosen by the radio buttons "&Maiúsculas", "Mi&núsculas" and "&Idêntico".
platform::LetterCase regraCaixa(const QRadioButton* maiuscula, const QRadioButton* minuscula);

// The word as it is compared: trimmed of blanks at both ends, in the rule's letter case.
QString palavraComparada(const QString& palavra, platform::LetterCase regra);

// The lines of a caller's statement.
QStringList linhas(const QString& sql);

// The statement with its search condition replaced: the lines from the WHERE marker down to the
// line above the ORDER BY marker give way to the marker and the condition lines.
QStringList comCondicao(const QStringList& sql, const QStringList& condicao);
// The statement with its order replaced: from the ORDER BY marker to the end, the marker and the
// order line.
QStringList comOrdem(const QStringList& sql, const QString& ordem);

// The names the server gives the columns of the statement last opened, by field name: they stay
// known while a failed search has left the query closed.
class NomesNoServidor {
public:
    void guarda(const platform::DataSet* dados);
    // The server's name of a field (the name itself for a field it does not know).
    QString nome(const QString& campo) const;

private:
    QStringList campos_;
    QStringList nomes_;
};

// Makes the grid a read-only list of whole rows with clickable bold titles.
void preparaGrade(platform::ui::DBGrid* grade, platform::DataSet* dados);
// Gives the grid one column per field of the open dataset, unless it already has exactly those;
// true when the columns were made anew.
bool colunasDosCampos(platform::ui::DBGrid* grade);

// Fills a list with the field names of the open dataset, in order.
void preencheCampos(QComboBox* lista, const platform::DataSet* dados);
// Selects the item at a 1-based position; a position beyond the list selects the first item.
void selecionaPosicao(QComboBox* lista, int posicao);
// Removes the item with that text (compared in upper case), if there is one.
void removeItem(QComboBox* lista, const QString& texto);

// True for the keys Return and Enter.
bool ehEnter(const QKeyEvent* event);

}  // namespace pesquisa
