// Label throughput: N labels in one run through a template layout to a loopback printer
// (socket://127.0.0.1:PORT), and through an export layout to a named port mapped to it, against the
// floor measured in the same run: statements per label times the round trip of `select 1` on a
// libpq connection of the same kind, plus one send to the listener. The floor's parts are the
// lowest of five medians and the run of N labels the fastest of five. Also prints where the rest
// goes: statements per label and per run, the set-up of a run, the print lock's hand-over and the
// hand-overs to the user-interface thread.
//
//   bench_labels "<libpq connection string>" [labels]
// The database must hold the demo plant (scripts/bench loads it). pg_stat_statements, when the
// server loads it, gives the statement counts.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <thread>

#include "bench_support.h"
#include "conferencia_fisica.h"
#include "host_interface/library_settings.h"
#include "label_engine/etiqueta.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "loopback_printer.h"
#include "platform/db/dataset.h"
#include "platform/print/port_writer.h"
#include "platform/print/target.h"
#include "platform/ui/worker.h"

namespace {

constexpr double kTemplateLayout = 990001;
constexpr double kExportLayout = 990002;
const QString kPortName = QStringLiteral("BENCH_ETIQUETAS");

QTextStream out(stdout);
QStringList problems;  // messages the runs showed: a run that shows one did not print

// Closes any modal window a run opens (an error message) and keeps its text.
void watchForMessages() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QStringList texts;
            for (auto* label : modal->findChildren<QLabel*>()) texts << label->text();
            problems << texts.join(QLatin1Char(' ')).simplified();
            modal->close();
        }
    });
    timer->start(200);
}

// Waits, serving the user-interface thread, until every run has ended.
void waitForRuns() {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (platform::ui::Worker::aliveCount() == 0) loop.quit();
    });
    poll.start(1);
    loop.exec();
}

TEtiqueta request(double layout, const QString& port, int labels) {
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.portaImpressora = port;
    e.idLayoutImpressao = layout;
    e.codigoEmpresa = platform::Value::fromInt(1);
    e.qtdEtiquetas = labels;
    e.qtdPC = 1;
    e.codigoProduto = QStringLiteral("501");
    return e;
}

struct RunResult {
    double ms = 0;
    qint64 statements = -1;
    qint64 transactions = 0;
};

// `runs` runs of `labels` labels each, started one after the other (or all at once); the time from
// the first start to the end of the last.
RunResult runLabels(bench::Pg& pg, bench::LoopbackPrinter& printer, double layout, const QString& port,
                    int labels, int runs = 1, bool together = false) {
    printer.clear();
    const auto before = pg.counters();
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < runs; ++r) {
        CriarEtq(request(layout, port, labels), false);
        if (!together) waitForRuns();
    }
    waitForRuns();
    RunResult result;
    result.ms = double(t.nsecsElapsed()) / 1e6;
    const auto after = pg.counters();
    result.statements = bench::Pg::statementsBetween(before, after);
    result.transactions = bench::Pg::transactionsBetween(before, after);
    if (!printer.waitForJobs(labels * runs, 10000))
        bench::fail(QStringLiteral("the printer got %1 of %2 labels; messages: %3")
                        .arg(printer.jobs())
                        .arg(labels * runs)
                        .arg(problems.join(QStringLiteral(" | "))));
    return result;
}

// One label's bytes sent through a port as the engine sends them: open, write, close.
double sendMs(bench::LoopbackPrinter& printer, int n) {
    const QByteArray label = QByteArrayLiteral(
        "^XA^CI28^FO40,40^A0N,40,40^FDProduto 501^FS^FO40,100^BCN,80,Y,N,N^FD00000042^FS^XZ\r\n");
    const auto target = platform::print::resolvePort(printer.uri());
    printer.clear();
    const double send = bench::lowestMedianMs(n, [&] {
        platform::print::PortWriter w;
        w.open(target);
        w.write(label);
        w.close();
    });
    printer.waitForJobs(n, 10000);
    return send;
}

// The print lock handed from a run that leaves it to one waiting for it: the median, in ms.
double lockHandOverMs(int n) {
    std::vector<qint64> times;
    for (int i = 0; i < n; ++i) {
        std::atomic<qint64> left{0};
        SecaoCriticaImpressao.Enter();
        QElapsedTimer clock;
        clock.start();
        std::thread holder([&] {
            QThread::usleep(200);
            left = clock.nsecsElapsed();
            SecaoCriticaImpressao.Leave();
        });
        while (!SecaoCriticaImpressao.TryEnter(100)) {
        }
        const qint64 entered = clock.nsecsElapsed();
        holder.join();
        SecaoCriticaImpressao.Leave();
        times.push_back(entered - left);
    }
    std::nth_element(times.begin(), times.begin() + n / 2, times.end());
    return double(times[n / 2]) / 1e6;
}

// A step handed from a worker to the user-interface thread and back: the median, in ms.
double uiHandOverMs(int n) {
    std::vector<qint64> times;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < n; ++i) {
            QElapsedTimer t;
            t.start();
            platform::ui::runOnUiThread([] {});
            times.push_back(t.nsecsElapsed());
        }
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(1);
    loop.exec();
    worker.join();
    std::nth_element(times.begin(), times.begin() + n / 2, times.end());
    return double(times[n / 2]) / 1e6;
}

// `select 1` through the data layer on the library's connection (a Query made, opened and freed,
// as the steps of a run do), in ms.
double dataLayerSelectOneMs(int n) {
    const QStringList text = bench::sql(QStringLiteral("select_1")).split(QLatin1Char('\n'));
    return bench::lowestMedianMs(n, [&] {
        platform::Query q(QStringLiteral("Data_Base"));
        q.setSql(text);
        q.open();
    });
}

QString perLabel(qint64 statements, int labels) {
    return statements < 0 ? QStringLiteral("?") : QString::number(double(statements) / labels, 'f', 2);
}

void section(bench::Pg& pg, bench::LoopbackPrinter& printer, const QString& title, double layout,
             const QString& port, int labels, double selectOne, double send) {
    constexpr int kSmallRuns = 20;
    out << "\n" << title << "\n";
    runLabels(pg, printer, layout, port, 1);  // the first run opens the pooled connection
    const RunResult one = runLabels(pg, printer, layout, port, 1, kSmallRuns);
    // The floor's round trip and send are the lowest of five medians, so the runs of `labels` labels
    // are taken the same way: the fastest of a few, which leaves out what other processes of a shared
    // machine took from one of them.
    constexpr int kLongRuns = 5;
    RunResult many = runLabels(pg, printer, layout, port, labels);
    for (int r = 1; r < kLongRuns; ++r) {
        const RunResult again = runLabels(pg, printer, layout, port, labels);
        if (again.ms < many.ms) many = again;
    }
    const double perLabelMs = many.ms / labels;
    const double oneRunMs = one.ms / kSmallRuns;
    // Statements of one more label, and those of a run whatever its size.
    const qint64 perRunStatements = one.statements < 0 ? -1 : one.statements / kSmallRuns;
    const double labelStatements =
        many.statements < 0 ? -1 : double(many.statements - perRunStatements) / (labels - 1);
    const double floorMs = labelStatements * selectOne + send;
    out << "  " << labels << " labels in one run (fastest of " << kLongRuns
        << "): " << QString::number(many.ms / 1000, 'f', 2) << " s, "
        << QString::number(labels / (many.ms / 1000), 'f', 0)
        << " labels/s (goal >= 300: " << (labels / (many.ms / 1000) >= 300 ? "met" : "NOT met") << ")\n";
    out << "  statements: " << QString::number(labelStatements, 'f', 2) << " per label, "
        << perLabel(perRunStatements, 1) << " in a run of one label; write transactions per label: "
        << QString::number(double(many.transactions) / labels, 'f', 2) << "\n";
    if (labelStatements < 0) {
        // Without the server's count of statements there is no floor to set the run against.
        out << "  floor per label: unknown (the server does not load pg_stat_statements); per label: "
            << bench::ms(perLabelMs) << "\n";
    } else {
        out << "  floor per label: " << QString::number(labelStatements, 'f', 2) << " x "
            << bench::ms(selectOne, 3) << " + send " << bench::ms(send, 3) << " = " << bench::ms(floorMs, 3)
            << "\n";
        bench::figure(out, QStringLiteral("per label"), perLabelMs, QStringLiteral("floor"), floorMs, 2.0);
    }
    out << "  a run of one label: " << bench::ms(oneRunMs)
        << " (set-up of a run, beyond its label: " << bench::ms(oneRunMs - perLabelMs) << ")\n";
    const RunResult queued = runLabels(pg, printer, layout, port, 1, kSmallRuns, true);
    out << "  " << kSmallRuns << " runs of one label started together: " << bench::ms(queued.ms / kSmallRuns)
        << " per run (one after the other: " << bench::ms(oneRunMs) << ")\n";
    out.flush();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_labels <connection string> [labels]\n";
        return 2;
    }
    const int labels = argc > 2 ? std::max(2, atoi(argv[2])) : 1000;
    const QString conninfo = QString::fromLocal8Bit(argv[1]);
    try {
        bench::LoopbackPrinter printer;
        qputenv((QStringLiteral("KAVRO_PORTS_") + kPortName).toUtf8(), printer.uri().toUtf8());
        bench::Pg pg(conninfo);
        pg.run(QStringLiteral("labels_setup"));
        QSqlDatabase host = bench::openHost(conninfo, QStringLiteral("bench_host"));
        bench::exec(host, QStringLiteral("set_nls"));
        bench::exec(host, QStringLiteral("set_company"), {1});
        DBSync(0, &host, 0);
        watchForMessages();

        const double selectOne = pg.selectOneMs();
        const double send = sendMs(printer, 500);
        out << "== 1. Label throughput\n";
        out << "  select 1 round trip (libpq, Unix socket): " << bench::ms(selectOne, 3) << "\n";
        out << "  select 1 through the data layer (Query made, opened, freed): "
            << bench::ms(dataLayerSelectOneMs(2000), 3) << "\n";
        out << "  one send to the printer (connect, write, close): " << bench::ms(send, 3) << "\n";
        out << "  print lock hand-over: " << bench::ms(lockHandOverMs(200), 3)
            << "; step handed to the user-interface thread and back: " << bench::ms(uiHandOverMs(2000), 3)
            << " (one per label for a request that gives the screen's controls; none in these runs)\n";
        section(pg, printer, QStringLiteral("template layout to ") + printer.uri(), kTemplateLayout,
                printer.uri(), labels, selectOne, send);
        section(pg, printer, QStringLiteral("export layout to port ") + kPortName, kExportLayout, kPortName,
                labels, selectOne, send);
        LibExit();
        host = QSqlDatabase();
    } catch (const platform::Error& e) {
        out << "bench_labels: " << e.technicalText() << "\n";
        return 1;
    } catch (const std::exception& e) {
        out << "bench_labels: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
