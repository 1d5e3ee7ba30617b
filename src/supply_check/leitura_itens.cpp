/*
 * Turns codes scanned or typed into one field into additions to the counted quantity of dataset
 * rows, and takes them back from the newest on. The field's event handler emits the ended text,
 * ler() has it interpreted, contagemDe() reduces it to a material and a quantity, and
 * gravaQuantidade() writes the new total through the dataset. Sums and comparisons run in whole
 * ten-thousandths; doubles appear only at the dataset's edge. Refusals are thrown as Recusa, so
 * each check has to come before the write. Readings are remembered by row number, so reiniciar()
 * must run whenever the rows are loaded again.
 */
#include "supply_check/leitura_itens.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <cmath>

#include "forms_framework/sons.h"
#include "host_interface/shared_routines.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "ui_TFr_LeituraItens.h"

using namespace platform;

namespace {

constexpr QChar kGsVisivel(0x241D);
// The largest counted quantity the column holds (15 digits, 4 of them decimals), in ten-thousandths.
constexpr qint64 kMaximo = 999'999'999'999'999;
const QColor kLinhaLida(0xC8, 0xE6, 0xC9);

const QString kCodigoMaterial = QStringLiteral("CODIGO_MATERIAL");
const QString kQuantidade = QStringLiteral("QUANTIDADE_CONFERIDA");

// A reading refused: the operator is told why, nothing changes.
struct Recusa {
    QString texto;
};

// Rounds instead of truncating, because the product of a decimal fraction can land just below the
// whole number and would lose a ten-thousandth. 2.5 becomes 25000.
qint64 comoDecimosMilesimos(double valor) {
    return std::llround(valor * double(TCodigoLido::kEscala));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TEdtLeitura::TEdtLeitura(QWidget* parent) : QLineEdit(parent) {
    // The form's Enter moves on like Tab; this field ends a code with it and keeps the focus.
    setProperty("recebeEnter", true);
}

// Handled in event() and not in keyPressEvent(), because QWidget::event() uses Tab to move the
// focus before keyPressEvent() would see it. A key not taken here goes on to QLineEdit.
bool TEdtLeitura::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Esc clears a code being read before it can reach the form's shortcuts.
        auto* tecla = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver Esc as an ordinary KeyPress, and the branch
        // further down then clears the text. With an empty field the event is left alone and a
        // shortcut on Esc can fire.
        if (tecla->key() == Qt::Key_Escape && tecla->modifiers() == Qt::NoModifier && !text().isEmpty()) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(event);
        // The Enter of the numeric keypad carries KeypadModifier, so that flag is masked out
        // before testing for modifiers.
        const bool semModificador = (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) && semModificador) {
            emit lido(text());
            return true;
        }
        // Tab ends a code only when there is one; in an empty field it falls through and moves the
        // focus, so the keyboard user is not trapped here.
        if (tecla->key() == Qt::Key_Tab && semModificador && !text().isEmpty()) {
            emit lido(text());
            return true;
        }
        if (tecla->key() == Qt::Key_Escape && semModificador && !text().isEmpty()) {
            clear();
            return true;
        }
        // FNC1 as the scanner types it: GS (0x1D), which is Ctrl+] on a keyboard.
        if (tecla->text() == QStringLiteral("\x1D") ||
            (tecla->key() == Qt::Key_BracketRight && tecla->modifiers() == Qt::ControlModifier)) {
            // The visible sign takes the place of the control character, so the text emitted by
            // lido() holds U+241D where the scanner sent 0x1D. insert() also replaces a selection,
            // such as a refused code left selected.
            insert(QString(kGsVisivel));
            return true;
        }
    }
    return QLineEdit::event(event);
}

// ---------------------------------------------------------------------------------------------

TFr_LeituraItens::TFr_LeituraItens(ui::DBGrid* grade, Query* itens)
    : QFrame(grade->parentWidget()),
      grade_(grade),
      itens_(itens),
      ui(std::make_unique<Ui::TFr_LeituraItens>()) {
    ui->setupUi(this);
    // Inserting at the grid's own index pushes the grid one place down. In a parent whose layout
    // is not a box layout the frame remains a plain child and has to be placed by other means.
    if (auto* layout = qobject_cast<QBoxLayout*>(grade->parentWidget()->layout()))
        layout->insertWidget(layout->indexOf(grade), this);
    connect(ui->edtLeitura, &TEdtLeitura::lido, this,
            [this](const QString& texto) { ui::guarded(this, [this, texto] { ler(texto); }); });
    connect(ui->B_DesfazerLeitura, &QPushButton::clicked, this,
            ui::guardedSlot(this, [this] { B_DesfazerLeituraClick(); }));
    // The items read are tinted in their material, name and unit.
    grade_->setCellColorHook([this](int linha, int coluna) -> std::optional<QColor> {
        // The grid's row numbers are compared with the dataset rows stored by ler(), so both must
        // count rows alike. The set is consulted at painting time, which is why each change to it
        // is followed by a viewport update.
        if (!linhasLidas_.contains(linha) || coluna < 0 || coluna >= grade_->columnCount())
            return std::nullopt;
        const QString campo = grade_->column(coluna).fieldName();
        if (campo == kQuantidade) return std::nullopt;
        return kLinhaLida;
    });
    // Starts closed to readings, until the form calls reiniciar(true).
    reiniciar(false);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TFr_LeituraItens::~TFr_LeituraItens() = default;

TEdtLeitura* TFr_LeituraItens::edtLeitura() const {
    return ui->edtLeitura;
}

// Readings, boxes and tinted rows describe the same history and are emptied together; keeping one
// of them would let an undo or a tint point at a row that now holds another item.
void TFr_LeituraItens::reiniciar(bool contando) {
    contando_ = contando;
    leituras_.clear();
    caixas_.clear();
    linhasLidas_.clear();
    ui->edtLeitura->clear();
    ui->edtLeitura->setEnabled(contando);
    ui->B_DesfazerLeitura->setEnabled(false);
    ui->lblUltimaLeitura->clear();
    grade_->viewport()->update();
}

void TFr_LeituraItens::informa(const QString& texto, bool recusa) {
    ui->lblUltimaLeitura->setText(texto);
    ui->lblUltimaLeitura->setStyleSheet(recusa ? QStringLiteral("color: #c00000; font-weight: bold;")
                                               : QStringLiteral("color: #006400;"));
    TocaSom(this, recusa ? TSom::Erro : TSom::Leitura);
}

// Compares as whole numbers, so a label's "00123" finds material 123. Gives -1 for text that is
// not a whole number, for a closed dataset and for a material without a row; with repeated
// materials the first row wins.
int TFr_LeituraItens::linhaDoMaterial(const QString& material) const {
    bool ok = false;
    const qint64 codigo = material.toLongLong(&ok);
    if (!ok || !itens_->active()) return -1;
    const int campo = itens_->fieldByName(kCodigoMaterial).index();
    for (int linha = 0; linha < itens_->recordCount(); ++linha)
        if (std::llround(itens_->cell(linha, campo).toDouble()) == codigo) return linha;
    return -1;
}

QString TFr_LeituraItens::nomeItem(int linha) const {
    return itens_->cell(linha, itens_->fieldByName(kCodigoMaterial).index()).toString() +
           QStringLiteral(" - ") +
           itens_->cell(linha, itens_->fieldByName(QStringLiteral("MATERIAL")).index()).toString();
}

QString TFr_LeituraItens::unidadeItem(int linha) const {
    return itens_->cell(linha, itens_->fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).index())
        .toString()
        .trimmed();
}

qint64 TFr_LeituraItens::quantidadeDe(int linha) const {
    const Value& valor = itens_->cell(linha, itens_->fieldByName(kQuantidade).index());
    return valor.isNullOrEmpty() ? 0 : comoDecimosMilesimos(valor.toDouble());
}

// The row is made current first because edit() works on the current record. It takes a Value and
// not a number so that an undo can put back an empty quantity.
void TFr_LeituraItens::gravaQuantidade(int linha, const Value& quantidade) {
    itens_->setCurrentRow(linha);
    itens_->edit();
    itens_->fieldByName(kQuantidade).setValue(quantidade);
    itens_->post();  // the form's after-post moves on to the next row: the grid shows the row read
    itens_->setCurrentRow(linha);
}

// Finds the material and quantity of a code, or throws Recusa. A box label carries both itself and
// returns at once, leaving the search for its row to ler(); the other codes need a GTIN and a
// lookup among the registered codes.
TFr_LeituraItens::Contagem TFr_LeituraItens::contagemDe(const TCodigoLido& codigo) {
    if (codigo.tipo == TCodigoLido::Tipo::Caixa) return {codigo.material, codigo.quantidade};
    if (codigo.gtin.isEmpty())
        throw Recusa{QStringLiteral("O código GS1 lido não traz o GTIN (01) do material.")};
    // Messages quote a plain GTIN as it was read, and for a GS1 code only the GTIN taken from it.
    const QString lido = codigo.tipo == TCodigoLido::Tipo::Gtin ? codigo.texto : codigo.gtin;
    Query q(kDataBase);
    q.loadSql(QStringLiteral("supply_check/leitura_codigo_fornecedor"));
    q.paramByName(QStringLiteral("CODIGO_BARRAS")).setAsString(codigo.gtin);
    q.open();
    if (q.isEmpty())
        throw Recusa{QStringLiteral("O código %1 não está cadastrado para nenhum material.").arg(lido)};
    Contagem c;
    c.material = QString::number(std::llround(q.fieldByName(kCodigoMaterial).asFloat()));
    const QString unidadeCodigo = q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString().trimmed();
    const qint64 quantidadeCodigo =
        comoDecimosMilesimos(q.fieldByName(QStringLiteral("QUANTIDADE")).asFloat());
    // Checked here although ler() looks again, because the query still holds the material's name
    // for the message.
    const int linha = linhaDoMaterial(c.material);
    if (linha < 0)
        throw Recusa{QStringLiteral("O material %1 - %2 (código %3) não faz parte desta conferência.")
                         .arg(c.material, q.fieldByName(QStringLiteral("NOME")).asString(), lido)};
    const QString unidade = unidadeItem(linha);
    const auto mesmaUnidade = [&](const QString& outra) {
        return outra.compare(unidade, Qt::CaseInsensitive) == 0;
    };
    const auto outraUnidade = [&](const QString& quantidade, const QString& outra) {
        return Recusa{QStringLiteral("O código %1 conta %2 %3, mas o material %4 é conferido em %5.")
                          .arg(lido, quantidade, outra, nomeItem(linha), unidade)};
    };
    // The order of these branches decides what counts. A weight in the item's unit wins; otherwise
    // a count is used, even beside a weight in another unit. A weight alone in the wrong unit is
    // refused, and a code with neither adds its registered quantity.
    if (codigo.peso && mesmaUnidade(codigo.unidadePeso)) {
        c.quantidade = *codigo.peso;
    } else if (codigo.contagem) {
        // Both factors are scaled, so one is brought back to units before multiplying. A count of
        // 3 (30000) of a code worth 12 (120000) gives 3 * 120000 = 360000, which is 36.
        const qint64 unidades = *codigo.contagem / TCodigoLido::kEscala;
        if (!mesmaUnidade(unidadeCodigo))
            throw outraUnidade(
                TextoQuantidade(*codigo.contagem) + QStringLiteral(" x ") + TextoQuantidade(quantidadeCodigo),
                unidadeCodigo);
        // Overflow is tested before the limit, since a wrapped product could look like a small
        // valid quantity.
        if (__builtin_mul_overflow(unidades, quantidadeCodigo, &c.quantidade) || c.quantidade > kMaximo)
            throw Recusa{
                QStringLiteral("A contagem do código %1 é grande demais para a Quantidade Conferida.")
                    .arg(lido)};
    } else if (codigo.peso) {
        throw outraUnidade(TextoQuantidade(*codigo.peso), codigo.unidadePeso);
    } else {
        if (!mesmaUnidade(unidadeCodigo))
            throw outraUnidade(TextoQuantidade(quantidadeCodigo), unidadeCodigo);
        c.quantidade = quantidadeCodigo;
    }
    if (c.quantidade <= 0)
        throw Recusa{QStringLiteral("O código %1 não conta nenhuma quantidade.").arg(lido)};
    return c;
}

// Handles one ended code. Everything that can refuse stands before gravaQuantidade(), so a refused
// code leaves the counted total and the lists of readings as they were. An empty code returns
// without message or sound.
void TFr_LeituraItens::ler(const QString& texto) {
    TEdtLeitura* campo = ui->edtLeitura;
    const TCodigoLido codigo = InterpretaCodigoLido(texto);
    if (codigo.tipo == TCodigoLido::Tipo::Vazio) return;
    try {
        if (!contando_ || !itens_->active())
            throw Recusa{QStringLiteral("A Quantidade Conferida desta conferência não pode ser alterada.")};
        if (codigo.tipo == TCodigoLido::Tipo::Invalido) throw Recusa{codigo.erro};
        // What was typed into the grid goes to its record first.
        grade_->commitEditor();
        // Without this post the total would be built on the cell's value from before the typing,
        // and the current row would change in the middle of an edit.
        if (itens_->state() == DataSetState::Edit || itens_->state() == DataSetState::Insert) itens_->post();
        const Contagem c = contagemDe(codigo);
        const int linha = linhaDoMaterial(c.material);
        if (linha < 0)
            throw Recusa{QStringLiteral("O material %1 da etiqueta %2 não faz parte desta conferência.")
                             .arg(TrechoLegivel(c.material), TrechoLegivel(codigo.texto))};
        // Only codes with a box number are limited to one reading; a GTIN without one may be read
        // again for each piece.
        if (!codigo.numeroCaixa.isEmpty() && caixas_.contains(codigo.numeroCaixa))
            throw Recusa{
                QStringLiteral("A caixa %1 já foi lida nesta conferência.").arg(TrechoLegivel(codigo.numeroCaixa))};
        // Copied before the write and kept as a Value, so an item not yet counted goes back to
        // empty on undo and not to 0.
        const Value valorAntes = itens_->cell(linha, itens_->fieldByName(kQuantidade).index());
        const qint64 antes = quantidadeDe(linha);
        // Written as a subtraction so that the test itself cannot overflow. With 999999999990000
        // already counted, 9999 remain, and one more unit (10000) is refused.
        if (c.quantidade > kMaximo - antes)
            throw Recusa{QStringLiteral("A Quantidade Conferida de %1 passaria do máximo permitido.")
                             .arg(nomeItem(linha))};
        gravaQuantidade(linha,
                        Value::fromDouble(double(antes + c.quantidade) / double(TCodigoLido::kEscala)));
        // The reading is recorded only after the write went through, so a failed post leaves
        // nothing to undo and the box can be read again.
        leituras_.append({linha, valorAntes, c.quantidade, antes + c.quantidade, codigo.numeroCaixa});
        if (!codigo.numeroCaixa.isEmpty()) caixas_.insert(codigo.numeroCaixa);
        linhasLidas_.insert(linha);
        grade_->viewport()->update();
        ui->B_DesfazerLeitura->setEnabled(true);
        campo->clear();
        informa(QStringLiteral("%1: + %2 %3 (Quantidade Conferida: %4)")
                    .arg(nomeItem(linha), TextoQuantidade(c.quantidade), unidadeItem(linha),
                         TextoQuantidade(antes + c.quantidade)),
                false);
    } catch (const Recusa& r) {
        // The code stays, selected: the next reading replaces it.
        informa(r.texto, true);
        campo->setFocus();
        campo->selectAll();
    }
}

void TFr_LeituraItens::B_DesfazerLeituraClick() {
    if (leituras_.isEmpty()) return;
    // A copy, not a reference: removeLast() destroys the list's element while its values are still
    // needed below.
    const Leitura ultima = leituras_.constLast();
    try {
        grade_->commitEditor();
        if (itens_->state() == DataSetState::Edit || itens_->state() == DataSetState::Insert) itens_->post();
        // Undo is allowed only while the row holds exactly what the reading left. If a reading
        // took 5 to 6 and the clerk then typed 8, going back to 5 would throw the typed count
        // away; the reading is kept in the list.
        if (!itens_->active() || ultima.linha >= itens_->recordCount() ||
            quantidadeDe(ultima.linha) != ultima.depois)
            throw Recusa{
                QStringLiteral("A Quantidade Conferida de %1 foi alterada depois da leitura: corrija-a na "
                               "grade.")
                    .arg(nomeItem(ultima.linha))};
        gravaQuantidade(ultima.linha, ultima.antes);
        leituras_.removeLast();
        if (!ultima.caixa.isEmpty()) caixas_.remove(ultima.caixa);
        bool aindaLida = false;
        // An item read twice stays tinted after one undo, because an earlier reading of it still
        // counts.
        for (const Leitura& l : std::as_const(leituras_)) aindaLida = aindaLida || l.linha == ultima.linha;
        if (!aindaLida) linhasLidas_.remove(ultima.linha);
        grade_->viewport()->update();
        ui->B_DesfazerLeitura->setEnabled(!leituras_.isEmpty());
        // The label is set directly and not through informa(), so an undo makes no sound and loses
        // the colour of the last message.
        ui->lblUltimaLeitura->setText(
            QStringLiteral("Leitura desfeita: %1: - %2 %3 (Quantidade Conferida: %4)")
                .arg(nomeItem(ultima.linha), TextoQuantidade(ultima.quantidade), unidadeItem(ultima.linha),
                     TextoQuantidade(ultima.depois - ultima.quantidade)));
        ui->lblUltimaLeitura->setStyleSheet(QString());
    } catch (const Recusa& r) {
        informa(r.texto, true);
    }
    ui->edtLeitura->setFocus();
}
