// Opening the purchase list through the data layer, against the same statement with the same values
// run by psql (its output thrown away) and read with Qt SQL's own PostgreSQL driver, in the same
// run. Prints the times and their ratios.
//
//   bench_lists "<libpq connection string>" [repetitions [--data-layer-only]]
// The database must hold the demo plant (scripts/bench loads it at a chosen size). psql is the one
// named by CF_PSQL, else the one on the PATH.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>

#include "bench_support.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/statements.h"

using namespace platform;

namespace {

// Times one statement along four routes and checks that they return the same number of rows. Each
// repetition runs it through Qt's driver, then through a Query opened whole, then through a Query
// opened in packets, and keeps the lowest time of each route; psql gets its own repetitions
// afterwards. This helper gives both Query blocks the values that the Qt block binds by hand, so a
// value changed here must change there too. The connection has to be open and adopted before the
// first Query is built, because the Query objects find it by name.
void bind(Query& q, const QDate& from, const QDate& to) {
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(1);
    q.paramByName(QStringLiteral("DATA_INICIO")).setAsDateTime(toTDateTime(from));
    q.paramByName(QStringLiteral("DATA_FIM")).setAsDateTime(toTDateTime(to));
    q.paramByName(QStringLiteral("AGUARDANDO")).setAsString(QStringLiteral("S"));
    q.paramByName(QStringLiteral("CONFERENCIA_FISICA")).setAsString(QStringLiteral("S"));
    q.paramByName(QStringLiteral("CONCLUIDO")).setAsString(QStringLiteral("S"));
}


}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: bench_lists <connection string> [repetitions]\n";
        return 2;
    }
    // Text that is not a number makes atoi return 0, which is raised to 1, so the loop below runs
    // at least once.
    const int repetitions = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    // "--data-layer-only" runs the data layer alone (for a profiler)
    const bool dataLayerOnly = argc > 3 && qstrcmp(argv[3], "--data-layer-only") == 0;
    QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
    for (const auto& [k, v] : parseConnectionString(QString::fromLocal8Bit(argv[1]))) {
        if (k == QLatin1String("host"))
            host.setHostName(v);
        else if (k == QLatin1String("port"))
            host.setPort(v.toInt());
        else if (k == QLatin1String("dbname"))
            host.setDatabaseName(v);
        else if (k == QLatin1String("user"))
            host.setUserName(v);
    }
    if (!host.open()) {
        out << "cannot open: " << host.lastError().text() << "\n";
        return 1;
    }
    Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    // The Qt baseline and the data layer share this one session, so neither gains from different
    // server settings.
    db.adopt(host);
    const QDate today = QDate::currentDate();
    // Run on the 20th, the window goes from the 13th to the 27th.
    const QDate from = today.addDays(-7), to = today.addDays(7);

    // The same statement for Qt's driver: named parameters with explicit types, values bound by Qt.
    const QString statement =
        Statements::lines(Dialect::postgres(), QStringLiteral("supply_check/qr_compras"))
            .join(QLatin1Char('\n'));
    // The unchanged statement is kept for psql, which fills in the same :NAME marks from its own
    // variables; only this copy gets the casts.
    QString text = statement;
    // No replacement contains another parameter's mark, so the order of these calls does not
    // matter, and replace does not search the text it has just inserted.
    text.replace(QStringLiteral(":CODIGO_EMPRESA"), QStringLiteral("CAST(:CODIGO_EMPRESA AS numeric)"))
        .replace(QStringLiteral(":DATA_INICIO"), QStringLiteral("CAST(:DATA_INICIO AS timestamp)"))
        .replace(QStringLiteral(":DATA_FIM"), QStringLiteral("CAST(:DATA_FIM AS timestamp)"))
        .replace(QStringLiteral(":AGUARDANDO"), QStringLiteral("CAST(:AGUARDANDO AS text)"))
        .replace(QStringLiteral(":CONFERENCIA_FISICA"), QStringLiteral("CAST(:CONFERENCIA_FISICA AS text)"))
        .replace(QStringLiteral(":CONCLUIDO"), QStringLiteral("CAST(:CONCLUIDO AS text)"));

    // Index 0 is Qt's driver and index 1 the data layer, here and in rows. Starting at the largest
    // value lets the first repetition set the minimum.
    qint64 best[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    // The same list read in packets, as the check screen reads it: its first rows, then the rest.
    qint64 firstRows = std::numeric_limits<qint64>::max(), wholeInPackets = firstRows;
    int packetRows = 0;
    int rows[2] = {0, 0};
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer t;
        t.start();
        if (!dataLayerOnly) {
            QSqlQuery q(host);
            // Has to be set before the statement is executed, since it decides how the driver
            // fetches the result.
            q.setForwardOnly(true);
            q.prepare(text);
            q.bindValue(QStringLiteral(":CODIGO_EMPRESA"), 1);
            q.bindValue(QStringLiteral(":DATA_INICIO"), QDateTime(from, QTime(0, 0)));
            q.bindValue(QStringLiteral(":DATA_FIM"), QDateTime(to, QTime(0, 0)));
            q.bindValue(QStringLiteral(":AGUARDANDO"), QStringLiteral("S"));
            q.bindValue(QStringLiteral(":CONFERENCIA_FISICA"), QStringLiteral("S"));
            q.bindValue(QStringLiteral(":CONCLUIDO"), QStringLiteral("S"));
            if (!q.exec()) {
                out << "baseline failed: " << q.lastError().text() << "\n";
                return 1;
            }
            int n = 0;
            // Each value is converted and kept until the block ends, so reading the rows is part
            // of the measured time: 1000 rows store 30000 values.
            QVariantList keep;
            while (q.next()) {
                for (int c = 0; c < 30; ++c) keep << q.value(c);
                ++n;
            }
            rows[0] = n;
        }
        best[0] = std::min(best[0], t.nsecsElapsed());
        t.restart();
        {
            // Building the Query, loading its text and binding are timed along with the open. The
            // inner braces destroy it before the clock is read, so releasing the rows counts as
            // well.
            Query q(QStringLiteral("Data_Base"));
            q.loadSql(QStringLiteral("supply_check/qr_compras"));
            bind(q, from, to);
            q.open();
            rows[1] = q.recordCount();
        }
        best[1] = std::min(best[1], t.nsecsElapsed());
        t.restart();
        {
            Query q(QStringLiteral("Data_Base"));
            q.loadSql(QStringLiteral("supply_check/qr_compras"));
            bind(q, from, to);
            // The packet size has to be set before the open, which then reads only the first part.
            // The clock is read once there and again after fetchAll, so the whole time includes
            // the first rows.
            q.setPacketRows(250);
            q.open();
            firstRows = std::min(firstRows, t.nsecsElapsed());
            q.fetchAll();
            packetRows = q.recordCount();
        }
        wholeInPackets = std::min(wholeInPackets, t.nsecsElapsed());
    }
    int psqlRows = -1;
    const double psql =
        bench::psqlBestMs(QString::fromLocal8Bit(argv[1]), statement, from, to, repetitions, &psqlRows);
    out << "== 2. The purchase list (" << rows[1] << " rows, " << from.toString(Qt::ISODate) << " to "
        << to.toString(Qt::ISODate) << ", best of " << repetitions << ")\n";
    // A negative time means psql gave no result, and without that baseline no ratio can be
    // printed.
    if (psql < 0) {
        out << "  psql could not run the statement\n";
        return 1;
    }
    // With the goal of 1.3, a psql time of 100 ms allows the data layer 130 ms. The figures that
    // pass 0 print a ratio without a verdict.
    bench::figure(out, QStringLiteral("data layer (Query::open)"), double(best[1]) / 1e6,
                  QStringLiteral("psql, output to /dev/null"), psql, 1.3);
    bench::figure(out, QStringLiteral("Qt SQL's QPSQL driver"), double(best[0]) / 1e6,
                  QStringLiteral("psql, output to /dev/null"), psql, 0);
    bench::figure(out, QStringLiteral("first 250 rows shown (Query::open in packets)"),
                  double(firstRows) / 1e6, QStringLiteral("the whole list through the data layer"),
                  double(best[1]) / 1e6, 0);
    bench::figure(out, QStringLiteral("the whole list in packets (open, then fetchAll)"),
                  double(wholeInPackets) / 1e6, QStringLiteral("the whole list through the data layer"),
                  double(best[1]) / 1e6, 0);
    out << "  rows: data layer " << rows[1] << ", in packets " << packetRows << ", Qt SQL " << rows[0]
        << ", psql " << psqlRows << "\n";
    // The exit code reports only whether the four row counts agree; a missed goal does not change
    // it. A psql count left at -1 can never match.
    return rows[0] == rows[1] && rows[1] == psqlRows && packetRows == rows[1] ? 0 : 1;
}
