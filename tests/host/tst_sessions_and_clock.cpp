#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "test_database.h"

// The server's session-private tables and its clock, as the plant's users meet them: several
// clerks of their own logins, none a superuser, in a database whose objects belong to a schema
// owner who is no superuser either.
class TstSessionsAndClock : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;

    static QVariant scalar(QSqlDatabase db, const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        return q.next() ? q.value(0) : QVariant();
    }
    // The text of the server's refusal, empty when the statement ran.
    static QString refusal(QSqlDatabase db, const QString& sql) {
        QSqlQuery q(db);
        return q.exec(sql) ? QString() : q.lastError().databaseText();
    }
    // Seconds between the server's "now" and the real clock, as a session sees them.
    static double shiftSeen(QSqlDatabase db) {
        return scalar(db, QStringLiteral("SELECT EXTRACT(epoch FROM kavro.sysdate() - "
                                         "date_trunc('second', statement_timestamp()::timestamp))"))
            .toDouble();
    }
    // A login of the library's users (member of kavro_user, no superuser).
    QSqlDatabase clerk(const QString& name) {
        const QString role = tdb->createRole(name, QStringLiteral("LOGIN IN ROLE kavro_user"));
        return tdb->open(name, role);
    }

private slots:
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
    }
    void cleanup() { tdb.reset(); }

    // Every object of schema kavro belongs to a schema owner without superuser: the session
    // routines run with its rights. One clerk's key lists and host parameters outlive the start of
    // another clerk's session, and go only when their own session has ended.
    void sessionRowsSurviveOtherUsers() {
        const QString owner = tdb->createRole(QStringLiteral("dono"), QStringLiteral("NOLOGIN"));
        tdb->exec(QStringLiteral("GRANT USAGE ON SCHEMA kavro TO \"%1\"").arg(owner));
        tdb->exec(
            QStringLiteral(
                "DO $$ DECLARE o record; BEGIN"
                "  FOR o IN SELECT c.relname, c.relkind FROM pg_class c"
                "            WHERE c.relnamespace = 'kavro'::regnamespace AND c.relkind IN ('r', 'v', 'S') "
                "LOOP"
                "    EXECUTE format('ALTER %s kavro.%I OWNER TO %I', CASE o.relkind WHEN 'v' THEN 'VIEW'"
                "                   WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, o.relname, '%1');"
                "  END LOOP;"
                "  FOR o IN SELECT p.oid::regprocedure AS r FROM pg_proc p"
                "            WHERE p.pronamespace = 'kavro'::regnamespace LOOP"
                "    EXECUTE format('ALTER ROUTINE %s OWNER TO %I', o.r, '%1');"
                "  END LOOP;"
                "END $$")
                .arg(owner));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = '%1'").arg(owner))
                     .toBool(),
                 false);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT pg_get_userbyid(proowner) FROM pg_proc"
                                            " WHERE oid = 'kavro.limpa_sessoes_encerradas()'::regprocedure"))
                     .toString(),
                 owner);

        QSqlDatabase a = clerk(QStringLiteral("ana"));
        scalar(a, QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, 11), (1, 12)"));
        scalar(
            a,
            QStringLiteral(
                "INSERT INTO kavro.kavro_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '1', 1)"));

        // another clerk starts and writes a list of his own under the same key
        QSqlDatabase b = clerk(QStringLiteral("bruno"));
        scalar(b, QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, 21)"));
        QCOMPARE(scalar(a, QStringLiteral("SELECT string_agg(numero::text, ',' ORDER BY numero) FROM "
                                          "kavro.clausula_in WHERE chave = 1"))
                     .toString(),
                 QStringLiteral("11,12"));
        QCOMPARE(
            scalar(a, QStringLiteral("SELECT string_agg(name, ',') FROM kavro.kavro_session")).toString(),
            QStringLiteral("*BDE*LANGUAGE"));
        QCOMPARE(scalar(b, QStringLiteral("SELECT string_agg(numero::text, ',') FROM kavro.clausula_in"))
                     .toString(),
                 QStringLiteral("21"));
        // a third session of the first clerk's own login does not take her rows either
        QSqlDatabase a2 = tdb->open(QStringLiteral("ana2"), a.userName());
        QCOMPARE(scalar(a2, QStringLiteral("SELECT count(*) FROM kavro.clausula_in")).toInt(), 0);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM kavro.clausula_in_dados")).toInt(), 3);

        // the first clerk's session ends: the next session that starts forgets her rows
        const int pid = scalar(a, QStringLiteral("SELECT pg_backend_pid()")).toInt();
        a.close();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return tdb->scalar(
                              QStringLiteral("SELECT (SELECT count(*) FROM pg_stat_activity WHERE pid = %1)"
                                             " + (SELECT count(*) FROM pg_locks WHERE pid = %1)")
                                  .arg(pid))
                           .toInt() == 0;
            },
            10000));
        QSqlDatabase c = clerk(QStringLiteral("carla"));
        QCOMPARE(scalar(c, QStringLiteral("SELECT kavro.id_sessao() > 0")).toBool(), true);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(numero::text, ',' ORDER BY numero) FROM "
                                            "kavro.clausula_in_dados"))
                     .toString(),
                 QStringLiteral("21"));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM kavro.kavro_session_dados")).toInt(), 0);
        QCOMPARE(scalar(b, QStringLiteral("SELECT string_agg(numero::text, ',') FROM kavro.clausula_in"))
                     .toString(),
                 QStringLiteral("21"));

        // nor can a clerk reach the register of sessions itself
        QVERIFY(!refusal(b, QStringLiteral("DELETE FROM kavro.sessao")).isEmpty());
    }

    // The clock shift is honoured only where the database's owner allowed it; a library user can
    // neither shift "now" elsewhere nor allow the shift.
    void libraryUserCannotMoveTheClock_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<double>("seen");
        QTest::newRow("production database, three hours ahead") << false << "3 hours" << 0.0;
        QTest::newRow("production database, a day back") << false << "-1 day" << 0.0;
        QTest::newRow("test database, three hours ahead") << true << "3 hours" << 3 * 3600.0;
        QTest::newRow("test database, a day back") << true << "-1 day" << -86400.0;
    }
    void libraryUserCannotMoveTheClock() {
        QFETCH(bool, allowed);
        QFETCH(QString, shift);
        QFETCH(double, seen);
        tdb->exec(QStringLiteral("UPDATE kavro.relogio_servidor SET deslocamento_permitido = %1")
                      .arg(allowed ? QStringLiteral("true") : QStringLiteral("false")));
        QSqlDatabase user = clerk(QStringLiteral("usuario"));
        QCOMPARE(shiftSeen(user), 0.0);
        scalar(user,
               QStringLiteral("SELECT set_config('kavro.deslocamento_relogio', '%1', false)").arg(shift));
        QCOMPARE(shiftSeen(user), seen);
        // the server's date as the library reads it follows the same rule
        QCOMPARE(scalar(user, QStringLiteral("SELECT (kavro.sysdate() - date_trunc('second', "
                                             "statement_timestamp()::timestamp)) = interval '0'"))
                     .toBool(),
                 seen == 0.0);

        // the setting that allows the shift is out of the user's reach
        for (const QString& attempt :
             {QStringLiteral(
                  "UPDATE kavro.relogio_servidor SET deslocamento_permitido = NOT deslocamento_permitido"),
              QStringLiteral("DELETE FROM kavro.relogio_servidor"),
              QStringLiteral(
                  "INSERT INTO kavro.relogio_servidor (linha, deslocamento_permitido) VALUES (true, true)"),
              QStringLiteral(
                  "CREATE OR REPLACE FUNCTION kavro.sysdate() RETURNS timestamp(0) LANGUAGE sql AS $$ "
                  "SELECT now()::timestamp(0) + interval '3 hours' $$")})
            QVERIFY2(refusal(user, attempt).contains(QStringLiteral("permission denied")) ||
                         refusal(user, attempt).contains(QStringLiteral("must be owner")),
                     qPrintable(attempt + QStringLiteral(": ") + refusal(user, attempt)));
        QCOMPARE(
            tdb->scalar(QStringLiteral("SELECT deslocamento_permitido FROM kavro.relogio_servidor")).toBool(),
            allowed);
        QCOMPARE(shiftSeen(user), seen);
    }
};

QTEST_GUILESS_MAIN(TstSessionsAndClock)
#include "tst_sessions_and_clock.moc"
