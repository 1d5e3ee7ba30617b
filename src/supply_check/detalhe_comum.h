#pragma once

#include "platform/db/dataset.h"

#include <functional>
#include <initializer_list>
#include <utility>

class QWidget;

namespace platform::ui {
class DBGrid;
class DBText;
}  // namespace platform::ui

// What the two detail forms of a check share.

// Runs `passos` in one explicit transaction of the database of `conjuntos` (at least one; started
// only when none is in progress) and commits it. The cached changes of `conjuntos` that the steps apply are
// forgotten only after the commit: on any failure everything is rolled back, the datasets are put back into
// edit mode and keep every change typed, so that the next try writes them again; the error goes on.
void GravaEmUmaTransacao(std::initializer_list<platform::Query*> conjuntos,
                         const std::function<void()>& passos);

// Posts the current item and applies the cached item changes, inside the caller's transaction.
void AplicaItens(platform::Query& itens);

// Writes the edited item quantities in an explicit transaction of the items' database (started
// only when none is in progress): posts the current item, applies the cached changes, runs `tambem`
// (what is written with the count, when given) and commits. On failure rolls back, puts the items
// back into edit mode and lets the error go on. After success the cache of changes is cleared.
void GravaItens(platform::Query& itens, const std::function<void()>& tambem = {});

// Puts the items into edit mode when they are merely browsing, so that the current row is posted
// even without a change, then writes them.
void EditaEGravaItens(platform::Query& itens, const std::function<void()>& tambem = {});

// The item grid of a detail form: material, name and unit (neither editable nor focusable) and the
// counted quantity, in the grid's Verdana text. Returns the quantity column.
int MontaGradeItens(platform::ui::DBGrid* grade, platform::Query* itens);

// Binds the read-only texts of a detail form's header to their fields.
void LigaTextos(platform::DataSet* cabecalho,
                std::initializer_list<std::pair<platform::ui::DBText*, const char*>> textos);

// The quantity column's two looks: editable on the tooltip-yellow background, read-only on light
// grey RGB(212, 208, 200) with the grid's Verdana text.
void AparenciaQuantidade(platform::ui::DBGrid* grade, int coluna, bool editavel);

// Runs an action of a detail form that writes what the form shows. Every write states the check
// as the form read it; when another user has changed (or removed) it since, that write changes
// nothing and raises RecordChanged. Then the clerk is told, `atualiza` shows the check as it now
// stands and the action ends without a further message.
void ProtegeDeOutroUsuario(QWidget* form, const std::function<void()>& acao,
                           const std::function<void()>& atualiza);

// After a statement of a detail form that writes one row as the form showed it: when it changed
// no row, the row has moved on; raises RecordChanged (deleted when `existe` says it is gone).
void ConfirmaGravacao(const platform::Query& q, const std::function<bool()>& existe);
