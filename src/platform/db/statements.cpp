/*
 * Reads named SQL texts for a dialect from the program's Qt resources. A name and the dialect's
 * folder form a resource path, which is also the key of the cache that lines fills on first use
 * under a mutex. exists and names ask the resources directly and leave that cache alone.
 */
#include "platform/db/statements.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMutex>

#include "platform/db/errors.h"

namespace platform {

namespace {
QString pathOf(const Dialect& dialect, const QString& name) {
    return QStringLiteral(":/sql/") + dialect.catalogFolder() + QLatin1Char('/') + name +
           QStringLiteral(".sql");
}
}  // namespace

QStringList Statements::lines(const Dialect& dialect, const QString& name) {
    // The catalog is built into the library and never changes: each statement is read from its
    // resource (compressed) once per process, then shared.
    const QString path = pathOf(dialect, name);
    static QMutex mutex;
    static QHash<QString, QStringList> read;
    {
        QMutexLocker lock(&mutex);
        const auto found = read.constFind(path);
        if (found != read.constEnd()) return *found;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("Statement '%1' not found for dialect %2").arg(name, dialect.catalogFolder()));
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QLatin1Char('\r'));
    // Drops one final line break, so "a\nb\n" gives two lines and not a third, empty one.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    const QStringList result = text.split(QLatin1Char('\n'));
    // The lock is not held while the file is read. Two threads may read the same statement, and
    // the second stores the same lines again. A missing statement raises earlier and is not
    // cached.
    QMutexLocker lock(&mutex);
    read.insert(path, result);
    return result;
}

bool Statements::exists(const Dialect& dialect, const QString& name) {
    return QFile::exists(pathOf(dialect, name));
}

QStringList Statements::names(const Dialect& dialect) {
    const QString root = QStringLiteral(":/sql/") + dialect.catalogFolder() + QLatin1Char('/');
    QStringList out;
    // Subdirectories are searched because the part of a name before the slash is a folder.
    QDirIterator it(root, {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Cuts the root and the four characters of ".sql", which leaves a name such as "area/name"
        // that lines accepts.
        out << path.mid(root.size()).chopped(4);
    }
    out.sort();
    return out;
}

}  // namespace platform
