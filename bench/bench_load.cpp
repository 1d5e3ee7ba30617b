// Many workstations at once: 20 processes, each with the library and its own connections as a host
// has them, each counting and closing a check of its own in the purchase detail ("Fechar") and then
// printing 200 labels from the label form to a loopback printer of its own, all against one server.
// Prints the labels per second of the whole run, the median and 99th percentile of a "Fechar" and of
// a label (from the click to its outcome in the queue), the server connections in use at the peak,
// and the integrity figures, which must all be 0: box numbers drawn twice, entry lots standing
// without a delivered label, deadlocks, lock timeouts.
//
//   bench_load "<libpq connection string>" [processes] [labels]
// The database must hold the demo plant (scripts/bench loads it).
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>

#include "bench_support.h"
#include "clerk.h"
#include "conferencia_fisica.h"
#include "loopback_printer.h"
#include "platform/ui/worker.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "supply_check/conferencia_fisica_redespacho_compras_detalhe.h"
#include "supply_check/conferencia_fisica_redespacho_imprime_etiqueta.h"
#include "ui_TF_ConferenciaFisicaRedespachoComprasDetalhe.h"
#include "ui_TF_ConferenciaFisicaRedespachoImprimeEtiqueta.h"

namespace {

QTextStream out(stdout);

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// ---- One workstation: a child process.

int workstation(const QString& conninfo, int number, int labels) {
    bench::LoopbackPrinter printer;
    bench::Pg pg(conninfo);
    QSqlDatabase host = bench::openHost(conninfo, QStringLiteral("bench_host"));
    bench::exec(host, QStringLiteral("set_nls"));
    bench::exec(host, QStringLiteral("set_company"), {1});
    DBSync(0, &host, 0);
    bench::Clerk clerk;
    auto* screen = new TF_ConferenciaFisicaRedespacho(nullptr);
    platform::Query* list = screen->Qr_Compras;

    // An open check of the list that may be closed and that no other workstation has taken (each
    // takes its own with a lock of its session): counted and closed in its form.
    const int row = bench::findCheck(list, {QStringLiteral("A")}, [&pg](const QByteArray& id) {
        return pg.run(QStringLiteral("close_allowed"), {id}) == QLatin1String("yes") &&
               pg.run(QStringLiteral("load_claim"), {id}) == QLatin1String("yes");
    });
    if (row < 0) bench::fail(QStringLiteral("workstation %1: no open check left to take in the purchase list").arg(number));
    list->setCurrentRow(row);
    const QByteArray check = list->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asString().toUtf8();
    pg.run(QStringLiteral("close_reset"), {check});
    pg.run(QStringLiteral("close_header"), {check});
    double fecharMs = 0;
    {
        QPointer form = new TF_ConferenciaFisicaRedespachoComprasDetalhe(screen);
        form->FormShow();
        bench::countItems(form->Q_ItemConferenciaFisica, [](int i) { return 1 + i % 7; });
        QElapsedTimer t;
        t.start();
        form->form()->B_Conferir->click();
        fecharMs = double(t.nsecsElapsed()) / 1e6;
        delete form.data();
        if (!pg.run(QStringLiteral("close_state"), {check}).startsWith(QLatin1String("F:")))
            bench::fail(QStringLiteral("check %1 was not closed: %2").arg(QString::fromUtf8(check), clerk.problems.join(QStringLiteral(" | "))));
    }
    // `labels` labels of a concluded check's first item, in one click.
    list->close();
    list->open();
    TF_ConferenciaFisicaRedespachoImprimeEtiqueta* form = bench::openLabelForm(screen, labels, printer.uri());
    TFilaEtiquetas* fila = form->fila();
    QElapsedTimer t;
    std::vector<double> labelMs;
    QObject::connect(fila, &TFilaEtiquetas::atualizada, fila, [&](int i) {
        if (fila->entradas().at(i).estado == TSituacaoEtiqueta::Estado::Impressa)
            labelMs.push_back(double(t.nsecsElapsed()) / 1e6);
    });
    t.start();
    form->form()->B_Imprimir->click();
    bench::waitFor(
        [&] {
            if (!clerk.problems.isEmpty()) bench::fail(QStringLiteral("labels: ") + clerk.problems.join(QStringLiteral(" | ")));
            return int(labelMs.size()) >= labels && platform::ui::Worker::aliveCount() == 0;
        },
        QStringLiteral("the labels"), 600000);
    const double allMs = double(t.nsecsElapsed()) / 1e6;
    printer.waitForJobs(labels, 10000);
    QStringList boxes;
    for (const TFilaEtiquetas::Entrada& e : fila->entradas()) boxes << e.numeroCaixa;
    // What the parent reads: one line each.
    out << "fechar " << fecharMs << "\n";
    out << "labels " << allMs << " " << printer.jobs() << "\n";
    QStringList latencies;
    for (double v : labelMs) latencies << QString::number(v, 'f', 3);
    out << "latencies " << latencies.join(QLatin1Char(',')) << "\n";
    out << "boxes " << boxes.join(QLatin1Char(',')) << "\n";
    out << "problems " << clerk.problems.size() << "\n";
    out.flush();
    delete form;
    delete screen;
    LibExit();
    host = QSqlDatabase();
    return 0;
}

// ---- The run: the children, the server's connections, the figures.

int run(const QString& program, const QString& conninfo, int processes, int labels) {
    bench::Pg pg(conninfo);
    const qint64 deadlocksBefore = pg.run(QStringLiteral("load_deadlocks")).toLongLong();
    const QString lotsBefore = pg.run(QStringLiteral("load_last_entry_lot"));
    std::vector<std::unique_ptr<QProcess>> children;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < processes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(program, {QStringLiteral("--workstation"), QString::number(i), conninfo, QString::number(labels)});
        children.push_back(std::move(p));
    }
    int peakConnections = 0;
    for (;;) {
        bool running = false;
        for (auto& p : children) running |= p->state() != QProcess::NotRunning && !p->waitForFinished(0);
        peakConnections = std::max(peakConnections, pg.run(QStringLiteral("load_connections")).toInt());
        if (!running) break;
        QThread::msleep(20);
    }
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    std::vector<double> fechar, latencies;
    double labelsMs = 0;
    int printed = 0, failedChildren = 0, childProblems = 0;
    std::map<QString, int> boxes;
    for (int i = 0; i < processes; ++i) {
        QProcess& p = *children[size_t(i)];
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() != 0) {
            ++failedChildren;
            out << "  workstation " << i << " failed: " << text.trimmed().right(400) << " "
                << QString::fromUtf8(p.readAllStandardError()).trimmed().right(400) << "\n";
            continue;
        }
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString key = line.section(QLatin1Char(' '), 0, 0);
            const QString value = line.section(QLatin1Char(' '), 1);
            if (key == QLatin1String("fechar")) fechar.push_back(value.toDouble());
            if (key == QLatin1String("labels")) {
                labelsMs = std::max(labelsMs, value.section(QLatin1Char(' '), 0, 0).toDouble());
                printed += value.section(QLatin1Char(' '), 1, 1).toInt();
            }
            if (key == QLatin1String("latencies"))
                for (const QString& v : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) latencies.push_back(v.toDouble());
            if (key == QLatin1String("boxes"))
                for (const QString& b : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) ++boxes[b];
            if (key == QLatin1String("problems")) childProblems += value.toInt();
        }
    }
    int duplicates = 0;
    for (const auto& [box, count] : boxes) duplicates += count - 1;
    const qint64 deadlocks = pg.run(QStringLiteral("load_deadlocks")).toLongLong() - deadlocksBefore;
    const int lotsWithoutLabel = pg.run(QStringLiteral("load_entry_lots_since"), {lotsBefore.toUtf8()}).toInt();
    out << "== 5. Many workstations: " << processes << " processes, each closing a check and printing " << labels
        << " labels to a printer of its own\n";
    out << "  labels printed: " << printed << " of " << processes * labels << " in "
        << QString::number(wallMs / 1000, 'f', 1) << " s: " << QString::number(printed / (wallMs / 1000), 'f', 0) << " labels/s overall\n";
    out << "  \"Fechar\": p50 " << bench::ms(percentile(fechar, 0.5)) << ", p99 " << bench::ms(percentile(fechar, 0.99))
        << "; a label (click to outcome): p50 " << bench::ms(percentile(latencies, 0.5)) << ", p99 "
        << bench::ms(percentile(latencies, 0.99)) << "\n";
    out << "  server connections in use at the peak: " << peakConnections << "\n";
    const bool sound = duplicates == 0 && lotsWithoutLabel == 0 && deadlocks == 0 && childProblems == 0 &&
                       failedChildren == 0;
    out << "  integrity: duplicate box numbers " << duplicates << ", entry lots without a delivered label "
        << lotsWithoutLabel << " (the form records none: any new one counts)" << ", deadlocks " << deadlocks << ", lock timeouts and other refusals " << childProblems
        << ", workstations that failed " << failedChildren << " (goal: all 0: " << (sound ? "met" : "NOT met") << ")\n";
    out.flush();
    return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        if (argc >= 5 && QByteArray(argv[1]) == "--workstation")
            return workstation(QString::fromLocal8Bit(argv[3]), atoi(argv[2]), atoi(argv[4]));
        if (argc < 2) {
            out << "usage: bench_load <connection string> [processes] [labels]\n";
            return 2;
        }
        const int processes = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
        const int labels = argc > 3 ? std::max(1, atoi(argv[3])) : 200;
        return run(QCoreApplication::applicationFilePath(), QString::fromLocal8Bit(argv[1]), processes, labels);
    } catch (const platform::Error& e) {
        out << "bench_load: " << e.technicalText() << "\n";
        return 1;
    } catch (const std::exception& e) {
        out << "bench_load: " << e.what() << "\n";
        return 1;
    }
}
