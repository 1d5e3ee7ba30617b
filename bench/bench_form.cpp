// Labels as the clerk prints them: the label form of the check screen, a concluded check of the demo
// plant, its first item's "Quantidade" set to N and ticked, the port of a loopback printer that
// answers its host status as a ready printer does, and "Imprimir" (its questions answered at once).
// Timed from the click to the last label's outcome in the form's print queue: one run per label,
// through the engine's queue of work, as the form prints. For N = 1, 100 and 5,000, through the
// template layout of company 1 and the export layout of company 2.
//
// Against an independent floor measured in the same run: a raw libpq client that, for one label,
// runs the statements the label needs (the next box number, the layout's data statement, the record
// of the layout's use; each prepared once), and one connect-send-close of the label's bytes to the
// same printer.
//
// During the click of 5,000 labels: the longest stall of the form's event loop (the lateness of a
// 5 ms timer), the process's resident memory at its peak above the screen's own, and the most threads.
//
//   bench_form "<libpq connection string>"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_support.h"
#include "clerk.h"
#include "conferencia_fisica.h"
#include "loopback_printer.h"
#include "platform/ui/worker.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "supply_check/conferencia_fisica_redespacho_imprime_etiqueta.h"
#include "ui_TF_ConferenciaFisicaRedespachoImprimeEtiqueta.h"

namespace {

QTextStream out(stdout);
bench::Clerk* clerk = nullptr;

// Resident memory and threads of this process, from /proc/self/status.
struct ProcessFigures {
    qint64 rssKb = 0;
    int threads = 0;
};
ProcessFigures processFigures() {
    ProcessFigures p;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return p;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) p.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("Threads:")) p.threads = line.mid(8).trimmed().toInt();
    }
    return p;
}

// The event loop's lateness and the process's figures, sampled by a 5 ms timer.
class Probe {
public:
    Probe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            stallMs = std::max(stallMs, double(now - last_) / 1e6 - 5.0);
            last_ = now;
            const ProcessFigures p = processFigures();
            peakRssKb = std::max(peakRssKb, p.rssKb);
            threads = std::max(threads, p.threads);
        });
    }
    void start() {
        baseRssKb = processFigures().rssKb;
        peakRssKb = baseRssKb;
        clock_.start();
        last_ = 0;
        timer_.start(5);
    }
    void stop() { timer_.stop(); }
    double stallMs = 0;
    qint64 baseRssKb = 0, peakRssKb = 0;
    int threads = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

// The raw client of the floor: one label's statements, prepared, and one send.
class Floor {
public:
    Floor(const QString& conninfo, const bench::LoopbackPrinter& printer, double layout)
        : conn_(PQconnectdb(conninfo.toUtf8().constData())), layout_(QByteArray::number(layout, 'f', 0)) {
        if (PQstatus(conn_) != CONNECTION_OK) bench::fail(QStringLiteral("floor: cannot connect"));
        prepare("caixa", bench::sql(QStringLiteral("floor_box_number")));
        prepare("dados", bench::sql(QStringLiteral("floor_layout_data")));
        prepare("uso", bench::sql(QStringLiteral("floor_layout_use")));
        const QString uri = printer.uri();
        port_ = quint16(uri.section(QLatin1Char(':'), -1).toUInt());
    }
    ~Floor() { PQfinish(conn_); }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // One label: its statements, then its bytes sent (connect, write, close).
    void label(const QByteArray& bytes) {
        exec("caixa", {});
        exec("dados", {"501", "1"});
        exec("uso", {layout_});
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            bench::fail(QStringLiteral("floor: the printer did not take the label"));
        ::close(fd);
    }

private:
    void prepare(const char* name, const QString& text) {
        PGresult* r = PQprepare(conn_, name, text.toUtf8().constData(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            bench::fail(QStringLiteral("floor: ") + QString::fromUtf8(PQresultErrorMessage(r)));
        PQclear(r);
    }
    void exec(const char* name, const std::vector<QByteArray>& values) {
        std::vector<const char*> v;
        for (const QByteArray& b : values) v.push_back(b.constData());
        PGresult* r = PQexecPrepared(conn_, name, int(v.size()), v.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            bench::fail(QStringLiteral("floor: ") + QString::fromUtf8(PQresultErrorMessage(r)));
        PQclear(r);
    }
    PGconn* conn_;
    QByteArray layout_;
    quint16 port_ = 0;
};

struct Click {
    double ms = 0;
    double handlerMs = 0;  // the click's own handler, questions answered included
    Probe probe;
};

// One click of `labels` labels of the form's first item to the printer: from the click to the
// last label's outcome in the queue.
void click(TF_ConferenciaFisicaRedespacho* screen, bench::LoopbackPrinter& printer, int labels, Click& c) {
    TF_ConferenciaFisicaRedespachoImprimeEtiqueta* form = bench::openLabelForm(screen, labels, printer.uri());
    printer.clear();
    clerk->problems.clear();
    // the queue shows every label's outcome (each outcome reaches the screen as an event)
    TFilaEtiquetas* fila = form->fila();
    int printed = 0;
    const QMetaObject::Connection counting = QObject::connect(fila, &TFilaEtiquetas::atualizada, fila, [&](int i) {
        printed += fila->entradas().at(i).estado == TSituacaoEtiqueta::Estado::Impressa;
    });
    c.probe.start();
    QElapsedTimer t;
    t.start();
    form->form()->B_Imprimir->click();
    c.handlerMs = double(t.nsecsElapsed()) / 1e6;
    bench::waitFor(
        [&] {
            if (!clerk->problems.isEmpty())
                bench::fail(QStringLiteral("the labels did not print: ") + clerk->problems.join(QStringLiteral(" | ")));
            return printed >= labels;
        },
        QStringLiteral("the labels' outcomes in the queue"), 600000, 50);
    c.ms = double(t.nsecsElapsed()) / 1e6;
    c.probe.stop();
    bench::waitFor([&] { return printer.jobs() >= labels && platform::ui::Worker::aliveCount() == 0; },
                   QStringLiteral("the runs' end"));
    QObject::disconnect(counting);
    delete form;
}

QString rate(int labels, double ms) {
    return QString::number(labels / (ms / 1000), 'f', 0) + QStringLiteral(" labels/s");
}

// `goals`: the goals of a click of 100 labels (its rate and its ratio to the floor) are set for this
// layout; the other figures are shown against the floor without one.
//
// Each click is paired with a run of the floor just before it (at least 100 labels, the same bytes
// for each), so that both sides of a ratio meet the machine in the same state; the figure is the
// pair of the median ratio, the rate that of the fastest click.
void layoutSection(const QString& title, int company, double layout, bool goals, const QString& conninfo,
                   QSqlDatabase& host, bench::LoopbackPrinter& printer) {
    out << "\n" << title << "\n";
    out << "  floor per label (libpq, prepared: next box number, the layout's data statement, the record of\n"
           "  the layout's use; one connect-send-close to the printer), run just before each click\n";
    bench::exec(host, QStringLiteral("set_company"), {company});
    const QByteArray bytes = QByteArray(420, 'x') + "\r\n";
    Floor floor(conninfo, printer, layout);
    const auto floorPerLabel = [&](int labels) {
        const int n = std::clamp(labels, 100, 1000);
        printer.clear();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) floor.label(bytes);
        const double ms = double(t.nsecsElapsed()) / 1e6 / n;
        printer.waitForJobs(n, 10000);
        return ms;
    };
    floorPerLabel(100);  // the floor's connection and statements warm, as the form's pool is below
    auto* screen = new TF_ConferenciaFisicaRedespacho(nullptr);
    {
        Click warm;
        click(screen, printer, 1, warm);  // the first click opens the pooled connections
    }
    // CF_BENCH_FORM_LABELS: the click sizes to measure (default "1,100,5000").
    QList<int> sizes;
    for (const QString& n : qEnvironmentVariable("CF_BENCH_FORM_LABELS", QStringLiteral("1,100,5000")).split(QLatin1Char(',')))
        sizes << n.toInt();
    for (const int labels : sizes) {
        const int repeat = labels == 5000 ? 1 : 5;
        struct Pair {
            double floorMs = 0;
            Click click;
            double ratio = 0;  // the click's time per label over the floor's
        };
        std::vector<Pair> pairs(repeat);
        int statusQueries = 0;
        for (Pair& pair : pairs) {
            pair.floorMs = floorPerLabel(labels);
            click(screen, printer, labels, pair.click);
            pair.ratio = pair.click.ms / labels / pair.floorMs;
            statusQueries = printer.statusQueries();
        }
        // (a click holds its probe's timer: the pairs are ordered by their places)
        std::vector<const Pair*> byRatio;
        double fastest = 1e18;
        for (const Pair& pair : pairs) {
            byRatio.push_back(&pair);
            fastest = std::min(fastest, pair.click.ms);
        }
        std::sort(byRatio.begin(), byRatio.end(), [](const Pair* a, const Pair* b) { return a->ratio < b->ratio; });
        const Pair& median = *byRatio[byRatio.size() / 2];
        out << "  form path, " << labels << (labels == 1 ? " label" : " labels") << " in one click"
            << (repeat > 1 ? QStringLiteral(" (fastest of %1)").arg(repeat) : QString()) << ": " << bench::ms(fastest)
            << ", " << rate(labels, fastest) << "; status queries " << statusQueries << "\n";
        const bool goal = goals && labels == 100;
        if (goal)
            out << "    goal >= 1000 labels/s: " << (labels / (fastest / 1000) >= 1000 ? "met" : "NOT met") << "\n";
        bench::figure(out,
                      repeat > 1 ? QStringLiteral("    per label, the click of the median ratio of %1").arg(repeat)
                                 : QStringLiteral("    per label"),
                      median.click.ms / labels, QStringLiteral("floor, run just before it"), median.floorMs,
                      goal ? 2.0 : 0);
        if (repeat > 1)
            out << "    ratios of the " << repeat << " pairs: " << QString::number(byRatio.front()->ratio, 'f', 2)
                << " to " << QString::number(byRatio.back()->ratio, 'f', 2) << "\n";
        const Click& c = median.click;
        out << "    the click's handler (its questions answered at once): " << bench::ms(c.handlerMs)
            << "; longest stall of the screen's event loop: " << bench::ms(c.probe.stallMs) << "\n";
        if (labels == 5000) {
            const double mb = double(c.probe.peakRssKb - c.probe.baseRssKb) / 1024;
            out << "    longest stall of the screen's event loop: " << bench::ms(c.probe.stallMs)
                << " (goal <= 50 ms: " << (c.probe.stallMs <= 50 ? "met" : "NOT met") << ")\n";
            out << "    resident memory at the peak above the screen's own: " << QString::number(mb, 'f', 1)
                << " MB (goal <= 50 MB: " << (mb <= 50 ? "met" : "NOT met") << "); threads at most: "
                << c.probe.threads << " (the queue's: at most " << platform::ui::Worker::maxThreads() << ")\n";
        }
        out.flush();
    }
    delete screen;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_form <connection string>\n";
        return 2;
    }
    const QString conninfo = QString::fromLocal8Bit(argv[1]);
    try {
        bench::LoopbackPrinter printer;
        QSqlDatabase host = bench::openHost(conninfo, QStringLiteral("bench_host"));
        bench::exec(host, QStringLiteral("set_nls"));
        bench::exec(host, QStringLiteral("set_company"), {1});
        DBSync(0, &host, 0);
        bench::Clerk theClerk;
        clerk = &theClerk;
        out << "== 1. Labels as the form prints them (one run per label, one click)\n";
        layoutSection(QStringLiteral("template layout (company 1) to ") + printer.uri(), 1, 9001, true, conninfo, host,
                      printer);
        layoutSection(QStringLiteral("export layout (company 2) to ") + printer.uri(), 2, 9002, false, conninfo, host,
                      printer);
        LibExit();
        host = QSqlDatabase();
    } catch (const platform::Error& e) {
        out << "bench_form: " << e.technicalText() << "\n";
        return 1;
    } catch (const std::exception& e) {
        out << "bench_form: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
