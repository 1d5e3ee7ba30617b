#pragma once

#include "platform/db/dataset.h"

namespace platform::ui {
class DBGrid;
}

// What the two detail forms of a check share.

// Writes the edited item quantities in an explicit transaction of the items' database (started
// only when none is in progress): posts the current item, applies the cached changes and commits.
// On failure rolls back, puts the items back into edit mode and lets the error go on. After
// success the cache of changes is cleared.
void GravaItens(platform::Query& itens);

// Puts the items into edit mode when they are merely browsing, so that the current row is posted
// even without a change, then writes them.
void EditaEGravaItens(platform::Query& itens);

// The quantity column's two looks: editable on the tooltip-yellow background, read-only on light
// grey RGB(212, 208, 200) with the grid's Verdana text.
void AparenciaQuantidade(platform::ui::DBGrid* grade, int coluna, bool editavel);
