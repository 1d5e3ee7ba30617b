#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include "engine_fixture.h"
#include "host_interface/shared_routines.h"

// The run of labels: its progress on the calling screen, box numbers, the print lock shared by the
// runs that print to a port, stopping between labels and with the library, and the cancellation of
// a label's records.

using namespace platform;
using namespace engine;
using supply::sqlText;

namespace {

// A run that is not started: its steps work on the calling thread's "data_base".
std::unique_ptr<TGeraEtiquetaTesteira> passos(const TEtiqueta& e = {}) {
    return std::make_unique<TGeraEtiquetaTesteira>(e, false, ConnectionParams{}, nullptr);
}

}  // namespace

class TstLabelEngine : public QObject {
    Q_OBJECT

    EngineFixture f;
    std::unique_ptr<PrinterListener> printer;

    // Labels that print their box number and product: "<product>:<box>" per label.
    void numberLayout(int id = 10) {
        f.templateLayout(
            id, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO, :CODIGO_PRODUTO AS PRODUTO FROM kavro.dual"),
            QStringLiteral("<<PRODUTO>>:<<NUMERO>>"));
    }
    QStringList printed() {
        QStringList out;
        for (const QByteArray& job : printer->jobs()) out << QString::fromUtf8(job).trimmed();
        return out;
    }
    qint64 sequenceValue() {
        return f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toLongLong();
    }

private slots:
    void init() {
        f.start();
        printer = std::make_unique<PrinterListener>();
        f.exec(QStringLiteral("SELECT setval('kavro_pcp.sq_numero_caixa', 41)"));
    }
    void cleanup() {
        QVERIFY(runsEnded());
        printer.reset();
        f.stop();
    }

    // qtdEtiquetas 0 makes one label; the caller's status bar and gauge follow the run.
    void progressOnTheCallersControls() {
        REQUIRE_BENCH(*printer);
        QWidget window;
        auto* gauge = new QProgressBar(&window);
        auto* status = new QStatusBar(&window);
        window.show();
        QStringList texts;
        QList<int> values;
        connect(status, &QStatusBar::messageChanged, this, [&](const QString& m) { texts << m; });
        connect(gauge, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        TEtiqueta e;
        e.qtdEtiquetas = 0;
        e.BarraProgressao = gauge;
        e.BarraStatus = status;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QCOMPARE(texts, (QStringList{QStringLiteral("Etiquetas : 1 de 0"),
                                     QStringLiteral("Etiquetas Impressas: 1 de 1")}));
        QCOMPARE(gauge->maximum(), 1);
        QCOMPARE(values, (QList<int>{0, 1}));
        QCOMPARE(sequenceValue(), 42);  // the one label drew its box number
    }

    // Box numbers: the company's picture and factory code, an empty number on every failure, and
    // exactly one sequence value drawn per call.
    void boxNumbers_data() {
        QTest::addColumn<QString>("formato");  // null: the company has no parameter row
        QTest::addColumn<int>("imprimeEmpresa");
        QTest::addColumn<QString>("fabrica");  // factory code of the line; null: no such line
        QTest::addColumn<qint64>("next");      // next value of the sequence
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("factoryAfter");
        QTest::newRow("no parameters") << QString() << 0 << QStringLiteral("7") << 42LL
                                       << QStringLiteral("00000042") << QStringLiteral("7");
        QTest::newRow("empty picture, factory code") << QStringLiteral("") << 1 << QStringLiteral("7") << 42LL
                                                     << QStringLiteral("00000042007") << QStringLiteral("7");
        QTest::newRow("digits beyond the picture")
            << QStringLiteral("000000") << 0 << QStringLiteral("7") << 1234567LL << QStringLiteral("1234567")
            << QStringLiteral("7");
        QTest::newRow("quoted prefix") << QStringLiteral("'CX'000000") << 0 << QStringLiteral("7") << 123LL
                                       << QStringLiteral("CX000123") << QStringLiteral("7");
        QTest::newRow("double-quoted prefix") << QStringLiteral("\"CX\"000000") << 0 << QStringLiteral("7")
                                              << 123LL << QStringLiteral("CX000123") << QStringLiteral("7");
        QTest::newRow("long factory code") << QString() << 0 << QStringLiteral("1234") << 42LL
                                           << QStringLiteral("00000042") << QStringLiteral("1234");
        QTest::newRow("factory code of four digits")
            << QStringLiteral("00000000") << 1 << QStringLiteral("1234") << 42LL
            << QStringLiteral("000000421234") << QStringLiteral("1234");
        QTest::newRow("factory code of letters")
            << QStringLiteral("") << 1 << QStringLiteral("AB") << 42LL << QString() << QStringLiteral("AB");
        QTest::newRow("no such line")
            << QStringLiteral("0000") << 1 << QString() << 42LL << QStringLiteral("00000042") << QString();
    }
    void boxNumbers() {
        QFETCH(QString, formato);
        QFETCH(int, imprimeEmpresa);
        QFETCH(QString, fabrica);
        QFETCH(qint64, next);
        QFETCH(QString, expected);
        QFETCH(QString, factoryAfter);
        if (!fabrica.isNull())
            f.exec(
                QStringLiteral(
                    "INSERT INTO kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, codigo_fabrica)"
                    " VALUES (5, 2, %1)")
                    .arg(sqlText(fabrica)));
        if (!formato.isNull())
            f.exec(QStringLiteral("INSERT INTO kavro_pcp.parametro_numero_etiqueta VALUES (2, %1, %2)")
                       .arg(formato.isEmpty() ? QStringLiteral("NULL") : sqlText(formato))
                       .arg(imprimeEmpresa));
        f.exec(QStringLiteral("SELECT setval('kavro_pcp.sq_numero_caixa', %1)").arg(next - 1));
        TEtiqueta e;
        e.idLinhaProducao = 5;
        e.codigoFabricaCodBar = QStringLiteral("antigo");
        auto run = passos(e);
        QCOMPARE(run->GerarNumeroCaixa(), expected);
        QCOMPARE(run->etiqueta.codigoFabricaCodBar, factoryAfter.isNull() ? QString() : factoryAfter);
        QCOMPARE(sequenceValue(), next);  // one value drawn, also when the number could not be made
    }

    void boxNumberWithoutItsSequenceIsEmpty() {
        f.exec(QStringLiteral("ALTER SEQUENCE kavro_pcp.sq_numero_caixa RENAME TO sq_numero_caixa_fora"));
        QCOMPARE(passos()->GerarNumeroCaixa(), QString());
    }

    // A caller's box number serves its first label only; "isento" in any case draws none at all.
    void boxNumbersOfARun_data() {
        QTest::addColumn<QString>("numeroCaixa");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("sequenceAfter");
        QTest::newRow("drawn") << QString()
                               << QStringList{QStringLiteral("501:00000042"), QStringLiteral("501:00000043"),
                                              QStringLiteral("501:00000044")}
                               << 44LL;
        QTest::newRow("caller's first")
            << QStringLiteral("123")
            << QStringList{QStringLiteral("501:123"), QStringLiteral("501:00000042"),
                           QStringLiteral("501:00000043")}
            << 43LL;
        QTest::newRow("isento") << QStringLiteral("Isento")
                                << QStringList{QStringLiteral("501:Isento"), QStringLiteral("501:Isento"),
                                               QStringLiteral("501:Isento")}
                                << 41LL;
    }
    void boxNumbersOfARun() {
        QFETCH(QString, numeroCaixa);
        QFETCH(QStringList, expected);
        QFETCH(qint64, sequenceAfter);
        REQUIRE_BENCH(*printer);
        numberLayout();
        TEtiqueta e = pedido(10, printer->deviceUri(), 3);
        e.numeroCaixa = numeroCaixa;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QVERIFY(printer->waitForJobs(3, 5000));
        QCOMPARE(printed(), expected);
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toLongLong(),
                 sequenceAfter);
    }

    // Runs that print to a port take turns under the print lock; a spooler run does not wait for it.
    void portRunsNeverInterleave() {
        REQUIRE_BENCH(*printer);
        numberLayout();
        TEtiqueta a = pedido(10, printer->deviceUri(), 3);
        a.codigoProduto = QStringLiteral("A");
        TEtiqueta b = a;
        b.codigoProduto = QStringLiteral("B");
        CriarEtq(a, false);
        CriarEtq(b, false);
        QVERIFY(runsEnded());
        QVERIFY(printer->waitForJobs(6, 5000));
        QString order;
        for (const QString& job : printed()) order += job.left(1);
        QVERIFY2(order == QLatin1String("AAABBB") || order == QLatin1String("BBBAAA"), qPrintable(order));
    }

    void spoolerRunDoesNotWaitForTheLock() {
        REQUIRE_BENCH(*printer);
        numberLayout();
        SecaoCriticaImpressao.Enter();  // a port run is printing
        TEtiqueta porta = pedido(10, printer->deviceUri());
        porta.codigoProduto = QStringLiteral("P");
        TEtiqueta spool = porta;
        spool.usaSpoolImpressora = true;
        spool.codigoProduto = QStringLiteral("S");
        CriarEtq(porta, false);
        CriarEtq(spool, false);
        // the run needs the user-interface thread for its steps: events go on while the test waits
        const bool spoolPrinted = waitUntil([&] { return printer->jobs().size() == 1; }, 10000);
        const QStringList whileLocked = printed();
        SecaoCriticaImpressao.Leave();
        QVERIFY(spoolPrinted);
        QCOMPARE(whileLocked, QStringList{QStringLiteral("S:00000042")});
        QVERIFY(runsEnded());
        QVERIFY(printer->waitForJobs(2, 5000));
        QCOMPARE(printed().last(), QStringLiteral("P:00000043"));
    }

    // A termination asked while a label is shown as confirmed ends the run after that label.
    void terminationBetweenLabels() {
        REQUIRE_BENCH(*printer);
        numberLayout();
        QWidget painel;
        painel.hide();
        TEtiqueta e = pedido(10, printer->deviceUri(), 5);
        e.pnlConfirmaPesagem = &painel;
        TGeraEtiquetaTesteira* run = CriarEtq(e, false);
        QVERIFY(waitUntil([&] { return painel.isVisible(); }, 10000));
        QCOMPARE(ui::Worker::aliveCount(), 1);  // the run is alive while its panel shows
        run->requestInterruption();
        QVERIFY(runsEnded());
        QVERIFY(!painel.isVisible());
        QCOMPARE(printed(), QStringList{QStringLiteral("501:00000042")});
    }

    // LibExit with runs in flight returns once they have stopped; nothing of them is left.
    void libExitStopsTheRuns() {
        REQUIRE_BENCH(*printer);
        numberLayout();
        QWidget painel;
        TEtiqueta e = pedido(10, printer->deviceUri(), 4);
        e.pnlConfirmaPesagem = &painel;
        for (int i = 0; i < 3; ++i) CriarEtq(e, false);
        QVERIFY(waitUntil([&] { return painel.isVisible(); }, 10000));
        LibExit();
        QCOMPARE(ui::Worker::aliveCount(), 0);
        QVERIFY(printer->jobs().size() < 12);
        DBSync(0, &f.host, 0);
    }

    // Second copies and slaughter-record marks, as a reprint leaves them: the box keeps its number;
    // a second copy printed marks its entry lot and writes one reprint row with the workstation;
    // one whose print failed puts the mark back to 0 and keeps the row. A label of a carcass marks
    // its slaughter records as printed, or, as a second copy, the records already printed as second
    // copies by the database user (the others as printed).
    void secondCopiesAndSlaughterMarks_data() {
        QTest::addColumn<bool>("segundaVia");
        QTest::addColumn<bool>("abate");         // the label marks the slaughter records
        QTest::addColumn<int>("jaImpresso");     // IMPRIMIU of the records before (-1: null)
        QTest::addColumn<bool>("impressoraOk");
        QTest::addColumn<QString>("loteDepois");    // segunda_via of the entry lot afterwards
        QTest::addColumn<QString>("reimpressoes");  // rows of SEGUNDA_VIA: lot:reason:workstation
        QTest::addColumn<QString>("registros");     // imprimiu:segunda_via:usuario of the records
        const QString linha = QStringLiteral("77:3:%1").arg(NomeEstacao());
        QTest::newRow("second copy printed") << true << false << -1 << true << "1" << linha << "-1:-1:";
        // a second copy the printer did not take is not recorded
        QTest::newRow("second copy not printed") << true << false << -1 << false << "0" << "" << "-1:-1:";
        QTest::newRow("first copy, slaughter records") << false << true << -1 << true << "0" << "" << "1:-1:";
        QTest::newRow("second copy, records printed before")
            << true << true << 1 << true << "1" << linha << "1:1:postgres";
        QTest::newRow("second copy, records never printed") << true << true << 0 << true << "1" << linha << "1:-1:";
    }
    void secondCopiesAndSlaughterMarks() {
        QFETCH(bool, segundaVia);
        QFETCH(bool, abate);
        QFETCH(int, jaImpresso);
        QFETCH(bool, impressoraOk);
        QFETCH(QString, loteDepois);
        QFETCH(QString, reimpressoes);
        QFETCH(QString, registros);
        REQUIRE_BENCH(*printer);
        if (!impressoraOk) QVERIFY(printer->setRefuse(true));
        f.exportLayout(40, QStringLiteral("SELECT :NUMERO_CAIXA AS n FROM kavro.dual"));
        f.record(40, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("N"));
        f.exec(QStringLiteral(
                   "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, segunda_via) VALUES"
                   " (77, '00000777', 0);"
                   "INSERT INTO kavro_pec.registro_abate (id_registro_abate, cracha, data_abate, codigo_empresa,"
                   " imprimiu) VALUES (1, '1234A', DATE '2026-12-01', 1, %1), (2, '1234B', DATE '2026-12-01', 1, %1)")
                   .arg(jaImpresso < 0 ? QStringLiteral("NULL") : QString::number(jaImpresso)));
        TEtiqueta e = pedido(40, printer->deviceUri());
        e.numeroCaixa = QStringLiteral("00000777");
        e.idLoteEntrada = Value::fromInt(77);
        e.seta2ViaImpressa = segundaVia;
        e.idMotivoSegundaVia = Value::fromInt(3);
        e.nomeTerminal = NomeEstacao();
        if (abate) {
            e.setaImpressaoClassificacaoFinalRastreabilidade = true;
            e.cracha = QStringLiteral("1234");
            e.dataAbate = Value::fromDateTime(toTDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0))));
        }
        supply::ModalDriver driver;
        if (!impressoraOk)
            driver.form(QStringLiteral("F_MensagemPadrao"),
                        [](QWidget* w) { supply::child<QPushButton>(w, QStringLiteral("btnOk"))->click(); });
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        if (impressoraOk) {
            QVERIFY(printer->waitForJobs(1, 5000));
            QCOMPARE(printed(), QStringList{QStringLiteral("00000777")});  // the box keeps its number
        }
        QCOMPARE(f.column(QStringLiteral("SELECT segunda_via FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = 77")),
                 loteDepois);
        QCOMPARE(f.column(QStringLiteral("SELECT string_agg(id_lote_entrada || ':' || id_motivo_segunda_via || ':' ||"
                                         " estacao, ',') FROM kavro_pcp.segunda_via")),
                 reimpressoes);
        QCOMPARE(f.column(QStringLiteral("SELECT string_agg(DISTINCT coalesce(imprimiu, -1) || ':' ||"
                                         " coalesce(segunda_via, -1) || ':' || coalesce(usuario_segunda_via, ''), ',')"
                                         " FROM kavro_pec.registro_abate")),
                 registros);
    }

    // Cancelling a label: each step runs when its flag says so, in order, then the commit; with no
    // flag nothing at all reaches the database.
    void cancellation_data() {
        QTest::addColumn<bool>("prateleira");
        QTest::addColumn<bool>("loteEntrada");
        QTest::addColumn<int>("reprocessamento");
        QTest::addColumn<int>("lote");           // idLoteEntradaGerado
        QTest::addColumn<QString>("lots");       // entry lots left: id:reprocessamento:cancelado
        QTest::addColumn<QString>("shelf");      // positions still holding a lot
        QTest::addColumn<QString>("postings");   // current-account postings left
        QTest::addColumn<QString>("cancelled");  // lots recorded as cancelled: id:reason
        const QString todos = QStringLiteral("20:0:0,30:1:1");
        QTest::newRow("no flag") << false << false << 0 << 20 << todos << QStringLiteral("1:20")
                                 << QStringLiteral("1,2,3") << QString();
        QTest::newRow("lot never inserted") << false << true << 0 << 999 << todos << QStringLiteral("1:20")
                                            << QStringLiteral("1,2,3") << QString();
        QTest::newRow("lot and shelf")
            << true << true << 0 << 20 << QStringLiteral("30:1:1") << QString() << QStringLiteral("1,2,3")
            << QStringLiteral("20:04-Falha na impressão");
        QTest::newRow("reprocessed lot restored")
            << false << false << 1 << 20 << QStringLiteral("20:0:0,30:0:0") << QStringLiteral("1:20")
            << QStringLiteral("1,2") << QString();
    }
    void cancellation() {
        QFETCH(bool, prateleira);
        QFETCH(bool, loteEntrada);
        QFETCH(int, reprocessamento);
        QFETCH(int, lote);
        QFETCH(QString, lots);
        QFETCH(QString, shelf);
        QFETCH(QString, postings);
        QFETCH(QString, cancelled);
        f.exec(QStringLiteral(
            "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, reprocessamento, cancelado)"
            "  VALUES (20, '00000042', 0, 0), (30, '00000007', 1, 1);"
            "INSERT INTO kavro_pcp.item_prateleira VALUES (1, 1, 1, 20);"
            "INSERT INTO kavro_pcp.conta_corrente_lote VALUES"
            "  (1, 30, kavro.sysdate() - interval '1 day'), (2, 30, kavro.sysdate()), (3, 30, "
            "kavro.sysdate())"));
        TEtiqueta e;
        e.atualizaPrateleira = prateleira;
        e.geraLoteEntrada = loteEntrada;
        e.reprocessamento = reprocessamento;
        e.idLoteEntradaGerado = Value::fromInt(lote);
        e.idLoteAnteriorRep = Value::fromInt(30);
        passos(e)->CancelarImpressao(QStringLiteral("04-Falha na impressão"));
        QCOMPARE(
            f.column(QStringLiteral("SELECT id_lote_entrada || ':' || reprocessamento || ':' || cancelado"
                                    " FROM kavro_pcp.lote_entrada ORDER BY 1")),
            lots);
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT id_item_prateleira || ':' || id_lote_entrada FROM kavro_pcp.item_prateleira"
                     " WHERE id_lote_entrada IS NOT NULL")),
                 shelf);
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT id_conta_corrente_lote FROM kavro_pcp.conta_corrente_lote ORDER BY 1")),
                 postings);
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT id_lote_entrada || ':' || motivo FROM kavro_pcp.lote_entrada_cancelado")),
                 cancelled);
    }

    // The statements a cancellation sends, as the server saw the session's last one.
    void cancellationStatements_data() {
        QTest::addColumn<bool>("loteEntrada");
        QTest::addColumn<QString>("last");
        QTest::newRow("no flag: nothing, not even the commit") << false << QStringLiteral("SELECT 'marca'");
        QTest::newRow("lot never inserted: the commit still runs") << true << QStringLiteral("COMMIT");
    }
    void cancellationStatements() {
        QFETCH(bool, loteEntrada);
        QFETCH(QString, last);
        const QString pid = f.hostScalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        f.hostExec(QStringLiteral("SELECT 'marca'"));
        TEtiqueta e;
        e.geraLoteEntrada = loteEntrada;
        e.idLoteEntradaGerado = Value::fromInt(999);
        passos(e)->CancelarImpressao(QStringLiteral("02-sem dados"));
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = %1").arg(pid)).toString(),
            last);
    }

    // A reprocessed box cancelled the day after its lot was replaced: the lot is restored and no
    // posting goes, since only postings of the server's day count.
    void reprocessedLotOfAnotherDay() {
        f.exec(QStringLiteral(
            "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, reprocessamento, cancelado) VALUES (30, 1, "
            "1);"
            "INSERT INTO kavro_pcp.conta_corrente_lote VALUES (1, 30, kavro.sysdate() - interval '1 day')"));
        TEtiqueta e;
        e.reprocessamento = 1;
        e.idLoteAnteriorRep = Value::fromInt(30);
        passos(e)->CancelarImpressao(QStringLiteral("04-Falha na impressão"));
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT reprocessamento || ':' || cancelado FROM kavro_pcp.lote_entrada")),
                 QStringLiteral("0:0"));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.conta_corrente_lote")),
                 QStringLiteral("1"));
    }

    // A deletion that fails leaves the package's flag at 0 and reaches the caller; nothing is committed.
    void failedDeletionResetsTheFlag() {
        f.exec(QStringLiteral(
            "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada) VALUES (20);"
            "CREATE TABLE kavro_pcp.uso_lote (id_lote_entrada numeric REFERENCES kavro_pcp.lote_entrada);"
            "INSERT INTO kavro_pcp.uso_lote VALUES (20)"));
        TEtiqueta e;
        e.geraLoteEntrada = true;
        e.idLoteEntradaGerado = Value::fromInt(20);
        QVERIFY_THROWS_EXCEPTION(Error, passos(e)->CancelarImpressao(QStringLiteral("05-falhou")));
        QCOMPARE(f.hostScalar(QStringLiteral("SELECT kavro_pcp.pkg_lote_entrada_v_cancelando_impressao()"))
                     .toInt(),
                 0);
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada_cancelado")),
                 QStringLiteral("0"));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada")),
                 QStringLiteral("1"));
    }

    // The list of a template's parameters finds names without regard to letter case.
    void parameterListFindsNamesInAnyCase() {
        TParametrosEtiquetaList lista;
        QCOMPARE(lista.Add(QStringLiteral("NUMERO_CAIXA"), Value::fromString(QStringLiteral("1")),
                           FieldType::String),
                 0);
        QCOMPARE(lista.Add(QStringLiteral("Peso"), Value::fromDouble(2), FieldType::Float), 1);
        QVERIFY(lista.GetParam(QStringLiteral("numero_caixa")) == lista.Get(0));
        QVERIFY(lista.GetParam(QStringLiteral("PESO")) == lista.Get(1));
        QVERIFY(lista.GetParam(QStringLiteral("DATA")) == nullptr);
        QVERIFY_THROWS_EXCEPTION(Error, lista.Get(2));
    }
};

QTEST_MAIN(TstLabelEngine)
#include "tst_label_engine.moc"
