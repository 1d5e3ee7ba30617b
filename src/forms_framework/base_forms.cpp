#include "forms_framework/base_forms.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "ui_TF_Global_Form5.h"
#include "ui_TF_Single_Form5.h"

namespace {

QPixmap drawSair(bool enabled) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor door = enabled ? QColor(10, 36, 106) : QColor(160, 160, 160);
    const QColor arrow = enabled ? QColor(200, 30, 30) : QColor(190, 190, 190);
    p.setPen(QPen(door, 2));
    p.drawRect(3, 2, 11, 20);
    p.fillRect(4, 3, 9, 18, enabled ? QColor(220, 228, 245) : QColor(235, 235, 235));
    p.setPen(QPen(arrow, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(9, 12, 21, 12);
    p.drawLine(17, 8, 21, 12);
    p.drawLine(17, 16, 21, 12);
    return pm;
}

bool isMultiLine(QWidget* w) {
    return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

// A control that ends its input with Enter itself (a scan field) keeps the key.
bool takesEnter(QWidget* w) {
    return isMultiLine(w) || w->property("recebeEnter").toBool();
}

QAbstractItemView* gridOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(p)) return view;
    return nullptr;
}

}  // namespace

QIcon sairIcon() {
    QIcon icon;
    icon.addPixmap(drawSair(true), QIcon::Normal);
    icon.addPixmap(drawSair(false), QIcon::Disabled);
    return icon;
}

// ---------------------------------------------------------------------------------------------

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : QDialog(parent), frame_(std::make_unique<Ui::TF_Global_Form5>()) {
    frame_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
}

TF_Global_Form5::~TF_Global_Form5() = default;

QFrame* TF_Global_Form5::Panel_ToolBar() const {
    return frame_->Panel_ToolBar;
}
QFrame* TF_Global_Form5::ToolBar1() const {
    return frame_->ToolBar1;
}
QWidget* TF_Global_Form5::WorkArea() const {
    return frame_->WorkArea;
}

void TF_Global_Form5::addToolBarWidget(QWidget* widget) {
    auto* layout = frame_->ToolBar1Layout;
    layout->insertWidget(layout->count() - 1, widget);  // before the closing stretch
}

void TF_Global_Form5::setContent(QWidget* content) {
    if (auto* buttons =
            content->findChild<QWidget*>(QStringLiteral("ToolBarButtons"), Qt::FindDirectChildrenOnly)) {
        if (QLayout* l = buttons->layout()) {
            QList<QWidget*> items;
            for (int i = 0; i < l->count(); ++i)
                if (QWidget* w = l->itemAt(i)->widget()) items << w;
            for (QWidget* w : items) addToolBarWidget(w);
        }
        buttons->hide();
        buttons->setParent(nullptr);
        buttons->deleteLater();
    }
    if (content->layout()) content->layout()->setContentsMargins(0, 0, 0, 0);
    frame_->WorkAreaLayout->addWidget(content);
}

// ---------------------------------------------------------------------------------------------

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : TF_Global_Form5(parent), single_(std::make_unique<Ui::TF_Single_Form5>()) {
    setObjectName(QStringLiteral("F_Single_Form5"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    auto* holder = new QWidget;
    single_->setupUi(holder);
    single_->B_Sair->setIcon(sairIcon());
    addToolBarWidget(single_->B_Sair);
    single_->Sair1->setParent(this);
    addAction(single_->Sair1);
    delete holder;

    popupMenu3_ = new QMenu(this);
    popupMenu3_->setObjectName(QStringLiteral("PopupMenu3"));
    popupMenu3_->addAction(single_->Sair1);

    connect(single_->B_Sair, &QToolButton::clicked, this,
            platform::ui::guardedSlot(this, [this] { B_SairClick(); }));
    connect(single_->Sair1, &QAction::triggered, this,
            platform::ui::guardedSlot(this, [this] { Sair1Click(); }));
    // The form sees the keys of its own controls before they do (and of controls added later),
    // never those of other windows.
    previewKeysOf(this);
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::previewKeysOf(QWidget* widget) {
    widget->installEventFilter(this);
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    for (QWidget* child : children) child->installEventFilter(this);
}

QToolButton* TF_Single_Form5::B_Sair() const {
    return single_->B_Sair;
}
QAction* TF_Single_Form5::Sair1() const {
    return single_->Sair1;
}

void TF_Single_Form5::B_SairClick() {
    close();
}

void TF_Single_Form5::Sair1Click() {
    single_->B_Sair->click();
}

// The creation step of the base form has nothing to do: it neither runs the pending events (a form
// under construction must not let other handlers run into it) nor is it called from the base's
// constructor (a descendant's would not be): a descendant calls its own at the end of its constructor.
void TF_Single_Form5::FormCreate() {}

void TF_Single_Form5::FormShow() {}

void TF_Single_Form5::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    if (!event->spontaneous()) platform::ui::guarded(this, [this] { FormShow(); });
}

void TF_Single_Form5::keyPressEvent(QKeyEvent* event) {
    // Esc that no control of the form took (an open list, calendar, cell editor or menu closes
    // itself and keeps the key) leaves through Sair1, as its shortcut says; a dialog would
    // otherwise reject on its own.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (event->modifiers() == Qt::NoModifier && single_->Sair1->isEnabled()) single_->Sair1->trigger();
        return;
    }
    TF_Global_Form5::keyPressEvent(event);
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent* event) {
    popupMenu3_->exec(event->globalPos());
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child) previewKeysOf(child);
    } else if (event->type() == QEvent::ShortcutOverride) {
        // Esc is first the key of whatever has it: the shortcut of Sair1 never takes it from an
        // open drop-down, calendar, cell editor or menu. The key goes on as a key press; when no
        // control takes it, it reaches the form (keyPressEvent), which leaves.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // A key the focused control leaves alone travels up through its parents, each of which this
        // filter also watches: the key is handled once, where it arrives first.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w == QApplication::focusWidget() && w->window() == this)
            return FormKeyPress(static_cast<QKeyEvent*>(event));
    }
    return TF_Global_Form5::eventFilter(watched, event);
}

bool TF_Single_Form5::FormKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this) return false;
    if (takesEnter(focus)) return false;
    if (QAbstractItemView* grid = gridOf(focus)) {
        const bool inEditor = focus != grid;
        if (auto* dbgrid = qobject_cast<platform::ui::DBGrid*>(grid)) {
            // The typed text goes to the record first (its after-post handler may move on to the
            // next row), then the current column moves right, from the last back to the first.
            bool moved = false;
            platform::ui::guarded(this, [&] {
                dbgrid->commitEditor();
                dbgrid->moveToNextColumn();
                moved = true;
            });
            // A text the record refused stays in its editor, with the focus, for a correction.
            if (inEditor && moved) dbgrid->setFocus();
            return inEditor;  // from the grid itself the key still reaches it
        }
        auto* model = grid->model();
        const QModelIndex current = grid->currentIndex();
        if (!model || !current.isValid()) return false;
        auto* table = qobject_cast<QTableView*>(grid);
        const int columns = model->columnCount();
        int next = current.column();
        for (int step = 0; step < columns; ++step) {
            next = (next + 1) % columns;
            if (!table || !table->isColumnHidden(next)) break;
        }
        platform::ui::guarded(this, [&] { grid->setCurrentIndex(model->index(current.row(), next)); });
        if (inEditor) {
            grid->setFocus();
            return true;
        }
        return false;  // the key still reaches the grid
    }
    // A one-line control: the key is swallowed and the focus moves on, as Tab would.
    focusNextChild();
    return true;
}
