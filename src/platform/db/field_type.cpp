#include "platform/db/field_type.h"

namespace platform {

QString fieldTypeName(FieldType type) {
    static const char* const names[] = {
        "Unknown",     "String",    "SmallInt",  "Integer",    "Word",     "Boolean",    "Float",
        "Currency",    "BCD",       "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString", "LargeInt", "ADT",        "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",    "Variant",  "Interface",  "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd"};
    const int code = fieldTypeCode(type);
    if (code < 0 || code >= int(sizeof(names) / sizeof(names[0]))) return QStringLiteral("Unknown");
    return QString::fromLatin1(names[code]);
}

bool isTextType(FieldType type) {
    switch (type) {
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::WideString:
        case FieldType::Memo:
        case FieldType::FmtMemo:
        case FieldType::OraClob:
            return true;
        default:
            return false;
    }
}

bool isIntegerType(FieldType type) {
    switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
        case FieldType::LargeInt:
            return true;
        default:
            return false;
    }
}

bool isFloatType(FieldType type) {
    switch (type) {
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD:
        case FieldType::FMTBcd:
            return true;
        default:
            return false;
    }
}

bool isDateType(FieldType type) {
    switch (type) {
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
        case FieldType::TimeStamp:
            return true;
        default:
            return false;
    }
}

}  // namespace platform
