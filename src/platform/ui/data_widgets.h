#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <vector>

#include "platform/db/dataset.h"

namespace platform::ui {

// The link of a data-aware control to one field of a dataset: tells the control whenever what it
// shows may have changed (the dataset opened or closed, its current row moved, the current row's
// values or the dataset's state changed, its controls were enabled again).
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(std::function<void()> changed, QObject* parent = nullptr);

    DataSet* dataSet() const { return dataSet_; }
    void setDataSet(DataSet* dataSet);
    QString fieldName() const { return fieldName_; }
    void setFieldName(const QString& fieldName);

    // The field in the open dataset, nullptr when the dataset is closed or lacks it.
    Field* field() const;
    // The field's text on the current row (empty without field or row).
    QString displayText() const;

private:
    std::function<void()> changed_;
    QPointer<DataSet> dataSet_;
    QString fieldName_;
    QVector<QMetaObject::Connection> connections_;
};

// A read-only text showing one field of the dataset's current row.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

    DataSet* dataSet() const { return link_.dataSet(); }
    void setDataSet(DataSet* dataSet) { link_.setDataSet(dataSet); }
    QString fieldName() const { return link_.fieldName(); }
    void setFieldName(const QString& fieldName) { link_.setFieldName(fieldName); }

private:
    void load();
    FieldLink link_;
};

// A one-line edit of one field of the dataset's current row.
//
// It shows the field's text (also a value written by code). Typing puts the dataset into edit
// mode when it is browsing and writes the text into the field at every keystroke, so a post()
// that a toolbar button runs right after typing sees the typed text. A text that the field refuses
// (a letter in a number) stays in the edit as typed while the change is pending, and is never
// replaced by what the field last took: the refusal is shown when editing finishes (Enter or focus
// leaving), and every post of the dataset is refused with it until the text is corrected. When
// editing finishes a text the field took is shown as the field formats it. Errors of starting the
// edit (a read-only dataset) reach the exception handler at once and the edit shows the field
// again. Text fields limit the length to the field's size.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    DataSet* dataSet() const { return link_.dataSet(); }
    void setDataSet(DataSet* dataSet);
    QString fieldName() const { return link_.fieldName(); }
    void setFieldName(const QString& fieldName) { link_.setFieldName(fieldName); }

    // Writes the text into the field now (edit mode first when browsing). Raises platform::Error.
    void updateRecord();

private:
    void load();
    void typed(const QString& text);
    void finished();

    FieldLink link_;
    bool writing_ = false;
    bool invalid_ = false;
};

// A date editor: "dd/MM/yyyy", the date only, with a calendar pop-up. Stand-alone (no dataset).
//
// Typed as the plants' date editors are typed: a click into the text, the focus coming in or
// Ctrl+A selects the day, and digits fill the date from the day on (day, month and year each
// hand over to the next when full: "20122026" is 20/12/2026); "/" moves on to the next part.
class DBDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget* parent = nullptr);

    // The date as a date-time value of the whole day (time 00:00).
    TDateTime dateValue() const;
    // Shows the day of the value (its time is dropped).
    void setDateValue(TDateTime value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectDay();
    // The last digit filled its part and moved on to the next one by itself: a "/" typed right
    // after it is the clerk's own move, already made.
    bool movedOn_ = false;
};

// A combo box whose choices are the rows of a list dataset: it shows one field of every row and
// stands for another (the key). It refills when the list dataset opens or its rows change, and
// keeps the chosen key when the new list still has it. It never chooses a row by itself: without a
// key that the list holds (none was set, or the one set is not among the rows) it shows no choice.
class DBLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget* parent = nullptr);

    void setListSource(DataSet* list, const QString& keyField, const QString& listField);
    DataSet* listSource() const { return list_; }
    QString keyField() const { return keyField_; }
    QString listField() const { return listField_; }

    // The key of the chosen row (NULL when the list is empty).
    Value keyValue() const;
    // Chooses the row with that key (numbers compare by value, texts exactly, a text and a number
    // by their texts). Returns false when no row has it: the combo then shows no choice, and takes
    // the key when a refilled list holds it. A key set before the list opens is chosen when it opens.
    bool setKeyValue(const Value& key);
    void refill();

signals:
    void keyValueChanged();

private:
    int indexOfKey(const Value& key) const;

    QPointer<DataSet> list_;
    QString keyField_;
    QString listField_;
    std::vector<Value> keys_;
    Value wanted_;
    QVector<QMetaObject::Connection> connections_;
    bool filling_ = false;
};

}  // namespace platform::ui
