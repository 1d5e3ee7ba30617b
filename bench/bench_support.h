#pragma once

#include <QDate>

#include <QRegularExpression>

#include <QProcess>

// What the benchmark programs share: their statements (bench/sql, compiled in as resources), the
// host's connection, a libpq connection for measuring, the server's own counters of statements and
// transactions, and the printing of a figure with its baseline, ratio and goal.

#include <libpq-fe.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTextStream>
#include <QVariantList>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/db/connection_params.h"

namespace bench {

// A statement of bench/sql by its name ("select_1" is bench/sql/select_1.sql).
inline QString sql(const QString& name) {
    QFile file(QStringLiteral(":/bench_sql/") + name + QStringLiteral(".sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error((QStringLiteral("no bench statement ") + name).toStdString());
    return QString::fromUtf8(file.readAll());
}

[[noreturn]] inline void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// A QPSQL connection made from a libpq connection string, as the host program makes its own.
// Runs the event loop as a screen does, asleep between events, until `done` holds; a timer of
// `checkMs` wakes it for what changes without an event (another thread's counters). A loop that
// polled without sleeping would take a core from the work it measures.
inline void waitFor(const std::function<bool()>& done, const QString& what, int timeoutMs = 120000, int checkMs = 2) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(checkMs);
    while (!done()) {
        if (t.elapsed() > timeoutMs) fail(QStringLiteral("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

inline QSqlDatabase openHost(const QString& conninfo, const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    for (const auto& [k, v] : platform::parseConnectionString(conninfo)) {
        if (k == QLatin1String("host"))
            db.setHostName(v);
        else if (k == QLatin1String("port"))
            db.setPort(v.toInt());
        else if (k == QLatin1String("dbname"))
            db.setDatabaseName(v);
        else if (k == QLatin1String("user"))
            db.setUserName(v);
        else if (k == QLatin1String("password"))
            db.setPassword(v);
    }
    if (!db.open()) fail(QStringLiteral("cannot open the database: ") + db.lastError().text());
    return db;
}

// Runs a bench statement on a Qt connection with its values bound in order.
inline QSqlQuery exec(QSqlDatabase& db, const QString& name, const QVariantList& values = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql(name))) fail(name + QStringLiteral(": ") + q.lastError().text());
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) fail(name + QStringLiteral(": ") + q.lastError().text());
    return q;
}

// The time of `step` in milliseconds: the median of `n` runs, taken in five blocks, the lowest
// block's median kept.
template <typename Step>
double lowestMedianMs(int n, Step step) {
    constexpr int kBlocks = 5;
    const int size = std::max(1, n / kBlocks);
    double best = -1;
    for (int b = 0; b < kBlocks; ++b) {
        std::vector<qint64> times;
        times.reserve(size);
        for (int i = 0; i < size; ++i) {
            QElapsedTimer t;
            t.start();
            step();
            times.push_back(t.nsecsElapsed());
        }
        std::nth_element(times.begin(), times.begin() + size / 2, times.end());
        const double median = double(times[size / 2]) / 1e6;
        if (best < 0 || median < best) best = median;
    }
    return best;
}

// A libpq connection of the bench's own (setting up data, reading the server's counters).
class Pg {
public:
    explicit Pg(const QString& conninfo) : conn_(PQconnectdb(conninfo.toUtf8().constData())) {
        if (PQstatus(conn_) != CONNECTION_OK)
            fail(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(conn_)));
    }
    ~Pg() { PQfinish(conn_); }
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;
    PGconn* get() const { return conn_; }

    // Runs a bench statement (several, without values, through the simple protocol; or one with
    // text values $1, $2...); the first value of the first row, or an empty text.
    QString run(const QString& name, const std::vector<QByteArray>& values = {}) {
        return runText(sql(name), values, name);
    }
    QString runText(const QString& text, const std::vector<QByteArray>& values, const QString& what) {
        const QByteArray t = text.toUtf8();
        PGresult* r = nullptr;
        if (values.empty()) {
            r = PQexec(conn_, t.constData());
        } else {
            std::vector<const char*> v;
            for (const QByteArray& b : values) v.push_back(b.constData());
            r = PQexecParams(conn_, t.constData(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString message = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
            fail(what + QStringLiteral(": ") + message);
        }
        QString out;
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
            out = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        return out;
    }

    // The server's counters: top-level statements run in this database (pg_stat_statements) and
    // transaction IDs handed out (one per transaction that wrote). Each reading is itself one
    // statement and one transaction ID, which differences of readings leave out.
    struct Counters {
        qint64 statements = -1;  // -1: pg_stat_statements is not loaded
        qint64 xid = 0;
    };
    Counters counters() {
        Counters c;
        if (statementsAvailable_) {
            PGresult* r = PQexec(conn_, sql(QStringLiteral("counters")).toUtf8().constData());
            if (PQresultStatus(r) == PGRES_TUPLES_OK) {
                c.statements = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
                c.xid = QByteArray(PQgetvalue(r, 0, 1)).toLongLong();
                PQclear(r);
                return c;
            }
            PQclear(r);
            statementsAvailable_ = false;
        }
        c.xid = run(QStringLiteral("transaction_id")).toLongLong();
        return c;
    }
    static qint64 statementsBetween(const Counters& a, const Counters& b) {
        return a.statements < 0 || b.statements < 0 ? -1 : b.statements - a.statements - 1;
    }
    static qint64 transactionsBetween(const Counters& a, const Counters& b) { return b.xid - a.xid - 1; }

    // The round trip of `select 1` on this connection, in milliseconds: the median of `n`, taken in
    // five blocks and the lowest block kept (on a shared machine a block may meet other work).
    double selectOneMs(int n = 2000) {
        const QByteArray text = sql(QStringLiteral("select_1")).toUtf8();
        return lowestMedianMs(n, [&] { PQclear(PQexec(conn_, text.constData())); });
    }

private:
    PGconn* conn_;
    bool statementsAvailable_ = true;
};

// The best time psql reports (\timing) for the statement with the values spliced in by psql's
// own variables, run `repetitions` times in one session, its rows written to /dev/null; -1 when
// psql cannot run. *rows gets the row count psql saw.
inline double psqlBestMs(const QString& conninfo, const QString& statement, const QDate& from, const QDate& to,
                  int repetitions, int* rows) {
    const QString program =
        qEnvironmentVariableIsEmpty("CF_PSQL") ? QStringLiteral("psql") : qEnvironmentVariable("CF_PSQL");
    auto day = [](const QDate& d) {
        return QLatin1Char('\'') + d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00'");
    };
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));  // "Time: 1.5 ms", untranslated
    p.setProcessEnvironment(environment);
    p.start(program, {QStringLiteral("-X"), QStringLiteral("-q"),
                      QStringLiteral("-o"), QStringLiteral("/dev/null"),
                      QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                      QStringLiteral("-v"), QStringLiteral("CODIGO_EMPRESA=1"),
                      QStringLiteral("-v"), QStringLiteral("DATA_INICIO=") + day(from),
                      QStringLiteral("-v"), QStringLiteral("DATA_FIM=") + day(to),
                      QStringLiteral("-v"), QStringLiteral("AGUARDANDO='S'"),
                      QStringLiteral("-v"), QStringLiteral("CONFERENCIA_FISICA='S'"),
                      QStringLiteral("-v"), QStringLiteral("CONCLUIDO='S'"),
                      QStringLiteral("-d"), conninfo});
    QByteArray input = "\\timing on\n";
    for (int r = 0; r < repetitions; ++r) input += statement.toUtf8() + ";\n";
    // the row count of the last run, on the standard output
    input += "\\o\n\\echo rows=:ROW_COUNT\n";
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        QTextStream(stderr) << "psql: " << p.errorString() << " " << p.readAllStandardError() << "\n";
        return -1;
    }
    const QString output = QString::fromUtf8(p.readAllStandardOutput());
    double best = -1;
    const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
    for (auto it = time.globalMatch(output); it.hasNext();) {
        const double v = it.next().captured(1).toDouble();
        if (best < 0 || v < best) best = v;
    }
    const auto count = QRegularExpression(QStringLiteral("rows=([0-9]+)")).match(output);
    *rows = count.hasMatch() ? count.captured(1).toInt() : -1;
    return best;
}

inline QString ms(double v, int decimals = 2) {
    return QString::number(v, 'f', decimals) + QStringLiteral(" ms");
}

// One figure: what was measured, its baseline in the same run, their ratio and the goal for it.
//   goal: the largest ratio allowed (measured / baseline), or <= 0 for none
inline void figure(QTextStream& out, const QString& what, double measuredMs, const QString& baselineWhat,
                   double baselineMs, double goal) {
    const double ratio = baselineMs > 0 ? measuredMs / baselineMs : 0;
    out << "  " << what << ": " << ms(measuredMs) << "\n"
        << "    baseline, " << baselineWhat << ": " << ms(baselineMs) << "\n"
        << "    ratio " << QString::number(ratio, 'f', 2);
    if (goal > 0)
        out << "  (goal <= " << QString::number(goal, 'f', 1) << ": " << (ratio <= goal ? "met" : "NOT met")
            << ")";
    out << "\n";
    out.flush();
}

}  // namespace bench
