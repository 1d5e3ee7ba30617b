// The cached updates of a data set: the changes it keeps (modified, inserted and deleted rows)
// until applyUpdates writes them through its update object, one statement a row or the modified
// rows in one batched statement where the dialect binds lists, and then commitUpdates forgets
// them or cancelUpdates puts the rows back as read. A write that finds its row changed or gone
// says so with the row's key. The rows and their editing are in dataset.cpp.

#include "platform/db/dataset.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"

namespace platform {

void DataSet::setCachedUpdates(bool on) {
    if (cachedUpdates_ == on) return;
    if (!on && updatesPending()) cancelUpdates();
    cachedUpdates_ = on;
}

bool DataSet::updatesPending() const {
    if (!deleted_.isEmpty()) return true;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return true;
    for (const Row& r : rows_)
        if (r.status != UpdateStatus::Unmodified) return true;
    return false;
}

UpdateStatus DataSet::updateStatus() const {
    if (current_ < 0 || current_ >= rows_.size()) return UpdateStatus::Unmodified;
    return rows_.at(current_).status;
}

const Field* DataSet::updateField(const QString& param, bool* old) const {
    *old = false;
    if (const Field* f = findField(param)) return f;
    if (updateObject_ && updateObject_->param(param)) return nullptr;
    if (param.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
        if (const Field* f = findField(param.mid(4))) {
            *old = true;
            return f;
        }
    }
    return &fieldByName(param);  // raises for a name that is neither
}

namespace {

FieldType updateParamType(const Field& f) {
    return f.dataType() == FieldType::Unknown ? FieldType::String : f.dataType();
}

void bindOwn(Param& p, const Value& own) {
    p.setDataType(own.isNullOrEmpty() ? FieldType::String : fieldTypeOfValue(own));
    p.setValue(own.isNullOrEmpty() ? Value::null() : own);
}

}  // namespace

void DataSet::bindUpdateParams(Query& q,
                               const std::function<void(Param&, const Field&, bool)>& bindField) const {
    // A field's new value, ":OLD_" its value as read, and a name that is no field from the update
    // object's own parameters.
    for (int i = 0; i < q.paramCount(); ++i) {
        Param& p = q.params()[i];
        bool old = false;
        if (const Field* f = updateField(p.name(), &old))
            bindField(p, *f, old);
        else
            bindOwn(p, *updateObject_->param(p.name()));
    }
}

Value DataSet::updateValue(const Row& row, int column, bool old) {
    const Value& v = old && !row.original.isEmpty() ? row.original.at(column) : row.values.at(column);
    return v.isNullOrEmpty() ? Value::null() : v;
}

void DataSet::bindRow(Query& q, const Row& row) const {
    bindUpdateParams(q, [&row](Param& p, const Field& f, bool old) {
        p.setDataType(updateParamType(f));
        p.setValue(updateValue(row, f.index(), old));
    });
}

void DataSet::refuseRow(const QStringList& sql, const Query& bound, const Row& row, qint64 rowsChanged) {
    if (!updateObject_->fetchRowSql.isEmpty()) {
        Query fetch(databaseName_);
        fetch.setSql(updateObject_->fetchRowSql);
        bindRow(fetch, row);
        fetch.open();
        RecordChanged e(fetch.isEmpty());
        describeFailure(e, sql, bound, rowsChanged);
        throw e;
    }
    Error e(QStringLiteral("Update failed"));
    describeFailure(e, sql, bound, rowsChanged);
    throw e;
}

void DataSet::describeFailure(Error& e, const QStringList& sql, const Query& bound, qint64 rowsChanged) {
    QStringList key;
    for (int i = 0; i < bound.paramCount(); ++i) {
        const Param& p = bound.params()[i];
        if (p.name().startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) && !p.isList())
            key << p.name().mid(4) + QLatin1Char('=') + p.value().toString();
    }
    e.setStatement(sql.join(QLatin1Char(' ')).simplified());
    e.setContext(QStringLiteral("Row: ") + key.join(QStringLiteral(", ")) +
                 (rowsChanged >= 0 ? QStringLiteral(" (rows changed: %1)").arg(rowsChanged) : QString()));
}

void DataSet::executeUpdate(const QStringList& sql, const Row& row, bool changesAStoredRow) {
    Query q(databaseName_);
    q.setSql(sql);
    bindRow(q, row);
    q.prepare();  // the same statement writes every change of this data set
    try {
        q.execSQL();
    } catch (Error& e) {
        describeFailure(e, sql, q, -1);
        throw;
    }
    if (q.rowsAffected() == 0 && changesAStoredRow) refuseRow(sql, q, row, 0);
    if (q.rowsAffected() != 1) {
        Error e(QStringLiteral("Update failed"));
        describeFailure(e, sql, q, q.rowsAffected());
        throw e;
    }
}

void DataSet::executeBatchUpdate(const QVector<const Row*>& rows) {
    const QStringList& sql = updateObject_->batchModifySql;
    Query q(databaseName_);
    q.setSql(sql);
    bindUpdateParams(q, [&rows](Param& p, const Field& f, bool old) {
        QVector<Value> values;
        values.reserve(rows.size());
        for (const Row* r : rows) values.append(updateValue(*r, f.index(), old));
        p.setList(updateParamType(f), std::move(values));
    });
    q.prepare();
    try {
        q.open();
    } catch (Error& e) {
        e.setStatement(sql.join(QLatin1Char(' ')).simplified());
        e.setContext(QStringLiteral("Rows: %1").arg(rows.size()));
        throw;
    }
    // The changes not written: their rows have moved on (or are gone); the first one is told.
    int first = -1;
    for (int r = 0; r < q.recordCount(); ++r) {
        const int position = q.cell(r, 0).toInt();
        if (position < 1 || position > rows.size())
            throw Error(QStringLiteral("Update failed: the statement returned the position %1 of %2 rows")
                            .arg(position)
                            .arg(rows.size()));
        if (first < 0 || position - 1 < first) first = position - 1;
    }
    if (first < 0) return;
    // told as the statement of that row alone would tell it
    Query row(databaseName_);
    row.setSql(updateObject_->modifySql.isEmpty() ? sql : updateObject_->modifySql);
    bindRow(row, *rows.at(first));
    refuseRow(sql, row, *rows.at(first), 0);
}

void DataSet::applyUpdates() {
    checkBrowseMode();
    if (!updatesPending()) return;
    if (!updateObject_) throw Error(QStringLiteral("Cannot apply updates: the dataset has no update object"));
    // A change without a statement to write it is never dropped: nothing is written and the change
    // stays in the cache.
    auto missing = [this](const char* change, const char* statement) {
        return Error(QStringLiteral("Cannot apply updates of %1: a %2 row has no %3 statement to write it")
                         .arg(objectName().isEmpty() ? QStringLiteral("the dataset") : objectName(),
                              QLatin1String(change), QLatin1String(statement)));
    };
    const bool batch = !updateObject_->batchModifySql.isEmpty() && database().dialect().bindsLists();
    for (const Row& r : rows_) {
        if (r.status == UpdateStatus::Modified && !batch && updateObject_->modifySql.isEmpty())
            throw missing("modified", "modify");
        if (r.status == UpdateStatus::Inserted && updateObject_->insertSql.isEmpty())
            throw missing("inserted", "insert");
    }
    if (!deleted_.isEmpty() && updateObject_->deleteSql.isEmpty()) throw missing("deleted", "delete");
    QVector<const Row*> modified;
    for (const Row& r : rows_) {
        if (r.status == UpdateStatus::Modified && batch)
            modified.append(&r);
        else if (r.status == UpdateStatus::Modified)
            executeUpdate(updateObject_->modifySql, r, true);
        else if (r.status == UpdateStatus::Inserted)
            executeUpdate(updateObject_->insertSql, r, false);
    }
    if (!modified.isEmpty()) executeBatchUpdate(modified);
    for (const Row& r : deleted_) executeUpdate(updateObject_->deleteSql, r, true);
}

void DataSet::commitUpdates() {
    checkBrowseMode();
    for (Row& r : rows_) {
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
    }
    deleted_.clear();
}

void DataSet::cancelUpdates() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) cancel();
    QVector<Row> kept;
    kept.reserve(rows_.size() + deleted_.size());
    for (Row& r : rows_) {
        if (r.status == UpdateStatus::Inserted) continue;
        if (r.status == UpdateStatus::Modified) r.values = r.original;
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
        kept.append(std::move(r));
    }
    for (Row& r : deleted_) {
        r.values = r.original;
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
        kept.append(std::move(r));
    }
    deleted_.clear();
    rows_ = std::move(kept);
    if (current_ >= rows_.size()) current_ = rows_.size() - 1;
    if (current_ < 0 && !rows_.isEmpty()) current_ = 0;
    notifyLayout();
    notifyCurrent();
}

}  // namespace platform
