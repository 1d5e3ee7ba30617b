#include "platform/ui/data_widgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QtDebug>

#include "platform/db/errors.h"
#include "platform/ui/guard.h"

namespace platform::ui {

// ---------------------------------------------------------------------------------------------
// FieldLink

FieldLink::FieldLink(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {}

void FieldLink::setDataSet(DataSet* dataSet) {
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    dataSet_ = dataSet;
    if (dataSet) {
        auto notify = [this] { changed_(); };
        connections_ << connect(dataSet, &DataSet::layoutReset, this, notify);
        connections_ << connect(dataSet, &DataSet::currentChanged, this, notify);
        connections_ << connect(dataSet, &DataSet::stateChanged, this, notify);
        connections_ << connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
            if (dataSet_ && row == dataSet_->currentRow()) changed_();
        });
        connections_ << connect(dataSet, &QObject::destroyed, this, notify);
    }
    changed_();
}

void FieldLink::setFieldName(const QString& fieldName) {
    fieldName_ = fieldName;
    changed_();
}

Field* FieldLink::field() const {
    if (!dataSet_ || !dataSet_->active() || fieldName_.isEmpty()) return nullptr;
    return dataSet_->findField(fieldName_);
}

QString FieldLink::displayText() const {
    const Field* f = field();
    return f ? f->displayText() : QString();
}

// ---------------------------------------------------------------------------------------------
// DBText

DBText::DBText(QWidget* parent) : QLabel(parent), link_([this] { load(); }) {
    setTextFormat(Qt::PlainText);
}

void DBText::load() {
    setText(link_.displayText());
}

// ---------------------------------------------------------------------------------------------
// DBEdit

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), link_([this] { load(); }) {
    connect(this, &QLineEdit::textEdited, this, &DBEdit::typed);
    connect(this, &QLineEdit::editingFinished, this, &DBEdit::finished);
}

void DBEdit::setDataSet(DataSet* dataSet) {
    if (DataSet* old = link_.dataSet()) old->removeUpdateRecordHooks(this);
    link_.setDataSet(dataSet);
    // A post started elsewhere (a toolbar button) is refused while the typed text is.
    if (dataSet)
        dataSet->addUpdateRecordHook(this, [this] {
            if (invalid_) updateRecord();
        });
}

void DBEdit::load() {
    if (writing_) return;  // the dataset reports the text being typed: leave it as typed
    // A refused text stays as typed while its change is pending (another field of the row changing
    // is no reason to drop it).
    const DataSet* ds = link_.dataSet();
    if (invalid_ && link_.field() && ds &&
        (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert))
        return;
    invalid_ = false;
    const Field* f = link_.field();
    const int limit = f && isTextType(f->dataType()) && f->size() > 0 ? f->size() : 32767;
    if (maxLength() != limit) setMaxLength(limit);
    const QString text = link_.displayText();
    if (text != this->text()) setText(text);
}

void DBEdit::typed(const QString& text) {
    Field* f = link_.field();
    DataSet* ds = link_.dataSet();
    if (!f || !ds) return;
    {
        QScopedValueRollback<bool> guard(writing_, true);  // the dataset's signals leave the text alone
        guarded(this, [ds] {
            if (ds->state() == DataSetState::Browse) ds->edit();
        });
        if (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert) {
            try {
                f->setAsString(text);
                invalid_ = false;
            } catch (...) {
                invalid_ = true;  // reported when editing finishes
            }
            return;
        }
    }
    load();  // could not start editing: show the field again
}

void DBEdit::updateRecord() {
    Field* f = link_.field();
    DataSet* ds = link_.dataSet();
    if (!f || !ds) return;
    {
        QScopedValueRollback<bool> guard(writing_, true);
        if (ds->state() == DataSetState::Browse) ds->edit();
        f->setAsString(text());
    }
    invalid_ = false;
}

void DBEdit::finished() {
    if (invalid_) {
        // The keyboard went to another window (the warning about this very text, for one): the
        // refusal is told when the clerk leaves the edit or a post needs the text, never twice.
        if (!isActiveWindow()) return;
        guarded(this, [this] { updateRecord(); });
        return;
    }
    load();
}

// ---------------------------------------------------------------------------------------------
// DBDateEdit

DBDateEdit::DBDateEdit(QWidget* parent) : QDateEdit(QDate::currentDate(), parent) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    lineEdit()->installEventFilter(this);
}

void DBDateEdit::selectDay() {
    movedOn_ = false;
    setCurrentSection(QDateTimeEdit::DaySection);
    setSelectedSection(QDateTimeEdit::DaySection);
}

bool DBDateEdit::eventFilter(QObject* watched, QEvent* event) {
    // A click into the text leaves the cursor between two digits, where a typed digit makes no
    // date: the day is selected instead, so typing starts there.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        const bool handled = QDateEdit::eventFilter(watched, event);
        if (!lineEdit()->hasSelectedText()) selectDay();
        return handled;
    }
    return QDateEdit::eventFilter(watched, event);
}

void DBDateEdit::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    // Coming back to the window (or from its calendar) keeps the part being typed.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::BacktabFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::ActiveWindowFocusReason)
        selectDay();
}

void DBDateEdit::keyPressEvent(QKeyEvent* event) {
    // Ctrl+A selects the day: the date is then typed anew from its start.
    if (event->matches(QKeySequence::SelectAll)) {
        movedOn_ = false;
        selectDay();
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool separator = text == QLatin1String("/");
    if (separator && movedOn_) {
        movedOn_ = false;
        event->accept();
        return;
    }
    const QDateTimeEdit::Section before = currentSection();
    QDateEdit::keyPressEvent(event);
    movedOn_ = !separator && text.size() == 1 && text.at(0).isDigit() && currentSection() != before;
}

TDateTime DBDateEdit::dateValue() const {
    return toTDateTime(date());
}

void DBDateEdit::setDateValue(TDateTime value) {
    setDate(toQDate(value));
}

// ---------------------------------------------------------------------------------------------
// DBLookupCombo

namespace {

bool sameKey(const Value& a, const Value& b) {
    if (a.isNullOrEmpty() || b.isNullOrEmpty()) return false;
    if (a == b) return true;
    if (a.isText() != b.isText()) return a.toString().trimmed() == b.toString().trimmed();
    return false;
}

}  // namespace

DBLookupCombo::DBLookupCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_) return;
        if (index >= 0 && index < static_cast<int>(keys_.size())) wanted_ = keys_.at(index);
        guarded(this, [this] { emit keyValueChanged(); });
    });
}

void DBLookupCombo::setListSource(DataSet* list, const QString& keyField, const QString& listField) {
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    list_ = list;
    keyField_ = keyField;
    listField_ = listField;
    if (list) {
        connections_ << connect(list, &DataSet::layoutReset, this, &DBLookupCombo::refill);
        connections_ << connect(list, &DataSet::rowChanged, this, &DBLookupCombo::refill);
        connections_ << connect(list, &QObject::destroyed, this, &DBLookupCombo::refill);
    }
    refill();
}

void DBLookupCombo::refill() {
    const Value before = keyValue();
    const Value wanted = wanted_.isNullOrEmpty() ? before : wanted_;
    {
        QScopedValueRollback<bool> guard(filling_, true);
        clear();
        keys_.clear();
        if (list_ && list_->active()) {
            const Field* key = list_->findField(keyField_);
            const Field* shown = list_->findField(listField_);
            if (!key || !shown) {
                qWarning().noquote() << QStringLiteral("lookup list %1: no field %2")
                                            .arg(list_->objectName(), !key ? keyField_ : listField_);
            } else {
                for (int r = 0; r < list_->recordCount(); ++r) {
                    keys_.push_back(list_->cell(r, key->index()));
                    addItem(list_->cell(r, shown->index()).toString());
                }
            }
        }
        // Only the key asked for is chosen: no row of the list stands in for one it lacks.
        setCurrentIndex(indexOfKey(wanted));
        if (!wanted.isNullOrEmpty()) wanted_ = wanted;  // waits for a list that holds it
    }
    if (!sameKey(before, keyValue()) && !(before.isNullOrEmpty() && keyValue().isNullOrEmpty()))
        guarded(this, [this] { emit keyValueChanged(); });
}

int DBLookupCombo::indexOfKey(const Value& key) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (sameKey(keys_.at(i), key)) return static_cast<int>(i);
    return -1;
}

Value DBLookupCombo::keyValue() const {
    const int index = currentIndex();
    if (index < 0 || index >= static_cast<int>(keys_.size())) return Value::null();
    return keys_.at(index);
}

bool DBLookupCombo::setKeyValue(const Value& key) {
    const int at = indexOfKey(key);
    wanted_ = key;                                  // a list that opens or refills later chooses it
    if (at != currentIndex()) setCurrentIndex(at);  // none when the list lacks it
    return at >= 0;
}

}  // namespace platform::ui
