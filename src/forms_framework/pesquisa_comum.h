#pragma once

// What the search dialogs share: the word as it is compared, the operator list, the marker-line
// editing of the wrapped statement, a grid whose columns are the fields of whatever opened, and
// the search core (Busca) that wraps a caller's statement, searches it by a column, orders it and
// reads the row chosen. Each dialog keeps its own rules beside it: the initial order and the row
// identifiers of TF_PesquisaGlobal5, the caller's own query of TF_PesquisaGlobal, the active flag
// and the ticks of TF_PesquisaGlobal5Report.

#include <QAbstractButton>
#include <QAction>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/dataset.h"
#include "platform/db/dialect.h"
#include "platform/ui/guard.h"

class QComboBox;
class QDialog;
class QEvent;
class QKeyEvent;
class QMenu;
class QRadioButton;
class QWidget;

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

// Connects a signal to a handler of the dialog `dono`, run through its handler guard (a menu
// action is shown with its key; the keys themselves are handled by the dialog).
template <typename Origem, typename Sinal, typename Fn>
void liga(QObject* dono, Origem* origem, Sinal sinal, Fn corpo) {
    QObject::connect(origem, sinal, dono, platform::ui::guardedSlot(dono, corpo));
}

// True for the keys Return and Enter.
bool ehEnter(const QKeyEvent* event);
// The key event of an Enter pressed in `alvo`, nullptr for any other event.
QKeyEvent* enterEm(const QObject* watched, const QWidget* alvo, QEvent* event);

// The keys of a search dialog: Enter accepts (`enter`), Esc cancels (`esc`), F3 searches (`f3`)
// while `pesquisar` is enabled, each through the dialog's handler guard. False for any other key,
// which the dialog handles as usual.
bool teclaDaPesquisa(QDialog* dialogo, QKeyEvent* event, const QAction* pesquisar,
                     const std::function<void()>& enter, const std::function<void()>& esc,
                     const std::function<void()>& f3);

// The context menus of a search dialog: the general one ("Pesquisar", "OK", "Cancela") on the
// dialog and its grid, and the word's ("Localizar") on the word field.
struct Menus {
    QMenu* geral;
    QMenu* palavra;
};
Menus menusDaPesquisa(QDialog* dialogo, QWidget* grade, QWidget* palavra, QAction* pesquisar, QAction* ok,
                      QAction* cancela, QAction* localizar);
// Shows `menu` where the context menu of `alvo` is asked for.
void menuDe(QWidget* alvo, QMenu* menu);

// Connects what every search dialog has in common: its context menus (PopupMenu1 on the dialog and
// on `grade`, PopupMenu2 on the word) and the buttons and menu actions B_OK, B_Cancela, Pesquisar1,
// OK1, Cancela1 and Localizar1, each to its handler. `forma` is the dialog's generated form.
template <typename Dialogo, typename Forma>
void ligaComuns(Dialogo* dialogo, Forma* forma, QWidget* grade) {
    const Menus menus = menusDaPesquisa(dialogo, grade, forma->Word_Search, forma->Pesquisar1, forma->OK1,
                                        forma->Cancela1, forma->Localizar1);
    dialogo->PopupMenu1 = menus.geral;
    dialogo->PopupMenu2 = menus.palavra;
    liga(dialogo, forma->B_OK, &QAbstractButton::clicked, [dialogo] { dialogo->B_OKClick(); });
    liga(dialogo, forma->B_Cancela, &QAbstractButton::clicked, [dialogo] { dialogo->B_CancelaClick(); });
    liga(dialogo, forma->Pesquisar1, &QAction::triggered, [dialogo] { dialogo->Pesquisar1Click(); });
    liga(dialogo, forma->OK1, &QAction::triggered, [dialogo] { dialogo->OK1Click(); });
    liga(dialogo, forma->Cancela1, &QAction::triggered, [dialogo] { dialogo->Cancela1Click(); });
    liga(dialogo, forma->Localizar1, &QAction::triggered, [dialogo] { dialogo->Localizar1Click(); });
}

// The condition line of a search on the query, and the value its parameter takes.
struct Condicao {
    QString linha;
    QString valor;
};

// The search core of a dialog over a caller's statement, on the dialog's query: the statement
// wrapped as the search's base, the condition of a column, an operator and a word (the word always
// a bound parameter), the rows ordered by a column with the search kept, and the values of the
// row chosen. It remembers the server's names of the columns last opened.
class Busca {
public:
    explicit Busca(platform::Query* consulta) : consulta_(consulta) {}

    NomesNoServidor& nomes() { return nomes_; }
    const NomesNoServidor& nomes() const { return nomes_; }

    // The caller's statement wrapped as the base of the searches, with the dialect's markers.
    QStringList base(const QString& sql, platform::SearchWrapping forma) const;
    // Sets the query's text and binds the search word, when the text carries its parameter.
    void aplica(const QStringList& sql, const QString& valor);
    // aplica, then opens the query.
    void abre(const QStringList& sql, const QString& valor);

    // The comparison part of a search condition for an operator of the list; the word is bound.
    static QString predicado(const QString& textoOperador);
    // The condition of a search by `campo` (a field name) with an operator of the list and the word
    // typed, in the letter-case rule.
    Condicao condicao(const QString& campo, const QString& textoOperador, const QString& palavra,
                      platform::LetterCase regra) const;
    // Opens `sql` with its search condition replaced by `condicoes`, the word's parameter taking
    // `valor`.
    void procura(const QStringList& sql, const QStringList& condicoes, const QString& valor);
    // A search that finds a single row accepts it (`ok` is clicked); with more, the first row is
    // current and the user chooses (the handler ends silently).
    void aceitaLinhaUnica(QAbstractButton* ok);

    // Orders the rows by the field of the grid's column `coluna` (a click on its title), keeping
    // the search and its word; a position beyond the grid's columns does nothing.
    void ordenaPelaColuna(const platform::ui::DBGrid* grade, int coluna);
    // The order line of a field, by the name the server gives it.
    QString linhaDeOrdem(const QString& campo) const;

    // Column `coluna` (1-based) of the current row; a position beyond the statement's columns
    // raises platform::Error.
    platform::Value valor(int coluna) const;
    // The same as text (NULL gives "").
    QString texto(int coluna) const;

private:
    const platform::Field& campoDaColuna(int coluna) const;

    platform::Query* consulta_;
    NomesNoServidor nomes_;
};

}  // namespace pesquisa
