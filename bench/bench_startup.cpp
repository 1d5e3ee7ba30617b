// Start-up: a host process that loads the library, calls DBSync and shows the check screen (and
// waits until its purchase list is filled), against the same host process that only opens its session,
// measured in the same run as whole processes (the best of a few of each), with the phases of the library's
// start-up as the child process sees them.
//
//   bench_startup "<libpq connection string>" [repetitions] [--library PATH]
// The database must hold the demo plant (scripts/bench loads it).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>
#include <QMap>
#include <QProcess>
#include <QTableView>
#include <QWidget>
#include <QWindow>

#include "bench_support.h"
#include "conferencia_fisica.h"
#include "platform/db/dialect.h"
#include "platform/db/statements.h"

namespace {

// Measures start-up by running this same executable again as a child process, once per sample. The
// child does the work step by step and prints the time since its own main() after each step; the
// parent times the whole process from outside, parses those lines and prints the differences
// between neighbouring steps. A child given no library path stops once its session is ready, which
// gives the baseline. In a full child the order is fixed: DBSync receives the open session before
// the screen is created, and LibExit runs before the library is unloaded.
QTextStream out(stdout);

QString defaultLibrary() {
    // Needs an application object to exist already. An executable in /b/bench yields
    // /b/src/libconferencia_fisica.so once the ".." is folded.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../src/libconferencia_fisica.so"));
}

// The child: the host's own start (application, connection, session), then, with `library`, the
// library loaded, DBSync, the screen created, shown and its purchase list filled. Prints "phase ms"
// lines, times since main().
int child(int& argc, char** argv, const QString& conninfo, const QString& library, QElapsedTimer& clock) {
    QApplication app(argc, argv);
    QSqlDatabase host = bench::openHost(conninfo, QStringLiteral("bench_host"));
    bench::exec(host, QStringLiteral("set_nls"));
    bench::exec(host, QStringLiteral("set_company"), {1});
    // The clock is never restarted, so each printed number is a running total and not the length
    // of its step.
    out << "host " << clock.nsecsElapsed() / 1e6 << "\n";
    if (library.isEmpty()) return 0;
    QLibrary lib(library);
    if (!lib.load()) bench::fail(QStringLiteral("cannot load the library: ") + lib.errorString());
    using DBSyncFn = void (*)(uintptr_t, hDBIDb, uintptr_t);
    using ExFn = void (*)(uintptr_t, unsigned char);
    using LibExitFn = void (*)();
    // The functions are found by exported name at run time, so the compiler cannot check these
    // signatures against the library's; a change to an export has to be repeated in the aliases
    // above.
    auto dbSync = reinterpret_cast<DBSyncFn>(lib.resolve("DBSync"));
    auto exScreen = reinterpret_cast<ExFn>(lib.resolve("Ex_F_ConferenciaFisicaRedespacho"));
    auto libExit = reinterpret_cast<LibExitFn>(lib.resolve("LibExit"));
    if (!dbSync || !exScreen || !libExit) bench::fail(QStringLiteral("the library lacks an export"));
    out << "load " << clock.nsecsElapsed() / 1e6 << "\n";
    // The session is passed by address, so host has to outlive the library's use of it.
    dbSync(0, &host, 0);
    out << "dbsync " << clock.nsecsElapsed() / 1e6 << "\n";
    exScreen(0, 0);
    out << "created " << clock.nsecsElapsed() / 1e6 << "\n";
    // Visible alone is not enough: a widget is visible as soon as show() is called, while an
    // exposed window is one the platform has really put up. The window handle is null until the
    // native window exists.
    auto shown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() &&
                w->objectName() == QLatin1String("F_ConferenciaFisicaRedespacho"))
                return true;
        return false;
    };
    bench::waitFor(shown, QStringLiteral("the screen to show"), 30000);
    out << "shown " << clock.nsecsElapsed() / 1e6 << "\n";
    // The first row painted: the purchase grid's viewport painted with rows in its model.
    QTableView* grid = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!grid && w->objectName() == QLatin1String("F_ConferenciaFisicaRedespacho"))
            grid = w->findChild<QTableView*>(QStringLiteral("View_Compras"));
    if (!grid) bench::fail(QStringLiteral("the screen has no purchase grid"));
    // Notes the first paint event that arrives while the model has rows. Returning false lets the
    // event go on to the grid, which still paints itself.
    struct PaintWatch : QObject {
        QTableView* grid;
        bool painted = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && grid->model() && grid->model()->rowCount() > 0) painted = true;
            return false;
        }
    } watch;
    watch.grid = grid;
    grid->viewport()->installEventFilter(&watch);
    // Asks for a new paint, because the grid may have painted before the filter was installed and
    // might have no reason to do so again.
    grid->viewport()->update();
    bench::waitFor([&] { return watch.painted; }, QStringLiteral("a row of the purchase list painted"), 30000);
    grid->viewport()->removeEventFilter(&watch);
    out << "painted " << clock.nsecsElapsed() / 1e6 << "\n";
    // The purchase list shows its first rows with the screen and reads the others afterwards.
    QObject* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!list && w->objectName() == QLatin1String("F_ConferenciaFisicaRedespacho"))
            list = w->findChild<QObject*>(QStringLiteral("Qr_Compras"));
    if (!list) bench::fail(QStringLiteral("the screen has no purchase list"));
    // The property is read by name through Qt's meta-object. An unknown name would read as false
    // and end the wait at once, so a renamed property would go unnoticed here.
    bench::waitFor([&] { return !list->property("fetching").toBool(); }, QStringLiteral("the purchase list filled"),
                   60000);
    out << "filled " << clock.nsecsElapsed() / 1e6 << "\n";
    out.flush();
    // The library's own shutdown has to run while its code is still loaded.
    libExit();
    lib.unload();
    return 0;
}

// wallMs is taken by the parent and includes process creation and exit; phases holds the child's
// running totals, keyed by the first word of each line.
struct Child {
    double wallMs = 0;
    QMap<QString, double> phases;
};

Child runChild(const QString& conninfo, const QString& library) {
    QProcess p;
    QStringList args{QStringLiteral("--child"), conninfo};
    // Leaving the argument out is what makes the child stop after its session is open.
    if (!library.isEmpty()) args << library;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    // A timeout and a nonzero exit both end the benchmark, and the message carries the child's two
    // output streams.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        bench::fail(QStringLiteral("the child failed: ") + QString::fromUtf8(p.readAllStandardOutput()) +
                    QString::fromUtf8(p.readAllStandardError()));
    Child c;
    c.wallMs = double(t.nsecsElapsed()) / 1e6;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // "load 41.5" is stored as load = 41.5. The empty piece after the last newline has one
        // part and is skipped.
        if (parts.size() == 2) c.phases.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    // Started before anything else, so that the child's figures include building its QApplication.
    clock.start();
    // Must be set before an application object exists. Child processes inherit it, so they need no
    // display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        // Handled before the parent's application object is made, since a process may hold only
        // one and the child needs a QApplication.
        if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
            return child(argc, argv, QString::fromLocal8Bit(argv[2]),
                         argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(), clock);
        QCoreApplication app(argc, argv);
        if (argc < 2) {
            out << "usage: bench_startup <connection string> [repetitions] [--library PATH]\n";
            return 2;
        }
        const QString conninfo = QString::fromLocal8Bit(argv[1]);
        int repetitions = 5;
        QString library = defaultLibrary();
        for (int i = 2; i < argc; ++i) {
            if (qstrcmp(argv[i], "--library") == 0 && i + 1 < argc)
                library = QString::fromLocal8Bit(argv[++i]);
            else
                repetitions = std::max(1, atoi(argv[i]));
        }
        runChild(conninfo, library);  // warms the file cache and the server
        Child hostOnly, withLibrary;
        hostOnly.wallMs = withLibrary.wallMs = std::numeric_limits<double>::max();
        // The two kinds of run alternate, so a slow spell of the machine tends to fall on both.
        for (int r = 0; r < repetitions; ++r) {
            const Child h = runChild(conninfo, {});
            // The whole record is replaced, so the phases printed later belong to the run whose
            // total time is shown and are not minima from different runs.
            if (h.wallMs < hostOnly.wallMs) hostOnly = h;
            const Child l = runChild(conninfo, library);
            if (l.wallMs < withLibrary.wallMs) withLibrary = l;
        }
        const auto& ph = withLibrary.phases;
        out << "== 4. Start-up (whole processes, best of " << repetitions << ")\n";
        // Running totals become step lengths by subtraction: host at 40 ms and load at 60 ms print
        // as +20 ms.
        out << "  phases of the library's start: host ready "
            << bench::ms(ph.value(QStringLiteral("host")), 1) << ", library loaded +"
            << bench::ms(ph.value(QStringLiteral("load")) - ph.value(QStringLiteral("host")), 1)
            << ", DBSync +"
            << bench::ms(ph.value(QStringLiteral("dbsync")) - ph.value(QStringLiteral("load")), 1)
            << ", screen created with the first rows of the purchase list +"
            << bench::ms(ph.value(QStringLiteral("created")) - ph.value(QStringLiteral("dbsync")), 1)
            << ", shown +"
            << bench::ms(ph.value(QStringLiteral("shown")) - ph.value(QStringLiteral("created")), 1)
            << ", purchase list filled +"
            << bench::ms(ph.value(QStringLiteral("filled")) - ph.value(QStringLiteral("shown")), 1) << "\n";
        bench::figure(out, QStringLiteral("host + library + DBSync + screen shown and filled"),
                      withLibrary.wallMs, QStringLiteral("the host alone (application, connection, session)"),
                      hostOnly.wallMs, 0);
        // From the host's call to the first painted row, against the host alone and against psql's
        // time for the same first rows of the same statement.
        const double firstRow = ph.value(QStringLiteral("painted")) - ph.value(QStringLiteral("host"));
        // The statement becomes a subquery so that the limit applies to its finished result, with
        // its own ordering and conditions inside.
        const QString statement =
            QStringLiteral("SELECT * FROM (") +
            platform::Statements::lines(platform::Dialect::postgres(), QStringLiteral("supply_check/qr_compras"))
                .join(QLatin1Char('\n')) +
            QStringLiteral(") q LIMIT 250");
        int rows = 0;
        const QDate today = QDate::currentDate();
        const double psqlMs = bench::psqlBestMs(conninfo, statement, today, today, 5, &rows);
        out << "  the host's call to the first painted row of the purchase list: " << bench::ms(firstRow, 1)
            << " (the host alone: " << bench::ms(hostOnly.wallMs, 1) << "; psql's best for the same first "
            << rows << " rows: " << bench::ms(psqlMs, 2) << ")\n";
        // These four differences add up to firstRow, because each one starts at the mark where the
        // previous one ended.
        out << "  where the rest goes: loading the library "
            << bench::ms(ph.value(QStringLiteral("load")) - ph.value(QStringLiteral("host")), 1) << ", DBSync "
            << bench::ms(ph.value(QStringLiteral("dbsync")) - ph.value(QStringLiteral("load")), 1)
            << ", the screen made with its first rows "
            << bench::ms(ph.value(QStringLiteral("created")) - ph.value(QStringLiteral("dbsync")), 1)
            << ", shown and painted "
            << bench::ms(ph.value(QStringLiteral("painted")) - ph.value(QStringLiteral("created")), 1) << "\n";
    } catch (const std::exception& e) {
        // Failures of both roles end here. A child's message goes to its standard output, which
        // runChild copies into the parent's own error.
        out << "bench_startup: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
