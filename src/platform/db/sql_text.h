#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace platform {

// Where a named parameter (":NAME") occurs in a statement text.
struct ParameterRef {
    int start = 0;   // position of the colon
    int length = 0;  // colon and name
    int index = 0;   // index into ParsedSql::names
};

// A statement text with its named parameters found. Literals in single quotes, double-quoted
// identifiers, "--" and "/* */" comments, dollar-quoted bodies, "::" casts and ":=" assignments
// hold no parameters. A name is a run of letters, digits, "_", "$" and "#" (":1" is the name "1")
// or a double-quoted name (":\"Name\""). Names are compared without regard to case; every
// occurrence of one name takes the same value.
struct ParsedSql {
    QString text;
    QStringList names;  // one entry per distinct name, spelled as first seen, in order of first use
    QVector<ParameterRef> refs;
    // The text in UTF-8 with every occurrence written "$" and its name's index from 1: the
    // numbered placeholders PostgreSQL takes.
    QByteArray numbered;

    int indexOf(const QString& name) const;  // -1 when absent
    // The text with every parameter occurrence replaced by placeholder(index of its name).
    QString render(const std::function<QString(int)>& placeholder) const;
};

ParsedSql parseSql(const QString& text);

}  // namespace platform
