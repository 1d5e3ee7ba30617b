#pragma once

// PostgreSQL's text forms of values, for the PostgreSQL engine (pg_engine.h); not part of the
// platform's interface. Both ways: the type (OID) a parameter is sent as and its text in the
// server's input syntax (a list as an array literal), and a result's text read back into a value
// of the column's type (dates and times in the ISO form, without a time zone where the column has
// none).

#include <libpq-fe.h>

#include <QByteArray>

#include "platform/db/engine.h"

namespace platform {

namespace oid {
constexpr Oid Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23, Text = 25,
              Float4 = 700, Float8 = 701, Bpchar = 1042, Varchar = 1043, Date = 1082, Time = 1083,
              Timestamp = 1114, TimestampTz = 1184, Numeric = 1700, Void = 2278;
}

// The type a parameter of a field type is sent as; 0 when the server infers it from the context.
Oid oidFor(FieldType type);
// The parameter's value in PostgreSQL's input syntax for its type.
QByteArray pgText(const Value& v, FieldType type);
// The array type of an element type; 0 when the server is left to infer it.
Oid arrayOidFor(Oid element);
// A list parameter as an array literal: NULL for an empty element, numbers bare, every other
// element quoted (a double quote or backslash inside escaped by a backslash).
QByteArray pgArrayText(const BoundParam& p, FieldType type);
// The field type of a result column of a type.
FieldType fieldTypeForOid(Oid type);
// A result's text of a column of a type as a value.
Value pgValue(Oid type, const char* s, int length);

}  // namespace platform
