#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "engine_fixture.h"
#include "forms_framework/mensagem_padrao.h"

// Long runs of labels on a bad line and with a database session that dies: a thousand labels with
// every production step to a printer that refuses some connections and hangs up in the middle of
// others, and a run whose database session the server ends. No stock record may stand for a box
// whose label did not reach the printer whole, the operator is told, and the print lock is free
// for the next run.

using namespace platform;
using namespace engine;

namespace {

// The operator at the scale: reads every standard message ("font|text") and closes it with OK.
class Operador : public QObject {
public:
    Operador() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* msg = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget());
            if (!msg || msg == ultima_) return;
            ultima_ = msg;
            const QLabel* texto = msg->findChild<QLabel*>(QStringLiteral("lblMsg"));
            mensagens << QString::number(texto->font().pointSize()) + QLatin1Char('|') +
                             QString(texto->text()).replace(QLatin1Char('\n'), QLatin1Char('\r'));
            msg->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        timer_.start(10);
    }
    QStringList mensagens;

private:
    QTimer timer_;
    QPointer<TF_MensagemPadrao> ultima_;
};

TListaLoteAbate* lotesAbate(const QList<QPair<int, int>>& lotes) {
    auto* lista = new TListaLoteAbate;
    for (const auto& [lote, pecas] : lotes)
        lista->append({QString::number(lote), new TLoteAbate{Value::fromInt(lote), Value::fromInt(pecas)}});
    return lista;
}

// The box number of the n-th label of a test (from 1): the sequence starts after 41.
QString caixa(int n) {
    return QStringLiteral("%1").arg(41 + n, 8, 10, QLatin1Char('0'));
}

// A label larger than the printer takes into its buffers before it reads: a printer that hangs up
// on it leaves bytes unacknowledged.
const QByteArray kEnchimento(32 * 1024, 'Z');

// What the printer receives for a label.
QByteArray bytesDaEtiqueta(int n) {
    return "CX:" + caixa(n).toLatin1() + kEnchimento + "\r\n";
}

// A map "first column" -> "second column" of a statement's rows.
QMap<QString, QString> mapa(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("cf_fixture")));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    QMap<QString, QString> out;
    while (q.next())
        out.insert(q.value(0).isNull() ? QStringLiteral("-") : q.value(0).toString(), q.value(1).toString());
    return out;
}

const QString kFalhaImpressao = QStringLiteral("04-Falha na impressão");

// Every run has ended, the events of this thread handled meanwhile. Sleeps until an event comes (a
// run's step handed over, a run's end) instead of polling: the runs of a thousand labels get the
// processor.
bool runsTerminadas(int ms = 60000) {
    QDeadlineTimer prazo(ms);
    QTimer despertador;  // wakes the wait at least every 10 ms
    despertador.start(10);
    while (platform::ui::Worker::aliveCount() > 0 && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return runsEnded(1000);
}

}  // namespace

class TstFaultRun : public QObject {
    Q_OBJECT

    EngineFixture f;
    std::unique_ptr<PrinterListener> printer;

    // A deboning line with its order item and lot, the product, and a product shelf with a position
    // for every box of the test.
    void planta() {
        f.exec(
            QStringLiteral(
                "INSERT INTO kavro_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa,"
                "  codigo_fabrica, tipo_processo) VALUES (5, 'Desossa 1', 1, '7', 'D');"
                "INSERT INTO kavro_mat.almoxarifado VALUES (1, 'Câmara fria 1', 1);"
                "UPDATE kavro_mat.material SET codigo_almoxarifado = 1;"
                "INSERT INTO kavro_pcp.familia VALUES (1, 'Bovinos');"
                "INSERT INTO kavro_pcp.grupo VALUES (10, 'Cortes do traseiro', 1);"
                "INSERT INTO kavro_ven.produto (sequencial_produto, codigo_produto, descricao,"
                "  codigo_unidade_medida, codigo_material, codigo_almoxarifado, id_grupo, tipo_peca) VALUES"
                "  (100, '501', 'Picanha resfriada', 'KG', 501, 1, 10, 'PC');"
                "INSERT INTO kavro_ven.produto_pcp VALUES (100, 1, 'Picanha resfriada');"
                "INSERT INTO kavro_pcp.tabela_pcp VALUES (1, 1, 5, %1);"
                "INSERT INTO kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                "  sequencial_produto, situacao, quantidade_produzir, tolerancia, quantidade_produzida)"
                "  VALUES (11, 1, 100, 'A', 100000, 0, 0);"
                "INSERT INTO kavro_pcp.parametro_lote VALUES (1, 7, 'Lote 7', 1);"
                "INSERT INTO kavro_pcp.prateleira VALUES (1, 1, 100, 'A');"
                "INSERT INTO kavro_pcp.item_prateleira SELECT n, 1, n, NULL FROM generate_series(1, 1100) n;"
                "SELECT setval('kavro_pcp.sq_numero_caixa', 41);"
                "SELECT setval('kavro_pcp.sq_lote_entrada', 499);")
                .arg(f.day()));
        f.templateLayout(10, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO FROM kavro.dual"),
                         QStringLiteral("CX:<<NUMERO>>") + QString::fromLatin1(kEnchimento));
    }

    // A valid label of the order with every production step: entry lot, shelf, printed to the
    // loopback printer.
    TEtiqueta etiqueta(int quantidade) {
        TEtiqueta e = pedido(10, printer->deviceUri(), quantidade);
        e.validaTesteira = true;
        e.idTabelaPcp = Value::fromInt(1);
        e.idItemTabelaPcp = Value::fromInt(11);
        e.numeroLote = 7;
        e.sequencialProduto = 100;
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.qtdPC = 10;
        e.pesoLiquido = 12.345;
        e.idLinhaProducao = 5;
        e.idIdioma = Value::fromInt(1);
        e.dataProducao = toTDateTime(QDateTime(f.today, QTime(0, 0)));
        e.dataValidade = toTDateTime(QDateTime(f.today.addDays(30), QTime(0, 0)));
        e.geraLoteEntrada = true;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        return e;
    }

    // The message of a label the printer did not take.
    QString mensagemFalha() const {
        return QStringLiteral("20|Problemas ao abrir conexão com a porta ") + printer->deviceUri() +
               QStringLiteral(" da impressora !");
    }

    // Whether the print lock is free (taken and given back at once).
    static bool travaLivre() {
        if (!SecaoCriticaImpressao.TryEnter(0)) return false;
        SecaoCriticaImpressao.Leave();
        return true;
    }

private slots:
    void initTestCase() {
        qputenv("KAVRO_ERROR_SOUND", QByteArray("/nonexistent/Erro.wav"));
        FormatSettings::setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void cleanupTestCase() { FormatSettings::useSystemNumberLocale(); }
    void init() {
        f.start();
        printer = std::make_unique<PrinterListener>();
        planta();
    }
    void cleanup() {
        QVERIFY(runsEnded(60000));
        printer.reset();
        f.stop();
    }

    // A thousand labels, in runs of seven as a screen starts them one after another, each run with
    // its own slaughter lots for its first label. The printer refuses every tenth connection and,
    // of the others, hangs up on every twentieth after four bytes (a status query is never cut);
    // of the rest, it resets every seventh once it has read the whole label, as some printers end
    // a job (the label printed). Every box whose bytes did not reach the printer whole has no entry
    // lot, no slaughter link and no shelf position, and its cancellation holds the reason; every
    // printed box has exactly one entry lot, its shelf position and, for a run's first label, its
    // run's links.
    void thousandLabelsOnABadLine() {
        REQUIRE_BENCH(*printer);
        constexpr int kEtiquetas = 1000;
        constexpr int kPorRun = 7;
        printer->setFaultPlan({10, 20, 4, 7});
        Operador operador;
        QElapsedTimer relogio;
        relogio.start();
        QMap<QString, QString> linksEsperados;  // box -> "slaughter lot:pieces,..."
        for (int primeira = 1; primeira <= kEtiquetas; primeira += kPorRun) {
            const int run = (primeira - 1) / kPorRun;
            TEtiqueta e = etiqueta(std::min(kPorRun, kEtiquetas - primeira + 1));
            e.atualizaLoteAbate = 1;
            e.listaLoteAbate = lotesAbate({{1000 + run, 3}, {5000 + run, 2}});
            linksEsperados.insert(caixa(primeira),
                                  QStringLiteral("%1:3,%2:2").arg(1000 + run).arg(5000 + run));
            CriarEtq(e, false);
            QVERIFY2(runsTerminadas(), qPrintable(QStringLiteral("run %1 did not end").arg(run)));
        }
        const qint64 ms = relogio.elapsed();
        qInfo("%d labels in %lld ms", kEtiquetas, ms);

        // The printer's side: one connection per label, in the labels' order. The printer records
        // the last label once it has seen the run hang up, a moment after the run may have ended.
        waitUntil([this] { return printer->deliveries().size() >= kEtiquetas; }, 5000);
        const QList<PrinterListener::Delivery> recebidas = printer->deliveries();
        QCOMPARE(recebidas.size(), kEtiquetas);
        int recusadas = 0;
        int cortadas = 0;
        QStringList problemas;
        auto problema = [&problemas](const QString& texto) {
            if (problemas.size() < 20) problemas << texto;
        };
        for (int n = 1; n <= kEtiquetas; ++n) {
            const PrinterListener::Delivery& d = recebidas[n - 1];
            if (d.whole) {
                if (d.bytes != bytesDaEtiqueta(n))
                    problema(
                        QStringLiteral("label %1 received as %2").arg(n).arg(QString::fromLatin1(d.bytes)));
            } else if (d.bytes.isEmpty()) {
                ++recusadas;
            } else {
                ++cortadas;
                if (!bytesDaEtiqueta(n).startsWith(d.bytes) || d.bytes.size() >= bytesDaEtiqueta(n).size())
                    problema(QStringLiteral("label %1 cut as %2").arg(n).arg(QString::fromLatin1(d.bytes)));
            }
        }
        // The printer counts every connection, the status query that each run makes before its
        // first label included (a refused query leaves the status unknown and the run prints).
        int conexoes = 0, aceitas = 0, esperadasRecusadas = 0, esperadasCortadas = 0;
        for (int primeira = 1; primeira <= kEtiquetas; primeira += kPorRun) {
            const int n = std::min(kPorRun, kEtiquetas - primeira + 1);
            for (int i = 0; i <= n; ++i) {  // 0: the status query
                if (++conexoes % 10 == 0) {
                    if (i > 0) ++esperadasRecusadas;
                } else if (++aceitas % 20 == 0 && i > 0) {
                    ++esperadasCortadas;
                }
            }
        }
        QCOMPARE(printer->statusQueryCount(), (kEtiquetas + kPorRun - 1) / kPorRun);
        QCOMPARE(recusadas, esperadasRecusadas);
        QCOMPARE(cortadas, esperadasCortadas);
        const int falhas = recusadas + cortadas;

        // The database's side, box by box.
        const auto lotes = mapa(QStringLiteral(
            "SELECT numero_caixa, count(*) || ':' || min(id_lote_entrada) FROM kavro_pcp.lote_entrada"
            " WHERE id_lote_entrada >= 500 GROUP BY numero_caixa"));
        const auto cancelamentos =
            mapa(QStringLiteral("SELECT numero_caixa, count(*) || ':' || string_agg(motivo, '|') FROM "
                                "kavro_pcp.lote_entrada_cancelado"
                                " GROUP BY numero_caixa"));
        // links and shelf positions by the box of their lot ("-": a lot that no longer exists)
        const auto links = mapa(QStringLiteral(
            "SELECT e.numero_caixa, string_agg(a.id_lote_abate || ':' || a.quantidade_peca, ','"
            " ORDER BY a.quantidade_peca DESC) FROM kavro_pcp.lote_entrada_lote_abate a"
            " LEFT JOIN kavro_pcp.lote_entrada e USING (id_lote_entrada) GROUP BY e.numero_caixa"));
        const auto posicoes =
            mapa(QStringLiteral("SELECT e.numero_caixa, count(*) FROM kavro_pcp.item_prateleira i"
                                " LEFT JOIN kavro_pcp.lote_entrada e USING (id_lote_entrada)"
                                " WHERE i.id_lote_entrada IS NOT NULL GROUP BY e.numero_caixa"));
        for (int n = 1; n <= kEtiquetas; ++n) {
            const QString cx = caixa(n);
            if (recebidas[n - 1].whole) {
                if (!lotes.value(cx).startsWith(QLatin1String("1:")))
                    problema(cx + QStringLiteral(" printed, lots: ") + lotes.value(cx));
                if (cancelamentos.contains(cx)) problema(cx + QStringLiteral(" printed and cancelled"));
                if (posicoes.value(cx) != QLatin1String("1"))
                    problema(cx + QStringLiteral(" printed, shelf positions: ") + posicoes.value(cx));
                if (links.value(cx) != linksEsperados.value(cx))
                    problema(cx + QStringLiteral(" printed, links: ") + links.value(cx));
            } else {
                if (lotes.contains(cx))
                    problema(cx + QStringLiteral(" not printed, lots: ") + lotes.value(cx));
                if (cancelamentos.value(cx) != QStringLiteral("1:") + kFalhaImpressao)
                    problema(cx + QStringLiteral(" not printed, cancellations: ") + cancelamentos.value(cx));
            }
        }
        // what a cancelled box left behind would belong to a lot that no longer exists
        if (links.contains(QStringLiteral("-")))
            problema(QStringLiteral("links of lots that do not exist: ") + links.value(QStringLiteral("-")));
        if (posicoes.contains(QStringLiteral("-")))
            problema(QStringLiteral("shelf positions of lots that do not exist"));
        QVERIFY2(problemas.isEmpty(), qPrintable(problemas.join(QLatin1Char('\n'))));
        QCOMPARE(lotes.size(), kEtiquetas - falhas);
        QCOMPARE(cancelamentos.size(), falhas);

        // the operator was told of every label that did not print, and of nothing else
        QCOMPARE(operador.mensagens.size(), falhas);
        QCOMPARE(operador.mensagens.filter(mensagemFalha()).size(), falhas);
        QVERIFY(travaLivre());
    }

    // The server ends the session of a run in the middle of it, between two labels or while a
    // label waits for its shelf (its entry lot already recorded): the run stops with a message to
    // the operator saying where, the print lock is free again, every box printed before keeps its
    // entry lot, the box in progress keeps none (its cancellation holds the reason), and the next
    // run prints.
    void sessionEndedInTheMiddleOfARun_data() {
        QTest::addColumn<bool>("naPrateleira");
        QTest::newRow("between labels") << false;
        QTest::newRow("in the shelf step") << true;
    }
    void sessionEndedInTheMiddleOfARun() {
        QFETCH(bool, naPrateleira);
        REQUIRE_BENCH(*printer);
        constexpr int kEtiquetas = 400;
        const int sessaoHost = f.hostScalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        QSqlDatabase outra = f.tdb->open(QStringLiteral("outra_estacao"));
        Operador operador;
        // A gauge on the screen: after each label the run hands its step to this thread, so that
        // without events here it waits between two labels.
        QProgressBar barra;
        TEtiqueta pedidoComBarra = etiqueta(kEtiquetas);
        pedidoComBarra.BarraProgressao = &barra;
        CriarEtq(pedidoComBarra, false);
        QVERIFY(waitUntil([this] { return printer->jobs().size() >= 20; }, 60000));
        QVERIFY(!travaLivre());  // the run holds the lock while it prints

        // the run's session: the one of the database that is neither the fixture's nor the host's
        // (nor the other workstation's), waiting for the shelf that workstation holds
        QString condicao;
        if (naPrateleira) {
            QVERIFY(outra.transaction());
            QSqlQuery trava(outra);
            QVERIFY2(trava.exec(QStringLiteral("SELECT 1 FROM kavro_pcp.prateleira WHERE id_prateleira = 1"
                                               " FOR UPDATE")),
                     qPrintable(trava.lastError().text()));
            condicao = QStringLiteral(" AND wait_event_type = 'Lock'");
        }
        QSqlQuery pidOutra(outra);
        QVERIFY(pidOutra.exec(QStringLiteral("SELECT pg_backend_pid()")) && pidOutra.next());
        const QString buscaSessao =
            QStringLiteral(
                "SELECT string_agg(pid::text, ',') FROM pg_stat_activity WHERE datname ="
                " current_database() AND backend_type = 'client backend' AND pid NOT IN"
                " (pg_backend_pid(), %1, %2)")
                .arg(sessaoHost)
                .arg(pidOutra.value(0).toInt()) +
            condicao;
        QString sessoes;
        if (naPrateleira) {
            QVERIFY(waitUntil([&] { return !(sessoes = f.column(buscaSessao)).isEmpty(); }, 20000));
        } else {
            // Without events the run stops at its next step on this thread, after the label it
            // prints: its session is then idle, the label's last statement done.
            QDeadlineTimer prazo(20000);
            while ((sessoes =
                        f.column(buscaSessao + QStringLiteral(" AND state = 'idle' AND query LIKE"
                                                              " '%pkg_layout_exp_setar_data_utilizacao%'")))
                       .isEmpty() &&
                   !prazo.hasExpired())
                QThread::msleep(5);
            QVERIFY(!sessoes.isEmpty());
        }
        QVERIFY2(!sessoes.contains(QLatin1Char(',')), qPrintable(sessoes));
        QCOMPARE(f.column(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(sessoes)),
                 QStringLiteral("true"));
        if (naPrateleira) QVERIFY(outra.commit());

        QVERIFY(runsEnded(60000));
        // the printer records a label once it has seen the run hang up: wait for the last one
        QVERIFY(waitUntil(
            [this] {
                return printer->jobs().size() + printer->statusQueryCount() >= printer->connectionCount();
            },
            5000));
        const int impressas = printer->jobs().size();
        QVERIFY2(impressas >= 20 && impressas < kEtiquetas, qPrintable(QString::number(impressas)));
        // Between labels the run meets the lost connection at the next label's first step: the
        // operator gets that message and no other.
        if (!naPrateleira) QCOMPARE(operador.mensagens.size(), 1);
        QVERIFY2(
            !operador.mensagens.isEmpty() &&
                operador.mensagens.constLast().startsWith(
                    QStringLiteral("12|Conexão com o banco de dados perdida! A impressão das etiquetas foi"
                                   " interrompida na etiqueta %1 de 400.\r")
                        .arg(impressas + 1)),
            qPrintable(operador.mensagens.join(QStringLiteral(" // "))));
        QVERIFY(travaLivre());

        // every box printed before has its one entry lot and shelf position; the box in progress
        // when the connection went has none: its records were undone on a new connection
        const auto lotes = mapa(QStringLiteral(
            "SELECT numero_caixa, count(*) FROM kavro_pcp.lote_entrada WHERE id_lote_entrada >= 500"
            " GROUP BY numero_caixa"));
        for (int n = 1; n <= impressas; ++n) {
            QCOMPARE(printer->jobs().value(n - 1), bytesDaEtiqueta(n));
            QCOMPARE(lotes.value(caixa(n)), QStringLiteral("1"));
        }
        QCOMPARE(lotes.size(), impressas);
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT count(*) FROM kavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL")),
                 QString::number(impressas));
        QCOMPARE(f.column(QStringLiteral("SELECT numero_caixa || ':' || left(motivo, 3) FROM"
                                         " kavro_pcp.lote_entrada_cancelado")),
                 naPrateleira ? caixa(impressas + 1) + QStringLiteral(":01-") : QString());

        // the next run gets a session of its own and prints
        printer->clear();
        operador.mensagens.clear();
        const QString proxima =
            f.column(QStringLiteral("SELECT last_value + 1 FROM kavro_pcp.sq_numero_caixa"));
        CriarEtq(etiqueta(3), false);
        QVERIFY(runsEnded(60000));
        QVERIFY2(operador.mensagens.isEmpty(), qPrintable(operador.mensagens.join(QStringLiteral(" // "))));
        QVERIFY(printer->waitForJobs(3, 5000));
        QCOMPARE(printer->jobs().size(), 3);
        QCOMPARE(printer->jobs().value(0), bytesDaEtiqueta(proxima.toInt() - 41));
        QCOMPARE(
            f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada WHERE numero_caixa >= %1")
                         .arg(supply::sqlText(caixa(proxima.toInt() - 41)))),
            QStringLiteral("3"));
        QVERIFY(travaLivre());
    }
};

QTEST_MAIN(TstFaultRun)
#include "tst_fault_run.moc"
