// Fields and parameters: a value converted to the type of the field or parameter that takes it,
// a text typed by the user read with the workstation's conventions (and refused with a message in
// the user's words when the type cannot take it), and the parameter list of a statement. The
// data set that owns the fields (rows, cursor, editing) is in dataset.cpp; the writing of its
// changes in cached_updates.cpp.

#include "platform/db/dataset.h"

#include <cmath>

#include "platform/db/errors.h"

namespace platform {

FieldType fieldTypeOfValue(const Value& v) {
    switch (v.type()) {
        case VarType::Boolean:
            return FieldType::Boolean;
        case VarType::SmallInt:
        case VarType::Byte:
            return FieldType::SmallInt;
        case VarType::Integer:
        case VarType::Word:
            return FieldType::Integer;
        case VarType::Int64:
        case VarType::LongWord:
            return FieldType::LargeInt;
        case VarType::Single:
        case VarType::Double:
            return FieldType::Float;
        case VarType::Currency:
            return FieldType::Currency;
        case VarType::String:
        case VarType::WideString:
            return FieldType::String;
        case VarType::Date:
            return FieldType::Date;
        case VarType::DateTime:
            return FieldType::DateTime;
        default:
            return FieldType::Unknown;
    }
}

namespace {

// A text for a number field, read with the workstation's conventions; a text that is no number, or
// no whole number for an integer field, is refused with a message naming it, never rounded.
Value numberFromText(const QString& text, FieldType type) {
    double d = 0;
    if (!FormatSettings::parseFloat(text, &d))
        throw Error::input(QStringLiteral("'%1' não é um valor numérico válido.").arg(text.trimmed()));
    if (!isIntegerType(type)) return Value::fromDouble(d);
    if (d != std::trunc(d))
        throw Error::input(QStringLiteral("'%1' não é um número inteiro válido.").arg(text.trimmed()));
    bool ok = false;
    const qint64 whole = FormatSettings::numberLocale().toLongLong(text.trimmed(), &ok);
    return Value::fromInt64(ok ? whole : static_cast<qint64>(d));
}

// Converts a value to the storage kind of a field or parameter type. A text typed into a field
// (typed) that the type cannot take is refused with a message in the user's words.
Value convertTo(const Value& value, FieldType type, const QString& what, bool typed = false) {
    if (value.isNullOrEmpty()) return Value::null();
    if (isTextType(type) || type == FieldType::Unknown || type == FieldType::Blob) {
        return value.type() == VarType::WideString ? value : Value::fromString(value.toString());
    }
    if (value.isText() && value.toString().trimmed().isEmpty()) return Value::null();
    const bool typedText = typed && value.isText();
    Value v = value;
    if (typedText && (isIntegerType(type) || isFloatType(type))) v = numberFromText(value.toString(), type);
    try {
        switch (type) {
            case FieldType::SmallInt: {
                const qint32 i = v.toInt();
                if (i < -32768 || i > 32767) throw Error(QString());
                return Value::fromSmallInt(static_cast<qint16>(i));
            }
            case FieldType::Integer:
            case FieldType::Word:
            case FieldType::AutoInc:
                return Value::fromInt(v.toInt());
            case FieldType::LargeInt:
                return Value::fromInt64(v.toInt64());
            case FieldType::Float:
            case FieldType::BCD:
            case FieldType::FMTBcd:
                return Value::fromDouble(v.toDouble());
            case FieldType::Currency:
                return Value::fromCurrency(v.toDouble());
            case FieldType::Boolean:
                return Value::fromBool(v.toBool());
            case FieldType::Date:
                return Value::fromDate(v.toDateTime());
            case FieldType::Time:
            case FieldType::DateTime:
            case FieldType::TimeStamp:
                return Value::fromDateTime(v.toDateTime());
            default:
                return v;
        }
    } catch (const Error&) {
        if (typedText && (isIntegerType(type) || isFloatType(type)))
            throw Error::input(
                QStringLiteral("'%1' está fora da faixa permitida.").arg(value.toString().trimmed()));
        if (typedText && isDateType(type))
            throw Error::input(QStringLiteral("'%1' não é uma data válida.").arg(value.toString().trimmed()));
        throw Error(QStringLiteral("'%1' is not a valid %2 value for %3")
                        .arg(value.toString(), fieldTypeName(type), what));
    }
}

}  // namespace

Value convertForField(const Value& v, FieldType type, const QString& fieldName) {
    return convertTo(v, type, QStringLiteral("field '%1'").arg(fieldName), true);
}

// ---------------------------------------------------------------------------------------------
// Param, Params

void Param::setValue(const Value& value) {
    list_.clear();
    isList_ = false;
    if (type_ == FieldType::Unknown) {
        type_ = fieldTypeOfValue(value);
        value_ = value;
    } else {
        value_ = convertTo(value, type_, QStringLiteral("parameter '%1'").arg(name_));
    }
}

void Param::setAsString(const QString& v) {
    assign(FieldType::String, Value::fromString(v));
}
void Param::setAsInteger(qint32 v) {
    assign(FieldType::Integer, Value::fromInt(v));
}
void Param::setAsSmallInt(qint16 v) {
    assign(FieldType::SmallInt, Value::fromSmallInt(v));
}
void Param::setAsLargeInt(qint64 v) {
    assign(FieldType::LargeInt, Value::fromInt64(v));
}
void Param::setAsFloat(double v) {
    assign(FieldType::Float, Value::fromDouble(v));
}
void Param::setAsCurrency(double v) {
    assign(FieldType::Currency, Value::fromCurrency(v));
}
void Param::setAsBoolean(bool v) {
    assign(FieldType::Boolean, Value::fromBool(v));
}
void Param::setAsDate(TDateTime v) {
    assign(FieldType::Date, Value::fromDate(v));
}
void Param::setAsDateTime(TDateTime v) {
    assign(FieldType::DateTime, Value::fromDateTime(v));
}

Param* Params::find(const QString& name) {
    for (Param& p : list_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

const Param* Params::find(const QString& name) const {
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(const QString& name) {
    Param* p = find(name);
    if (!p) throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

void Params::rebuild(const QStringList& names) {
    QVector<Param> next;
    next.reserve(names.size());
    for (const QString& n : names) {
        const Param* old = find(n);
        next.append(old ? *old : Param(n));
    }
    list_ = std::move(next);
}

Param& Params::add(const QString& name) {
    if (Param* p = find(name)) return *p;
    list_.append(Param(name));
    return list_.last();
}

// ---------------------------------------------------------------------------------------------
// Field

Value Field::value() const {
    const auto* row = owner_->currentRecord();
    if (!row) return Value::null();
    return row->values.at(index_);
}

Value Field::oldValue() const {
    const auto* row = owner_->currentRecord();
    if (!row || owner_->currentRow() < 0) return Value::null();
    return owner_->originalCell(owner_->currentRow(), index_);
}

namespace {

// Decimal places written in a number text (trailing zeros do not count).
int decimalsWritten(const QString& text) {
    const QString t = text.trimmed();
    const int point = t.lastIndexOf(FormatSettings::decimalSeparator());
    if (point < 0) return 0;
    int digits = 0;
    for (int i = point + 1; i < t.size(); ++i)
        if (t.at(i).isDigit()) digits = t.at(i) == QLatin1Char('0') ? digits : i - point;
    return digits;
}

}  // namespace

void Field::setValue(const Value& v) {
    if (readOnly_) throw Error(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    const Value converted = convertForField(v, type_, name_);
    if (!converted.isNullOrEmpty() && (isIntegerType(type_) || isFloatType(type_))) {
        const double d = converted.toDouble();
        const QString shown = v.isText() ? v.toString().trimmed() : FormatSettings::formatFloat(d);
        if (!std::isfinite(d))
            throw Error::input(QStringLiteral("'%1' não é um valor numérico válido.").arg(shown));
        // A column that keeps fewer decimals would round what was typed.
        if (v.isText() && scale_ >= 0 && decimalsWritten(shown) > scale_)
            throw Error::input(scale_ == 0
                                   ? QStringLiteral("'%1' não é um número inteiro válido.").arg(shown)
                                   : QStringLiteral("'%1' tem mais casas decimais do que o permitido (%2).")
                                         .arg(shown)
                                         .arg(scale_));
        if (const std::optional<double> min = owner_->minValue(name_); min && d < *min)
            throw Error::input(QStringLiteral("'%1' não é permitido: o valor mínimo é %2.")
                                   .arg(shown, FormatSettings::formatFloat(*min)));
    }
    owner_->bufferValue(index_) = converted;
    owner_->notifyRow(owner_->currentRow());
}

void Field::setAsString(const QString& v) {
    setValue(Value::fromString(v));
}

}  // namespace platform
