#pragma once

#include <QString>

#include "platform/db/dataset.h"

namespace platform {

// A stored-procedure call: prepare fetches the procedure's parameter list from the database
// catalog; parameters are set by name; execProc runs it with the input parameters that were set
// (the others take the procedure's defaults) and reads output parameters back.
class StoredProc {
public:
    StoredProc() = default;
    explicit StoredProc(QString databaseName) : databaseName_(std::move(databaseName)) {}

    void setDatabaseName(const QString& alias) {
        databaseName_ = alias;
        prepared_ = false;
    }
    QString databaseName() const { return databaseName_; }
    void setStoredProcName(const QString& name) {
        name_ = name;
        prepared_ = false;
    }
    QString storedProcName() const { return name_; }

    // Raises platform::Error when the procedure does not exist or is overloaded.
    void prepare();
    bool prepared() const { return prepared_; }
    Params& params() { return params_; }
    Param& paramByName(const QString& name) { return params_.byName(name); }
    void execProc();

private:
    struct ParamInfo {
        QString name;
        bool input = true;
        bool output = false;
    };
    QString databaseName_;
    QString name_;
    QString schema_;
    QString routine_;
    bool isFunction_ = false;
    bool prepared_ = false;
    Params params_;
    QVector<ParamInfo> info_;
};

}  // namespace platform
