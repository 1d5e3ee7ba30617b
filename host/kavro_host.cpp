// kavro-host: a small host program that loads the library the way the product's host does.
//
//   kavro-host --database <libpq connection string> [--company N] [--language N] [--non-modal]
//              [--library PATH]
//   kavro-host --check [--library PATH]
//
// It opens its PostgreSQL connection, makes N the session's current company, writes its
// connection parameters (all but the password) into kavro.kavro_session for the library, loads
// the library, calls DBSync and Ex_F_ConferenciaFisicaRedespacho and, once the screen is closed,
// LibExit, then unloads the library. With --check it only loads the library, finds its three
// entry points and says which file it loaded: a workstation's installation checked without a
// database and without a display (over SSH, say), as are --help and --version.
#include <dlfcn.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <exception>
#include <memory>

#include "conferencia_fisica.h"
#include "platform/db/database.h"

namespace {

int fail(const QString& message, int code = 1) {
    QTextStream(stderr) << "kavro-host: " << message << Qt::endl;
    return code;
}

// Beside the program in the build tree, then where the packages install it, then by its SONAME
// wherever the system's loader finds it.
QString defaultLibrary() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString soname = QStringLiteral(CF_LIBRARY_SONAME);
    for (const QString& candidate : {dir + QStringLiteral("/libconferencia_fisica.so"),
                                     dir + QStringLiteral("/../src/libconferencia_fisica.so"),
                                     dir + QStringLiteral("/" CF_LIBDIR_FROM_BINDIR "/") + soname,
                                     dir + QStringLiteral("/../lib/libconferencia_fisica.so")})
        if (QFile::exists(candidate)) return QDir::cleanPath(candidate);
    return soname;
}

using DBSyncFn = void (*)(uintptr_t, hDBIDb, uintptr_t);
using ExFn = void (*)(uintptr_t, unsigned char);
using LibExitFn = void (*)();

struct Exports {
    DBSyncFn dbSync = nullptr;
    ExFn exScreen = nullptr;
    LibExitFn libExit = nullptr;
};

// Loads the library and finds its three entry points; the failure's text otherwise.
QString loadExports(QLibrary& library, Exports& exports) {
    if (!library.load()) return QStringLiteral("cannot load the library: ") + library.errorString();
    exports.dbSync = reinterpret_cast<DBSyncFn>(library.resolve("DBSync"));
    exports.exScreen = reinterpret_cast<ExFn>(library.resolve("Ex_F_ConferenciaFisicaRedespacho"));
    exports.libExit = reinterpret_cast<LibExitFn>(library.resolve("LibExit"));
    for (const auto& [fn, name] :
         {std::pair{reinterpret_cast<void*>(exports.dbSync), "DBSync"},
          std::pair{reinterpret_cast<void*>(exports.exScreen), "Ex_F_ConferenciaFisicaRedespacho"},
          std::pair{reinterpret_cast<void*>(exports.libExit), "LibExit"}})
        if (!fn) return QStringLiteral("the library has no export %1").arg(QLatin1String(name));
    return {};
}

// A value of a libpq connection string, single-quoted.
QString quoted(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

bool exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens the screen \"Conferência Física de Suprimentos\"."));
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption versionOpt = parser.addVersionOption();
    const QCommandLineOption databaseOpt(
        QStringLiteral("database"), QStringLiteral("libpq connection string"), QStringLiteral("conninfo"));
    const QCommandLineOption companyOpt(QStringLiteral("company"),
                                        QStringLiteral("current company (default 1)"), QStringLiteral("N"),
                                        QStringLiteral("1"));
    const QCommandLineOption languageOpt(QStringLiteral("language"),
                                         QStringLiteral("interface language 1..3 (default 1)"),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption nonModalOpt(QStringLiteral("non-modal"),
                                         QStringLiteral("open the screen non-modally"));
    const QCommandLineOption libraryOpt(QStringLiteral("library"), QStringLiteral("path of the library"),
                                        QStringLiteral("path"));
    const QCommandLineOption checkOpt(
        QStringLiteral("check"),
        QStringLiteral("load the library, find its three entry points, say which file it is, and exit "
                       "(needs no display and no database)"));
    parser.addOptions({databaseOpt, companyOpt, languageOpt, nonModalOpt, libraryOpt, checkOpt});

    // Only the screen needs a display. The workstation's check, the help, the version and a command
    // line that cannot open the screen run on a plain application, so that IT can run them over
    // SSH. A command line that names a database but is not understood yet may hold Qt's own
    // options (-platform, -display), which only the screen's application takes away.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const bool parsed = parser.parse(arguments);
    const bool plain = parser.isSet(helpOpt) || parser.isSet(versionOpt) || parser.isSet(checkOpt) ||
                       !parser.isSet(databaseOpt);
    bool ok = false;
    int company = parser.value(companyOpt).toInt(&ok);
    if (parsed && !plain && !ok) return fail(QStringLiteral("--company must be a number"), 2);
    std::unique_ptr<QCoreApplication> app;
    if (plain)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavro-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CF_VERSION));
    parser.process(*app);  // the help, the version and a wrong command line end here
    const QString libraryPath = parser.isSet(libraryOpt) ? parser.value(libraryOpt) : defaultLibrary();

    if (parser.isSet(checkOpt)) {
        QLibrary library(libraryPath);
        Exports exports;
        if (const QString failure = loadExports(library, exports); !failure.isEmpty()) return fail(failure);
        Dl_info info{};
        const QString loaded = dladdr(reinterpret_cast<void*>(exports.dbSync), &info) && info.dli_fname
                                   ? QString::fromLocal8Bit(info.dli_fname)
                                   : library.fileName();
        QTextStream(stdout) << "kavro-host: library " << loaded << " ("
                            << QFileInfo(loaded).canonicalFilePath()
                            << "): DBSync, Ex_F_ConferenciaFisicaRedespacho, LibExit" << Qt::endl;
        library.unload();
        return 0;
    }

    if (!parser.isSet(databaseOpt)) return fail(QStringLiteral("--database is required"), 2);
    company = parser.value(companyOpt).toInt(&ok);
    if (!ok) return fail(QStringLiteral("--company must be a number"), 2);

    // The host's connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("kavro_host"));
    QStringList publicParts;
    QString user;
    try {
        QStringList options;
        for (const auto& [name, value] : platform::parseConnectionString(parser.value(databaseOpt))) {
            if (name == QLatin1String("host"))
                db.setHostName(value);
            else if (name == QLatin1String("port"))
                db.setPort(value.toInt());
            else if (name == QLatin1String("dbname"))
                db.setDatabaseName(value);
            else if (name == QLatin1String("user")) {
                user = value;
                db.setUserName(value);
            } else if (name == QLatin1String("password"))
                db.setPassword(value);
            else
                options << name + QLatin1Char('=') + quoted(value);
            if (name != QLatin1String("password") && name != QLatin1String("user"))
                publicParts << name + QLatin1Char('=') + quoted(value);
        }
        db.setConnectOptions(options.join(QLatin1Char(';')));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("invalid --database: ") + QString::fromUtf8(e.what()), 2);
    }
    if (!db.open())
        return fail(QStringLiteral("cannot open the database: ") + db.lastError().text().simplified());

    QString error;
    if (!exec(db, QStringLiteral("SELECT kavro.set_nls_parameters()"), {}, &error) ||
        !exec(db, QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(CAST(? AS numeric))"), {company},
              &error))
        return fail(QStringLiteral("cannot set up the session: ") + error.simplified());

    // The parameters the library adopts with the connection (never the password).
    const QList<QPair<QString, QString>> params = {
        {QStringLiteral("SERVER NAME"), publicParts.join(QLatin1Char(' '))},
        {QStringLiteral("USER NAME"), user.isEmpty() ? db.userName() : user},
        {QStringLiteral("OPEN MODE"), QStringLiteral("READ/WRITE")},
        {QStringLiteral("SQLPASSTHRU MODE"), QStringLiteral("SHARED AUTOCOMMIT")},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(company)},
        {QStringLiteral("LANGUAGE"), parser.value(languageOpt)},
    };
    int position = 0;
    for (const auto& [name, value] : params) {
        if (!exec(db,
                  QStringLiteral("INSERT INTO kavro.kavro_session (name, c_value, n_value) VALUES (?, ?, ?)"),
                  {QStringLiteral("*BDE*") + name, value, ++position}, &error))
            return fail(QStringLiteral("cannot write the session parameters: ") + error.simplified());
    }

    QLibrary library(libraryPath);
    Exports exports;
    if (const QString failure = loadExports(library, exports); !failure.isEmpty()) return fail(failure);

    int status = 0;
    try {
        exports.dbSync(0, &db, 0);
        if (parser.isSet(nonModalOpt)) {
            exports.exScreen(0, 0);
            app->exec();  // until the last window is closed
        } else {
            exports.exScreen(0, 1);
        }
    } catch (const std::exception& e) {
        status = fail(QString::fromUtf8(e.what()).simplified());
    }
    exports.libExit();
    library.unload();
    return status;
}
