#include "platform/db/statements.h"

#include <QDirIterator>
#include <QFile>

#include "platform/db/errors.h"

namespace platform {

namespace {
QString pathOf(const Dialect& dialect, const QString& name) {
    return QStringLiteral(":/sql/") + dialect.catalogFolder() + QLatin1Char('/') + name +
           QStringLiteral(".sql");
}
}  // namespace

QStringList Statements::lines(const Dialect& dialect, const QString& name) {
    QFile file(pathOf(dialect, name));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("Statement '%1' not found for dialect %2").arg(name, dialect.catalogFolder()));
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

bool Statements::exists(const Dialect& dialect, const QString& name) {
    return QFile::exists(pathOf(dialect, name));
}

QStringList Statements::names(const Dialect& dialect) {
    const QString root = QStringLiteral(":/sql/") + dialect.catalogFolder() + QLatin1Char('/');
    QStringList out;
    QDirIterator it(root, {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << path.mid(root.size()).chopped(4);
    }
    out.sort();
    return out;
}

}  // namespace platform
