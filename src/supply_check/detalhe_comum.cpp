/*
 * Saves and shows the item counts of a check for its detail forms. A save passes from the edit
 * state of the items through posting and applying to one commit, and an error anywhere on that
 * path undoes the database work but leaves the typed values on screen. Conflicts with other users
 * travel as RecordChanged, which becomes a warning and a reload at the outer edge of the action.
 * The remaining helpers set up the grid and header texts.
 */
#include "supply_check/detalhe_comum.h"

#include <QApplication>

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/ui/data_widgets.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/message_box.h"

using namespace platform;

// The first dataset supplies the database, so the list must not be empty and its datasets must
// share that connection.
void GravaEmUmaTransacao(std::initializer_list<Query*> conjuntos, const std::function<void()>& passos) {
    Database& db = (*conjuntos.begin())->database();
    TransactionGuard transacao(db);  // starts one only when none is in progress
    try {
        passos();
        transacao.commit();
    } catch (...) {
        // whoever started it, the transaction in progress does not keep half of the work
        if (db.inTransaction()) {
            // A failing rollback is swallowed so that the rethrow below still reports the error
            // that stopped the steps.
            try {
                db.rollback();
            } catch (...) {
            }
        }
        // A dataset whose post failed is still in Edit or Insert and is left as it is.
        for (Query* q : conjuntos)
            if (q->active() && q->state() == DataSetState::Browse && !q->isEmpty()) q->edit();
        throw;
    }
    for (Query* q : conjuntos)
        if (q->active()) q->commitUpdates();
}

void AplicaItens(Query& itens) {
    if (itens.state() == DataSetState::Edit || itens.state() == DataSetState::Insert) itens.post();
    itens.applyUpdates();
}

// `tambem` runs after the items are applied but before the commit, so its failure also undoes the
// counts.
void GravaItens(Query& itens, const std::function<void()>& tambem) {
    GravaEmUmaTransacao({&itens}, [&itens, &tambem] {
        AplicaItens(itens);
        if (tambem) tambem();
    });
}

void EditaEGravaItens(Query& itens, const std::function<void()>& tambem) {
    // After a failed save the items are already in edit mode, so a retry skips this.
    if (itens.state() == DataSetState::Browse) itens.edit();
    GravaItens(itens, tambem);
}

void AparenciaQuantidade(ui::DBGrid* grade, int coluna, bool editavel) {
    ui::GridColumn& c = grade->column(coluna);
    c.setEditableColor(QApplication::palette().color(QPalette::ToolTipBase));
    c.setReadOnlyColor(QColor(212, 208, 200));
    c.setReadOnly(!editavel);
}

int MontaGradeItens(ui::DBGrid* grade, Query* itens) {
    grade->setDataSet(itens);
    grade->addColumn(QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL"))
        .setReadOnly(true)
        .setFocusable(false);
    grade->addColumn(QStringLiteral("Nome"), QStringLiteral("MATERIAL"))
        .setReadOnly(true)
        .setFocusable(false)
        .setWidth(300);
    grade->addColumn(QStringLiteral("Unidade"), QStringLiteral("CODIGO_UNIDADE_MEDIDA"))
        .setReadOnly(true)
        .setFocusable(false);
    const int quantidade =
        grade->addColumn(QStringLiteral("Quantidade Conferida"), QStringLiteral("QUANTIDADE_CONFERIDA"))
            .index();
    grade->setRowSelect(false);
    grade->fitColumnsToWidth(true);
    QFont verdana = grade->font();
    verdana.setFamily(QStringLiteral("Verdana"));
    grade->setFont(verdana);
    return quantidade;
}

void LigaTextos(DataSet* cabecalho, std::initializer_list<std::pair<ui::DBText*, const char*>> textos) {
    for (const auto& [texto, campo] : textos) {
        texto->setDataSet(cabecalho);
        texto->setFieldName(QLatin1String(campo));
    }
}

// Other exceptions pass through untouched, without the reload.
void ProtegeDeOutroUsuario(QWidget* form, const std::function<void()>& acao,
                           const std::function<void()>& atualiza) {
    try {
        acao();
    } catch (const RecordChanged& e) {
        ui::showWarning(form, e.deleted()
                                  ? QStringLiteral("Outro usuário excluiu esta conferência ou um de "
                                                   "seus itens. Os dados foram atualizados.")
                                  : QStringLiteral("Outro usuário alterou esta conferência. Os dados "
                                                   "foram atualizados; confira e repita a operação."));
        atualiza();
        throw SilentAbort();
    }
}

// Call it right after executing `q`. One changed row returns without asking `existe`; zero rows
// with `existe` false raises RecordChanged(true), which selects the "excluiu" text above.
void ConfirmaGravacao(const Query& q, const std::function<bool()>& existe) {
    if (q.rowsAffected() == 0) throw RecordChanged(!existe());
}
