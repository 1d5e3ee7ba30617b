#pragma once

#include <QDialog>
#include <QVector>
#include <memory>

#include "platform/db/dataset.h"
#include "platform/db/value.h"

class QMenu;
class QKeyEvent;

namespace pesquisa {
class Busca;
}

namespace Ui {
class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
}  // namespace Ui

// How a search dialog opens: browsing only, or with its search panel.
enum pgStyle { pgSingle, pgWordSearch };

// The general-purpose lookup dialogs. The library creates one of each when it is loaded and keeps
// it until it is released; a caller hands over a statement and gets back one field of the row the
// user chose (Null when the user cancelled).
//
// The word typed always reaches the server as a bound parameter, whatever the operator and the
// letter-case rule; in the patterns of "Iniciado", "Finalizado" and "Contendo" the word's own "%",
// "_" and "\" stand for themselves.

// The fullest of the three: the caller's statement wrapped as a sub-query, search by column and
// operator with a letter-case rule, an initial order, hidden row identifiers ("ROWID") and the
// automatic acceptance of a search that finds a single row.
class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    Ui::TF_PesquisaGlobal5* form() const { return ui.get(); }

    // Shows the rows of `sql` and returns column `resultField` (1-based) of the row chosen, or Null.
    // `defaultField` and `defaultOperator` are 1-based positions in the column and operator lists;
    // `orderField`, when not empty, is the output column the rows are first sorted by. An error of
    // the statement itself reaches the caller.
    platform::Value Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                         pgStyle style, const QString& orderField);
    // The comparison part of a search condition for an operator of the list; the word is bound.
    QString Predicado(const QString& operador, const QString& valor) const;

    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;
    // 1 while the dialog is open in word-search mode, 0 otherwise.
    int Tag = 0;

    platform::Query* Query;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;

    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(QKeyEvent* event);
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void QueryAfterOpen();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TF_PesquisaGlobal5> ui;
    std::unique_ptr<pesquisa::Busca> busca_;
    int resultField_ = 1;
};

// The same scheme without the initial order, the row identifiers and the automatic acceptance.
class TF_PesquisaGlobal2 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    Ui::TF_PesquisaGlobal2* form() const { return ui.get(); }

    platform::Value Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                         pgStyle style);
    QString Predicado(const QString& operador, const QString& valor) const;

    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    platform::Query* Query;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;

    void B_OKClick();
    void B_CancelaClick();
    void B_PesquisaClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void Word_SearchKeyDown(QKeyEvent* event);
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void DBGrid1KeyDown(QKeyEvent* event);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TF_PesquisaGlobal2> ui;
    std::unique_ptr<pesquisa::Busca> busca_;
    int resultField_ = 1;
};

// A dialog over a query the caller prepares itself. With WordSearch the caller's statement
// compares its column with the text parameter "WordSearch", which the dialog sets to the word typed
// (upper case, pattern characters escaped by "\") with the wildcards of the search mode: the
// statement compares with "LIKE :WordSearch ESCAPE '\'" (on PostgreSQL "\" is already LIKE's
// escape character). A click on a column title sorts by it; a second click reverses the order.
class TF_PesquisaGlobal : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal() override;

    Ui::TF_PesquisaGlobal* form() const { return ui.get(); }

    // Shows the caller's query; returns column ResultField (1-based) of the row chosen, or Null.
    platform::Value Open();
    // Column `index` (1-based) of the row chosen at the last acceptance (Null beyond its columns).
    platform::Value GetResults(int index) const;

    int ResultField = 1;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    platform::Query* Query;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;

    void FormShow();
    void B_OKClick();
    void B_CancelaClick();
    void B_PesquisaClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TF_PesquisaGlobal> ui;
    std::unique_ptr<pesquisa::Busca> busca_;
    QVector<platform::Value> resultados_;
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

#include "forms_framework/pesquisa_global5_report.h"
