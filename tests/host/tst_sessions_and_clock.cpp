#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "test_database.h"

// The server's session-private tables, its clock and the routines that run with their owner's
// rights, as the plant's users meet them: several clerks of their own logins, none a superuser, in
// a database whose objects belong to a schema owner who is no superuser either.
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
    // Runs the statements one after the other and returns all they gave back: each row's values,
    // or the server's refusal.
    static QString outcome(QSqlDatabase db, const QStringList& statements) {
        QString out;
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                out += q.lastError().databaseText() + QLatin1Char('\n');
                continue;
            }
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i) out += q.value(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        return out;
    }
    // The session id the server gave the connection's session (read as the cluster's superuser).
    QString sessionId(QSqlDatabase db) {
        const QString pid = scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toString();
        return tdb->scalar(QStringLiteral("SELECT id_sessao FROM kavro.sessao WHERE pid = %1").arg(pid)).toString();
    }
    // What a session keeps in the three session-private tables, as it sees them.
    static QString ownRows(QSqlDatabase db) {
        return outcome(db, {QStringLiteral("SELECT string_agg(name || '=' || c_value, ',' ORDER BY n_value) "
                                           "FROM kavro.kavro_session"),
                            QStringLiteral("SELECT string_agg(chave || ':' || numero, ',' ORDER BY chave, numero) "
                                           "FROM kavro.clausula_in"),
                            QStringLiteral("SELECT string_agg(descricao_erro, ',') "
                                           "FROM kavro_fis.inconsistencia_contabilizacao")});
    }
    // The same rows as they are stored under the session's id.
    QString storedRows(const QString& id) {
        return tdb->scalar(QStringLiteral(
                               "SELECT (SELECT string_agg(name || '=' || c_value, ',' ORDER BY n_value) "
                               "          FROM kavro.kavro_session_dados WHERE id_sessao = %1) || ' / ' ||"
                               "       (SELECT string_agg(chave || ':' || numero, ',' ORDER BY chave, numero) "
                               "          FROM kavro.clausula_in_dados WHERE id_sessao = %1) || ' / ' ||"
                               "       (SELECT string_agg(descricao_erro, ',') "
                               "          FROM kavro_fis.inconsistencia_contabilizacao_dados WHERE id_sessao = %1)")
                               .arg(id))
            .toString();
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

    // A clerk's session keeps her host parameters (a password among them), her key lists and her
    // accounting inconsistencies. Another clerk's session, whatever route it takes, neither reads
    // them, nor changes, deletes or adds to them, nor takes over her session's id; and its own list
    // under the same key stays its own. %1 in an attempt stands for her session's id, which any
    // login can learn (the ids are drawn in order and the session locks show them).
    void anotherSessionsRowsAreOutOfReach_data() {
        QTest::addColumn<QStringList>("attempt");
        const QString herId = QStringLiteral("SELECT set_config('kavro.id_sessao', '%1', false)");
        QTest::newRow("the tables under the views, read")
            << QStringList{QStringLiteral("SELECT name, c_value FROM kavro.kavro_session_dados"),
                           QStringLiteral("SELECT chave, numero FROM kavro.clausula_in_dados"),
                           QStringLiteral("SELECT descricao_erro FROM kavro_fis.inconsistencia_contabilizacao_dados")};
        QTest::newRow("the tables under the views, changed")
            << QStringList{QStringLiteral("UPDATE kavro.kavro_session_dados SET c_value = 'trocada'"),
                           QStringLiteral("UPDATE kavro.clausula_in_dados SET numero = 0")};
        QTest::newRow("the tables under the views, emptied")
            << QStringList{QStringLiteral("DELETE FROM kavro.kavro_session_dados"),
                           QStringLiteral("DELETE FROM kavro.clausula_in_dados")};
        QTest::newRow("rows added to her session")
            << QStringList{QStringLiteral("INSERT INTO kavro.kavro_session_dados (id_sessao, name, c_value, n_value)"
                                          " VALUES (%1, '*BDE*SERVER NAME', 'outro-servidor', 3)"),
                           QStringLiteral("INSERT INTO kavro.clausula_in_dados (id_sessao, chave, numero)"
                                          " VALUES (%1, 1, 13)")};
        QTest::newRow("her id in the session setting, then read")
            << QStringList{herId, QStringLiteral("SELECT name, c_value FROM kavro.kavro_session"),
                           QStringLiteral("SELECT chave, numero FROM kavro.clausula_in"),
                           QStringLiteral("SELECT descricao_erro FROM kavro_fis.inconsistencia_contabilizacao")};
        QTest::newRow("her id in the session setting, then changed")
            << QStringList{herId, QStringLiteral("UPDATE kavro.kavro_session SET c_value = 'trocada'"),
                           QStringLiteral("UPDATE kavro.clausula_in SET numero = 0"),
                           QStringLiteral("INSERT INTO kavro.kavro_session (name, c_value, n_value)"
                                          " VALUES ('*BDE*SERVER NAME', 'outro-servidor', 3)")};
        QTest::newRow("her id in the session setting, then deleted")
            << QStringList{herId, QStringLiteral("DELETE FROM kavro.kavro_session"),
                           QStringLiteral("DELETE FROM kavro.clausula_in"),
                           QStringLiteral("DELETE FROM kavro_fis.inconsistencia_contabilizacao")};
        QTest::newRow("her id in a temporary table of his own and in the setting")
            << QStringList{QStringLiteral("CREATE TEMPORARY TABLE kavro_sessao_propria (id_sessao bigint)"),
                           QStringLiteral("INSERT INTO pg_temp.kavro_sessao_propria VALUES (%1)"),
                           QStringLiteral("GRANT ALL ON pg_temp.kavro_sessao_propria TO PUBLIC"), herId,
                           QStringLiteral("SELECT name, c_value FROM kavro.kavro_session"),
                           QStringLiteral("DELETE FROM kavro.clausula_in")};
        QTest::newRow("a condition that reports what it reads, before the view's own")
            << QStringList{QStringLiteral("SET enable_indexscan = off"), QStringLiteral("SET enable_bitmapscan = off"),
                           QStringLiteral("SELECT count(*) FROM kavro.kavro_session WHERE c_value::numeric > 0"),
                           QStringLiteral("DELETE FROM kavro.kavro_session WHERE c_value::numeric > 0")};
        QTest::newRow("no live session in his own list of locks, then a first use")
            << QStringList{QStringLiteral("CREATE TEMPORARY VIEW pg_locks AS SELECT * FROM pg_catalog.pg_locks WHERE false"),
                           QStringLiteral("SELECT count(*) FROM kavro.clausula_in")};
        QTest::newRow("no live session in his own list of locks, then the cleaning routine")
            << QStringList{QStringLiteral("CREATE TEMPORARY VIEW pg_locks AS SELECT * FROM pg_catalog.pg_locks WHERE false"),
                           QStringLiteral("SELECT kavro.limpa_sessoes_encerradas()")};
    }
    void anotherSessionsRowsAreOutOfReach() {
        QFETCH(QStringList, attempt);
        const QString herRows = QStringLiteral("*BDE*LANGUAGE=1,*BDE*PASSWORD=segredo-da-ana|\n1:11,1:12,2:5|\n"
                                               "conta-da-ana|\n");
        QSqlDatabase a = clerk(QStringLiteral("ana"));
        scalar(a, QStringLiteral("INSERT INTO kavro.kavro_session (name, c_value, n_value)"
                                 " VALUES ('*BDE*LANGUAGE', '1', 1), ('*BDE*PASSWORD', 'segredo-da-ana', 2)"));
        scalar(a, QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, 11), (1, 12), (2, 5)"));
        const QString id = sessionId(a);
        QVERIFY(!id.isEmpty());
        tdb->exec(QStringLiteral("INSERT INTO kavro_fis.inconsistencia_contabilizacao_dados (id_sessao, descricao_erro)"
                                 " VALUES (%1, 'conta-da-ana')")
                      .arg(id));
        QCOMPARE(ownRows(a), herRows);
        const QString stored = storedRows(id);

        QSqlDatabase b = clerk(QStringLiteral("bruno"));
        QStringList statements;
        for (QString s : attempt) statements << s.replace(QStringLiteral("%1"), id);
        const QString got = outcome(b, statements);
        QVERIFY2(!got.contains(QStringLiteral("da-ana")), qPrintable(got));

        QCOMPARE(ownRows(a), herRows);
        QCOMPARE(storedRows(id), stored);
        // a later session of his login starts with nothing and keeps a list of its own
        QSqlDatabase b2 = tdb->open(QStringLiteral("bruno2"), b.userName());
        QCOMPARE(ownRows(b2), QStringLiteral("|\n|\n|\n"));
        scalar(b2, QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, 21)"));
        QCOMPARE(ownRows(b2), QStringLiteral("|\n1:21|\n|\n"));
        QCOMPARE(ownRows(a), herRows);
    }

    // A session that starts after another one ended gets none of its rows, even when it is the same
    // login's and names the ended session's id in every place a session could keep it.
    void aNewSessionInheritsNothing_data() {
        QTest::addColumn<QStringList>("attempt");
        QTest::newRow("the ended session's id in the setting")
            << QStringList{QStringLiteral("SELECT set_config('kavro.id_sessao', '%1', false)")};
        QTest::newRow("the ended session's id in the setting, with its lock")
            << QStringList{QStringLiteral("SELECT pg_advisory_lock(kavro.chave_trava_sessao(), %1)"),
                           QStringLiteral("SELECT set_config('kavro.id_sessao', '%1', false)")};
    }
    void aNewSessionInheritsNothing() {
        QFETCH(QStringList, attempt);
        QSqlDatabase first = clerk(QStringLiteral("turno1"));
        scalar(first, QStringLiteral("INSERT INTO kavro.kavro_session (name, c_value, n_value)"
                                     " VALUES ('*BDE*PASSWORD', 'segredo-do-turno', 1)"));
        scalar(first, QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, 31)"));
        const QString id = sessionId(first);
        const QString login = first.userName();
        const QString pid = scalar(first, QStringLiteral("SELECT pg_backend_pid()")).toString();
        first.close();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid))
                           .toInt() == 0;
            },
            10000));

        QSqlDatabase next = tdb->open(QStringLiteral("turno2"), login);
        QStringList statements;
        for (QString s : attempt) statements << s.replace(QStringLiteral("%1"), id);
        outcome(next, statements);
        QCOMPARE(ownRows(next), QStringLiteral("|\n|\n|\n"));
        scalar(next, QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, 32)"));
        QCOMPARE(ownRows(next), QStringLiteral("|\n1:32|\n|\n"));
        QVERIFY(sessionId(next) != id);
    }

    // The routines that run with their owner's rights read the catalog, never what a session puts
    // in its temporary schema: a clerk who makes himself a superuser in a view of his own still may
    // not work with a company nobody opened to him.
    void companyPermissionIgnoresTheSessionsOwnObjects() {
        tdb->exec(QStringLiteral("INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES (71, 'Fechada')"));
        QSqlDatabase b = clerk(QStringLiteral("bruno"));
        QCOMPARE(scalar(b, QStringLiteral("SELECT kavro.permissao_empresa(71)")).toInt(), 0);
        scalar(b, QStringLiteral("CREATE TEMPORARY VIEW pg_roles AS"
                                 " SELECT session_user::name AS rolname, true AS rolsuper, 0::oid AS oid"));
        QCOMPARE(scalar(b, QStringLiteral("SELECT kavro.permissao_empresa(71)")).toInt(), 0);
        QCOMPARE(scalar(b, QStringLiteral("SELECT count(*) FROM pg_roles")).toInt(), 1);  // his view is there
    }

    // The same for the online accounting's pending inconsistencies, kept per backend: a clerk whose
    // own pg_stat_activity shows no live session does not make the reset forget another clerk's.
    void pendingInconsistenciesIgnoreTheSessionsOwnObjects() {
        QSqlDatabase a = clerk(QStringLiteral("ana"));
        const QString pid = scalar(a, QStringLiteral("SELECT pg_backend_pid()")).toString();
        tdb->exec(QStringLiteral("INSERT INTO kavro_fis.inconsistencia_contab_pendente (pid, inicio_sessao, descricao_erro)"
                                 " SELECT pid, backend_start, 'pendente-da-ana' FROM pg_stat_activity WHERE pid = %1")
                      .arg(pid));
        QSqlDatabase b = clerk(QStringLiteral("bruno"));
        scalar(b, QStringLiteral("CREATE TEMPORARY VIEW pg_stat_activity AS"
                                 " SELECT * FROM pg_catalog.pg_stat_activity WHERE false"));
        scalar(b, QStringLiteral("SELECT kavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia()"));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(descricao_erro, ',')"
                                            " FROM kavro_fis.inconsistencia_contab_pendente"))
                     .toString(),
                 QStringLiteral("pendente-da-ana"));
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
