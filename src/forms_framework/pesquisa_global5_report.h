#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

#include "forms_framework/pesquisa_global.h"
#include "platform/db/dataset.h"

class QMenu;
class QKeyEvent;

namespace Ui {
class TF_PesquisaGlobal5Report;
}

namespace platform::ui {
class DBGrid;
}

// The whole calling contract of the multi-select search dialog.
struct TParametrosPesquisa {
    // The caller's SELECT statement (one or more lines).
    QString Sql;
    // 1-based position, among the statement's data columns, of the column whose value is returned.
    int ResultField = 1;
    // 1-based positions preselected in the search-column list and in the operator list.
    int DefaultField = 2;
    int DefaultOperator = 3;  // "Contendo"
    // Column holding the active flag (1 active, 0 inactive), the statement's last; empty for none.
    QString nomeCampoAtivo;
    // Search style; the dialog itself does not consult it.
    pgStyle Style = pgWordSearch;
    // Multiple selection: the statement's first column is SEL (0 or 1, the tick), the data columns
    // follow it.
    bool utilizaMultiplasSelecao = false;
};

// A modal search dialog over a caller's statement: the user narrows the rows by one column with a
// comparison and a letter-case rule, optionally by the active/inactive flag, and picks one row or,
// in multiple-selection mode, ticks several. Ticks live only in the dialog's own copy of the rows;
// nothing it does writes to the database. The grid holds the tick column, nine data columns and the
// hidden active-flag column.
class TF_PesquisaGlobal5Report : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    Ui::TF_PesquisaGlobal5Report* form() const { return ui.get(); }
    platform::ui::DBGrid* grade() const;

    TParametrosPesquisa parametrosPesquisa;

    // Shows the rows of parametrosPesquisa.Sql; on OK returns the chosen column of the current row
    // or, in multiple-selection mode, of every ticked row (of the only row when there is one), as
    // texts; nothing when the user cancelled. The parameters are reset at the end of every call. An
    // error is shown by the error dialog and the caller receives what had been produced.
    std::optional<QStringList> Open();
    QString Predicado(const QString& operador, const QString& valor) const;

    platform::Query* Query;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;

    void FormCreate();
    void FormShow();
    // False when closing is refused (it never is); resets the parameters when the dialog closes
    // without OK.
    bool FormCloseQuery();
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(QKeyEvent* event);
    void chkAtivosClick();
    void chkInativosClick();
    void cxGrid1DBTableView1DblClick();
    // Text colour of a row that is not selected: black for active rows (or without an active-flag
    // column), red for the others.
    QColor cxGrid1DBTableView1CustomDrawCell(int row) const;
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rebuilds the base statement and opens it.
    void MontaConsulta();
    void LimpaParametros();
    QStringList consultaBase() const;
    void marcaTodos(int (*novo)(int atual));

    std::unique_ptr<Ui::TF_PesquisaGlobal5Report> ui;
    std::unique_ptr<pesquisa::Busca> busca_;
    platform::UpdateSql semGravacao_;  // no statement: ticks never leave the dialog
    bool fechouComOk_ = false;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
