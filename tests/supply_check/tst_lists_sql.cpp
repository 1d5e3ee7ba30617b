/*
 * Runs Qt tests in which catalog statements and stored procedures work on the demo data and their
 * results are checked against the tables. init() gives each test function and data row its own
 * TestDatabase with two connections: host, adopted by a Database named "Data_Base" that the Query
 * and StoredProc objects go through, and raw, used to arrange data and read back what was stored.
 * For the two lists, Plant::load() copies the tables into memory, a Filter is both bound to the
 * statement and handed to expectedPurchases() or expectedRedispatches(), and sameRows() compares
 * the resulting cells as text. The other tests run a statement or procedure through host and then
 * look at its row count, error or stored effect. Because host and raw are separate sessions,
 * session state such as the login or recorded accounting errors belongs to one of them only.
 */
#include <libpq-fe.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/stored_proc.h"
#include "test_database.h"

using namespace platform;

// The statements of the check screen and its detail forms, and the server routines they rely on,
// against the demo plant on the private PostgreSQL. The lists are compared, row by row and column
// by column, with lists worked out here from the raw tables by the screen's rules.

namespace {

// Marks NULL in the compared texts, so that a NULL cell and an empty string count as different.
// Both norm() overloads and the expected rows use the same marker; a column holding this very text
// could not be told from NULL.
const QString kNull = QStringLiteral("<NULL>");
// Resolution of date comparisons: fractions of a second are dropped, so two stamps that differ
// only in milliseconds compare as equal.
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Gives a raw driver value the same text that the Field overload gives the statement's value,
// since the lists are compared as strings. Numbers go through double with 15 significant digits,
// so an integer 5 and a float 5.0 both become "5". A plain date becomes its midnight, "2024-03-05
// 00:00:00", and thus matches a timestamp column that holds the same day. A format changed here
// must change in the other overload too.
QString norm(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return kNull;
    switch (v.metaType().id()) {
        case QMetaType::QDateTime:
            return v.toDateTime().toString(kStamp);
        case QMetaType::QDate:
            return v.toDate().startOfDay().toString(kStamp);
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong:
            return QString::number(v.toDouble(), 'g', 15);
        default:
            return v.toString();
    }
}

// The statement's side of the comparison. The type tests decide the format: dates first, then
// numbers through asFloat(), and the rest as plain text. Integers share the float format so that a
// column may be delivered as either kind without changing the compared text; the kind itself is
// checked separately through kindOf().
QString norm(const Field& f) {
    if (f.isNull()) return kNull;
    if (isDateType(f.dataType())) return toQDateTime(f.asDateTime()).toString(kStamp);
    if (isFloatType(f.dataType()) || isIntegerType(f.dataType()))
        return QString::number(f.asFloat(), 'g', 15);
    return f.asString();
}

// Oracle's TO_CHAR(n, '09'): a blank for the sign and two digits; '###' when they do not suffice.
QString code09(double code) {
    // Two digits hold -99 to 99, so 1 gives " 01", -5 gives "-05" and 150 gives "###". The
    // fraction of a code is cut off by the conversion to qint64. companyList_data() expects the
    // same form from the server: "( 01)" for company 1 and "(###)" for company 150.
    if (code >= 100 || code <= -100) return QStringLiteral("###");
    return (code < 0 ? QStringLiteral("-") : QStringLiteral(" ")) +
           QStringLiteral("%1").arg(qAbs(qint64(code)), 2, 10, QLatin1Char('0'));
}

// Same number format as norm(), used for expected cells and for the order keys. The hash lookups
// in Plant work because both the keys built in load() and Order::key() pass through it: year 2024
// and number 90000003 give "2024/90000003" on either side.
QString num(double v) {
    return QString::number(v, 'g', 15);
}

// One purchase order as stored. The plain numbers and redespacho cannot hold NULL, so a NULL there
// would be read as 0; the remaining columns stay QVariant because the rules below and the expected
// cells depend on whether they are NULL.
struct Order {
    double ano = 0, numero = 0, empresa = 0, fornecedor = 0;
    int redespacho = 0;
    QVariant dataEmissao, previsao, numeroOrdem, dataFaturamento, direta, observacao, seqLocal, seqTransp,
        aprovado, sitRed, dataChegada, docRed, dataCriacao, usuarioCriacao, usuFechRed, dataFechRed, anoProc,
        numProc, dataBaixa;
    // Joins an order to its checks, items and deliveries in Plant. Year and number are both
    // needed, because the tables are related by the pair.
    QString key() const { return num(ano) + QLatin1Char('/') + num(numero); }
};

// One physical check of an order. The columns stay QVariant since NULL matters: no seqNota means
// no linked invoice, and a missing usuFech or dataFech keeps a concluded check out of the list.
struct Check {
    QVariant id, sit, numeroNota, serie, seqNota, usuCriacao, dataCriacao, usuFech, dataFech;
};

// One order line. A NULL quantity is read as 0, so a line of 3 with nothing recorded as received
// compares as 0 < 3 and counts as still outstanding.
struct Item {
    double quantidade = 0, recebida = 0;
};

// The raw tables, read without the catalog statements.
struct Plant {
    // Holds the orders of every company and date; the filter is applied later.
    // partialReceiptInProcess() depends on that, because it also looks at orders outside the
    // window.
    QVector<Order> orders;
    QHash<QString, QVector<Check>> checks;  // by order key
    QHash<QString, QVector<Item>> items;
    // Number of delivery rows by order key. An order absent from the hash reads as 0, and the
    // rules ask only whether the count is 0.
    QHash<QString, int> deliveries;
    // Lookup texts by number. A double works as hash key here as long as the numbers are whole
    // ones that a double holds exactly, since the lookup needs an exact match.
    QHash<double, QString> suppliers, companies, places, invoiceSituations;

    // Fills the maps in one pass per table. Orders, checks and items are appended and deliveries
    // are counted up, so a second call on the same object would double them; the tests load a
    // fresh Plant instead. It reads through the raw connection at the moment of the call, so later
    // changes to the tables do not show in it.
    void load(QSqlDatabase db) {
        QSqlQuery q(db);
        // Turns a failed query into an exception. Without it a misspelt column would leave a map
        // empty, and the expected list would be wrong for a reason that the comparison message
        // does not show.
        auto run = [&](const char* sql) {
            if (!q.exec(QString::fromLatin1(sql)))
                throw std::runtime_error(q.lastError().text().toStdString());
        };
        run("SELECT codigo_fornecedor::float8, razao_social FROM kavro_mat.fornecedor");
        while (q.next()) suppliers.insert(q.value(0).toDouble(), q.value(1).toString());
        run("SELECT codigo_empresa::float8, razao_social FROM kavro_fis.empresa");
        while (q.next()) companies.insert(q.value(0).toDouble(), q.value(1).toString());
        run("SELECT sequencial_local_entrega::float8, descricao_local FROM kavro_mat.local_entrega");
        while (q.next()) places.insert(q.value(0).toDouble(), q.value(1).toString());
        // The invoice situation decides between the texts of a check in purchaseRow(). A NULL
        // situation is stored here as an empty string, which purchaseRow() treats in the same way
        // as an invoice that was not found.
        run("SELECT sequencial_nota_entrada::float8, situacao FROM kavro_mat.nota_entrada");
        while (q.next()) invoiceSituations.insert(q.value(0).toDouble(), q.value(1).toString());
        // The float8 casts make the number columns arrive as doubles, so norm() takes its numeric
        // branch for them. The order of the columns is fixed by the positional reads below: the
        // first five go to typed fields, the remaining nineteen to the pointer table.
        run("SELECT ano_ordem_compra::float8, numero_ordem_compra::float8, codigo_empresa::float8, "
            "codigo_fornecedor::float8,"
            " redespacho::int, data_emissao, previsao_entrega, numero_ordem::float8, data_faturamento, "
            "direta, observacao,"
            " sequencial_local_entrega::float8, sequencial_transportadora::float8, aprovado, "
            "situacao_redespacho,"
            " data_chegada_redespacho, documento_redespacho, data_criacao, usuario_criacao, "
            "usuario_fechamento_redespacho,"
            " data_fechamento_redespacho, ano_processo::float8, numero_processo::float8, data_baixa"
            " FROM kavro_mat.ordem_compra");
        while (q.next()) {
            Order o;
            o.ano = q.value(0).toDouble();
            o.numero = q.value(1).toDouble();
            o.empresa = q.value(2).toDouble();
            o.fornecedor = q.value(3).toDouble();
            o.redespacho = q.value(4).toInt();
            // Targets for result columns 5 to 23, in the order of the SELECT: entry 0 takes
            // data_emissao, entry 18 takes data_baixa. Adding a column means changing the SELECT,
            // this table and the loop bound together; a shift by one would silently put values
            // into the wrong fields, as QVariant accepts them all.
            QVariant* rest[] = {&o.dataEmissao, &o.previsao,       &o.numeroOrdem, &o.dataFaturamento,
                                &o.direta,      &o.observacao,     &o.seqLocal,    &o.seqTransp,
                                &o.aprovado,    &o.sitRed,         &o.dataChegada, &o.docRed,
                                &o.dataCriacao, &o.usuarioCriacao, &o.usuFechRed,  &o.dataFechRed,
                                &o.anoProc,     &o.numProc,        &o.dataBaixa};
            for (int i = 0; i < 19; ++i) *rest[i] = q.value(5 + i);
            orders << o;
        }
        run("SELECT ano_ordem_compra::float8, numero_ordem_compra::float8, id_conferencia_fisica_oc::float8, "
            "situacao,"
            " numero_nota_entrada::float8, serie, sequencial_nota_entrada::float8, usuario_criacao, "
            "data_criacao,"
            " usuario_fechamento, data_fechamento FROM kavro_mat.conferencia_fisica_oc");
        while (q.next()) {
            Check c;
            // Targets for result columns 2 to 10; columns 0 and 1 are the order key and go into
            // the hash key instead. As with the orders, SELECT, table and loop bound have to
            // agree.
            QVariant* cols[] = {&c.id,         &c.sit,         &c.numeroNota, &c.serie,   &c.seqNota,
                                &c.usuCriacao, &c.dataCriacao, &c.usuFech,    &c.dataFech};
            for (int i = 0; i < 9; ++i) *cols[i] = q.value(2 + i);
            checks[num(q.value(0).toDouble()) + QLatin1Char('/') + num(q.value(1).toDouble())] << c;
        }
        run("SELECT ano_ordem_compra::float8, numero_ordem_compra::float8, quantidade::float8, "
            "quantidade_recebida::float8"
            " FROM kavro_mat.item_compra");
        // An order may have several lines, also of the same material, and each is kept on its own:
        // the partial receipt rule asks whether a single line is short, not whether the totals
        // are.
        while (q.next())
            items[num(q.value(0).toDouble()) + QLatin1Char('/') + num(q.value(1).toDouble())]
                << Item{q.value(2).toDouble(), q.value(3).toDouble()};
        run("SELECT ano_ordem_compra::float8, numero_ordem_compra::float8 FROM "
            "kavro_mat.ordem_compra_entregue");
        while (q.next())
            ++deliveries[num(q.value(0).toDouble()) + QLatin1Char('/') + num(q.value(1).toDouble())];
    }
};

// The settings of the screen's filter, used twice: bindFilter() turns them into statement
// parameters and inFilter() with the list builders applies them to the Plant. Keeping both uses on
// one object guarantees that the statement and the expectation are asked the same question.
struct Filter {
    double empresa = 1;
    QDateTime from, to;
    QHash<QString, bool> boxes;
    // A box that was not set reads as false, so the list builders may ask for it without checking
    // that it exists.
    bool box(const char* name) const { return boxes.value(QString::fromLatin1(name)); }
};

// One expected row: the cell texts in the column order of kPurchaseColumns or kRedispatchColumns,
// next to typed sort keys. The sort cannot use the texts, because as strings "10" would come
// before "9".
struct ListRow {
    QStringList values;
    // sort keys
    double empresa = 0;
    QDateTime previsao;
    double ano = 0, numero = 0;
    // False for a purchase row that stands for an order without showing a check. Then id means
    // nothing and the sort places the row ahead of those with a check.
    bool hasId = false;
    double id = 0;
    int branch = 0;  // purchase list: 1 no check, 2 partial receipt, 3 existing check
};

// The conditions shared by both lists: approved with 'S', of the chosen company, and expected
// within the window. Both bounds are inclusive, but filterFor() sets them to midnight, so an order
// expected on the last day at 08:00 is later than f.to and stays out. An order without an expected
// date is dropped, as a comparison with NULL does in SQL.
bool inFilter(const Order& o, const Filter& f) {
    if (o.aprovado.toString() != QLatin1String("S")) return false;
    if (o.empresa != f.empresa) return false;
    if (o.previsao.isNull()) return false;
    const QDateTime p = o.previsao.toDateTime();
    return p >= f.from && p <= f.to;
}

// Gives NULL and '' the same empty string, so the callers need a single test for an order without
// redispatch situation.
QString sitRed(const Order& o) {
    return o.sitRed.isNull() ? QString() : o.sitRed.toString();
}

// Builds the first eleven cells, which both lists share; the list-specific cells follow from index
// 11. The composed ones look like "( 01) company" for the destination, "year/number" for the
// document and "number - name" for the supplier. A company or supplier without a lookup entry
// gives an empty name here, not the NULL marker.
QStringList orderColumns(const Plant& plant, const Order& o) {
    const QString company = plant.companies.value(o.empresa);
    const QString supplier = plant.suppliers.value(o.fornecedor);
    return {num(o.empresa),
            company,
            QLatin1Char('(') + code09(o.empresa) + QStringLiteral(") ") + company,
            num(o.ano),
            num(o.numero),
            num(o.ano) + QLatin1Char('/') + num(o.numero),
            norm(o.dataEmissao),
            num(o.fornecedor),
            supplier,
            num(o.fornecedor) + QStringLiteral(" - ") + supplier,
            norm(o.previsao)};
}

// Behaves like an outer join: an order without a place, or with a number that has no row in the
// place table, gets the NULL marker and stays in the list.
QString placeOf(const Plant& plant, const Order& o) {
    if (o.seqLocal.isNull() || !plant.places.contains(o.seqLocal.toDouble())) return kNull;
    return plant.places.value(o.seqLocal.toDouble());
}

QString invoiceText(const QString& code) {
    static const QHash<QString, QString> texts{{"A", "Aberta"},      {"F", "Fechada"},     {"C", "Cancelada"},
                                               {"D", "Divergência"}, {"V", "Advertência"}, {"R", "Denegada"}};
    // A code outside the table gives the NULL marker, not an empty text. The wide window in
    // purchaseList() checks that the six texts and the marker all turn up.
    return texts.value(code, kNull);
}

// Builds one purchase row in the order of kPurchaseColumns. A null c stands for an order listed as
// waiting, in which case the seven check and invoice cells and the five closing cells are fixed or
// NULL. The branch number is not a column; purchaseList() uses it to prove that each way into the
// list was exercised.
ListRow purchaseRow(const Plant& plant, const Order& o, const Check* c, int branch) {
    ListRow r;
    r.empresa = o.empresa;
    r.previsao = o.previsao.toDateTime();
    r.ano = o.ano;
    r.numero = o.numero;
    r.branch = branch;
    QStringList v = orderColumns(plant, o);
    QString invoice;  // empty: no invoice row
    // The invoice counts only if the check points to one and that row exists; otherwise the text
    // stays empty and the three invoice-related cells below fall back accordingly.
    if (c && !c->seqNota.isNull() && plant.invoiceSituations.contains(c->seqNota.toDouble()))
        invoice = plant.invoiceSituations.value(c->seqNota.toDouble());
    if (!c) {
        v << QStringLiteral("A") << QStringLiteral("Aguardando") << kNull << kNull << kNull << kNull << kNull;
    } else {
        // The text depends on check and invoice together. A check 'F' reads "Conferência Física"
        // unless its invoice is also 'F'; a missing invoice counts as 'A' here, so 'F' without
        // invoice gets that text as well. A check 'C' reads "Concluído" only with an invoice 'F'.
        // Other pairs, such as 'C' with invoice 'A' or 'F' with invoice 'F', keep "Aguardando".
        // The code cell beside it still shows the check's own letter.
        const QString s = c->sit.toString();
        QString text = QStringLiteral("Aguardando");
        if (s == QLatin1String("A"))
            text = QStringLiteral("Aguardando");
        else if (s == QLatin1String("F") &&
                 (invoice.isEmpty() ? QStringLiteral("A") : invoice) != QLatin1String("F"))
            text = QStringLiteral("Conferência Física");
        else if (s == QLatin1String("C") && invoice == QLatin1String("F"))
            text = QStringLiteral("Concluído");
        v << (c->sit.isNull() ? QStringLiteral("A") : s) << text << norm(c->numeroNota) << norm(c->serie)
          << norm(c->seqNota) << (invoice.isEmpty() ? kNull : invoice)
          << (invoice.isEmpty() ? kNull : invoiceText(invoice));
        r.hasId = true;
        r.id = c->id.toDouble();
    }
    // Cells 18 to 24 come from the order and are the same with or without a check; cells 25 to 29
    // come from the check, which makes 30 in total, the length of kPurchaseColumns.
    v << norm(o.numeroOrdem) << norm(o.dataFaturamento) << norm(o.direta) << norm(o.observacao)
      << norm(o.seqLocal) << norm(o.seqTransp) << placeOf(plant, o);
    if (!c)
        v << kNull << kNull << kNull << kNull << kNull;
    else
        v << norm(c->id) << norm(c->usuCriacao) << norm(c->dataCriacao) << norm(c->usuFech)
          << norm(c->dataFech);
    r.values = v;
    return r;
}

// The purchase list by the rules of the check screen.
QVector<ListRow> expectedPurchases(const Plant& plant, const Filter& f) {
    // Each order can enter in three ways: as waiting because it has no check, as waiting again
    // because its process still has goods outstanding, and once for each existing check that a
    // ticked box admits. An order with two concluded, fully closed checks and a partial receipt
    // thus yields three rows when AGUARDANDO and CONCLUIDO are both ticked.
    QVector<ListRow> rows;
    // True if some order of the same process has no dataBaixa, at least one check, at least one
    // line received short and at least one delivery. All four must hold for the same order; a line
    // short on one and a delivery on another do not combine. The search covers the whole Plant,
    // including the order itself and orders of other companies or dates. An order lacking either
    // half of the process key belongs to no process, so two such orders never match each other.
    auto partialReceiptInProcess = [&](const Order& o) {
        if (o.anoProc.isNull() || o.numProc.isNull()) return false;
        for (const Order& o7 : plant.orders) {
            if (o7.anoProc.isNull() || o7.numProc.isNull()) continue;
            if (o7.anoProc.toDouble() != o.anoProc.toDouble() ||
                o7.numProc.toDouble() != o.numProc.toDouble())
                continue;
            if (!o7.dataBaixa.isNull()) continue;
            if (plant.checks.value(o7.key()).isEmpty()) continue;
            const QVector<Item> its = plant.items.value(o7.key());
            if (!std::any_of(its.begin(), its.end(), [](const Item& i) { return i.recebida < i.quantidade; }))
                continue;
            if (plant.deliveries.value(o7.key()) == 0) continue;
            return true;
        }
        return false;
    };
    for (const Order& o : plant.orders) {
        if (!inFilter(o, f)) continue;
        const QVector<Check> cs = plant.checks.value(o.key());
        // A redispatch order may be listed as waiting only after the redispatch was accepted
        // ('A'); an order without redispatch needs no such step.
        const bool plainOrAccepted =
            o.redespacho == 0 || (o.redespacho == 1 && sitRed(o) == QLatin1String("A"));
        if (f.box("AGUARDANDO") && plainOrAccepted && cs.isEmpty()) rows << purchaseRow(plant, o, nullptr, 1);
        // an order whose checks are all concluded (one without any check is listed once, as waiting)
        const bool onlyConcluded = !cs.isEmpty() && std::all_of(cs.begin(), cs.end(), [](const Check& c) {
            return c.sit.toString() == QLatin1String("C");
        });
        if (f.box("AGUARDANDO") && plainOrAccepted && onlyConcluded && partialReceiptInProcess(o))
            rows << purchaseRow(plant, o, nullptr, 2);
        // For existing checks the gate is wider than for waiting rows: a redispatch that has
        // reached 'C' still shows its checks, though it no longer appears as waiting.
        const bool plainOrAcceptedOrConcluded =
            o.redespacho == 0 ||
            (o.redespacho == 1 && (sitRed(o) == QLatin1String("A") || sitRed(o) == QLatin1String("C")));
        if (!plainOrAcceptedOrConcluded) continue;
        for (const Check& c : cs) {
            const QString s = c.sit.toString();
            // The box is chosen by the check's letter, not by the text shown: a check 'C' whose
            // invoice is still 'A' reads "Aguardando" but is listed under CONCLUIDO. A concluded
            // check also needs both closing user and closing date, while one in 'F' is listed
            // without them.
            const bool listed = (f.box("AGUARDANDO") && s == QLatin1String("A")) ||
                                (f.box("CONFERENCIA_FISICA") && s == QLatin1String("F")) ||
                                (f.box("CONCLUIDO") && s == QLatin1String("C") && !c.usuFech.isNull() &&
                                 !c.dataFech.isNull());
            if (listed) rows << purchaseRow(plant, o, &c, 3);
        }
    }
    // The comparison is by position, so the expected rows need the statement's order exactly.
    // Company, expected date, year and number ascend and the check id descends. PostgreSQL places
    // NULL first in a descending sort, which is why the row without a check leads. An order has at
    // most one such row, because one waiting branch needs an empty check list and the other a
    // filled one.
    std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
        if (a.empresa != b.empresa) return a.empresa < b.empresa;
        if (a.previsao != b.previsao) return a.previsao < b.previsao;
        if (a.ano != b.ano) return a.ano < b.ano;
        if (a.numero != b.numero) return a.numero < b.numero;
        if (a.hasId != b.hasId) return !a.hasId;  // descending: the rows without a check first
        return a.id > b.id;
    });
    return rows;
}

// The redispatch list by the rules of the check screen.
QVector<ListRow> expectedRedispatches(const Plant& plant, const Filter& f) {
    static const QHash<QString, QString> texts{{"P", "Aguardando"},
                                               {"F", "Conferência Física"},
                                               {"A", "Aceito"},
                                               {"R", "Recusado"},
                                               {"C", "Concluído"}};
    QVector<ListRow> rows;
    for (const Order& o : plant.orders) {
        if (!inFilter(o, f) || o.redespacho != 1) continue;
        // A redispatch without situation counts as 'P' before the boxes are tested, so it is
        // listed under AGUARDANDO and shows 'P' in its last cell.
        const QString s = sitRed(o).isEmpty() ? QStringLiteral("P") : sitRed(o);
        // Only 'F' asks for closing user and date here; the other letters are admitted as they
        // stand. The purchase list has it the other way round and asks for them on 'C'.
        const bool listed = (f.box("AGUARDANDO") && s == QLatin1String("P")) ||
                            (f.box("CONFERENCIA_FISICA") && s == QLatin1String("F") &&
                             !o.usuFechRed.isNull() && !o.dataFechRed.isNull()) ||
                            (f.box("ACEITO") && s == QLatin1String("A")) ||
                            (f.box("RECUSADO") && s == QLatin1String("R")) ||
                            (f.box("CONCLUIDO") && s == QLatin1String("C"));
        if (!listed) continue;
        ListRow r;
        r.empresa = o.empresa;
        r.previsao = o.previsao.toDateTime();
        r.ano = o.ano;
        r.numero = o.numero;
        r.values = orderColumns(plant, o);
        r.values << texts.value(s, QStringLiteral("Aguardando")) << norm(o.dataChegada) << norm(o.docRed)
                 << norm(o.numeroOrdem) << norm(o.dataCriacao) << norm(o.dataFaturamento)
                 << norm(o.usuarioCriacao) << norm(o.direta) << norm(o.observacao) << norm(o.seqLocal)
                 << norm(o.seqTransp) << placeOf(plant, o) << QString::number(o.redespacho)
                 << norm(o.usuFechRed) << norm(o.dataFechRed) << s;
        rows << r;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
        if (a.empresa != b.empresa) return a.empresa < b.empresa;
        if (a.previsao != b.previsao) return a.previsao < b.previsao;
        if (a.ano != b.ano) return a.ano < b.ano;
        return a.numero < b.numero;
    });
    return rows;
}

// Names and order of the result columns, which also fix the meaning of the indexes in
// ListRow::values: 12 is SITUACAO_COMPRA and 17 is SITUACAO_DESCRICAO_NOTA, both read by number in
// purchaseList(). Inserting a column means changing purchaseRow(), kPurchaseKinds and those
// indexes with it.
const QStringList kPurchaseColumns{"CODIGO_EMPRESA",
                                   "RAZAO_SOCIAL_EMPRESA",
                                   "EMPRESA_DESTINO",
                                   "ANO_ORDEM_COMPRA",
                                   "NUMERO_ORDEM_COMPRA",
                                   "DOCUMENTO_OC",
                                   "DATA_EMISSAO",
                                   "CODIGO_FORNECEDOR",
                                   "RAZAO_SOCIAL_FORNECEDOR",
                                   "FORNECEDOR",
                                   "PREVISAO_ENTREGA",
                                   "SITUACAO",
                                   "SITUACAO_COMPRA",
                                   "NUMERO_NOTA_ENTRADA",
                                   "SERIE",
                                   "SEQUENCIAL_NOTA_ENTRADA",
                                   "SITUACAO_NOTA",
                                   "SITUACAO_DESCRICAO_NOTA",
                                   "NUMERO_ORDEM",
                                   "DATA_FATURAMENTO",
                                   "DIRETA",
                                   "OBSERVACAO",
                                   "SEQUENCIAL_LOCAL_ENTREGA",
                                   "SEQUENCIAL_TRANSPORTADORA",
                                   "LOCAL_ENTREGA",
                                   "ID_CONFERENCIA_FISICA_OC",
                                   "USUARIO_CRIACAO",
                                   "DATA_CRIACAO",
                                   "USUARIO_FECHAMENTO",
                                   "DATA_FECHAMENTO"};

// Counterpart for the redispatch list, 27 columns. Index 11 is the situation text that
// redispatchList() collects; expectedRedispatches() and kRedispatchKinds must follow the same
// order.
const QStringList kRedispatchColumns{"CODIGO_EMPRESA",
                                     "RAZAO_SOCIAL_EMPRESA",
                                     "EMPRESA_DESTINO",
                                     "ANO_ORDEM_COMPRA",
                                     "NUMERO_ORDEM_COMPRA",
                                     "DOCUMENTO_OC",
                                     "DATA_EMISSAO",
                                     "CODIGO_FORNECEDOR",
                                     "RAZAO_SOCIAL_FORNECEDOR",
                                     "FORNECEDOR",
                                     "PREVISAO_ENTREGA",
                                     "SITUACAO_REDESPACHO",
                                     "DATA_CHEGADA_REDESPACHO",
                                     "DOCUMENTO_REDESPACHO",
                                     "NUMERO_ORDEM",
                                     "DATA_CRIACAO",
                                     "DATA_FATURAMENTO",
                                     "USUARIO_CRIACAO",
                                     "DIRETA",
                                     "OBSERVACAO",
                                     "SEQUENCIAL_LOCAL_ENTREGA",
                                     "SEQUENCIAL_TRANSPORTADORA",
                                     "LOCAL_ENTREGA",
                                     "REDESPACHO",
                                     "USUARIO_FECHAMENTO_REDESPACHO",
                                     "DATA_FECHAMENTO_REDESPACHO",
                                     "SITUACAO"};

// Kind of each column as the screens read it: N number, D date, T text.
const QString kPurchaseKinds = QStringLiteral("NTTNNTDNTTDTTNTNTTNDTTNNTNTDTD");
// One letter per entry of kRedispatchColumns, so the two have equal length. A column that changes
// from date to text would still pass a comparison of formatted cells in some cases; this string
// catches it.
const QString kRedispatchKinds = QStringLiteral("NTTNNTDNTTDTDTNDDTTTNNTNTDT");

// A type that is none of the three gives '?', which occurs in neither expected string and
// therefore makes the comparison fail instead of passing unnoticed.
QChar kindOf(const Field& f) {
    if (isDateType(f.dataType())) return QLatin1Char('D');
    if (isFloatType(f.dataType()) || isIntegerType(f.dataType())) return QLatin1Char('N');
    if (isTextType(f.dataType())) return QLatin1Char('T');
    return QLatin1Char('?');
}

// Names the ticked boxes in a failure message, for example "AGUARDANDO=S CONCLUIDO=N
// CONFERENCIA_FISICA=S". The sort is needed because QHash iterates in no fixed order, and the same
// combination should read the same in each run.
QString describe(const Filter& f) {
    QStringList on;
    for (auto it = f.boxes.begin(); it != f.boxes.end(); ++it)
        on << it.key() + QLatin1Char('=') + (it.value() ? "S" : "N");
    on.sort();
    return on.join(QLatin1Char(' '));
}

}  // namespace

class TstListsSql : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    // Finds its way to the Query and StoredProc objects by the name "Data_Base", under which
    // init() registers it. It works on the host connection, so host has to stay open as long as it
    // lives.
    std::unique_ptr<Database> db;
    QSqlDatabase host;
    // A second session beside host. What it writes outside a transaction is committed at once and
    // visible to host, whereas a changed login or session settings of host do not touch it.
    QSqlDatabase raw;
    // The server's current_date, not the client's, so the windows and the year of the order keys
    // agree with the dates the server works with even if the two clocks stand on different days.
    QDate today;

    // Runs the demo files as they are, on a connection of their own.
    void loadDemo() {
        // Uses libpq directly because PQexec accepts a whole script of many statements in one
        // string. The scope guard stands before the status check since libpq wants PQfinish for a
        // failed connection too, and it also covers the exceptions thrown further down.
        PGconn* conn = PQconnectdb(tdb->connectionString().toUtf8().constData());
        auto finish = qScopeGuard([&] { PQfinish(conn); });
        if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
        auto run = [&](const QByteArray& sql, const QString& what) {
            // PQexec stops at the first failing statement of a script and reports that one, so a
            // single status check covers the whole file. The message is copied before PQclear,
            // because its text belongs to the result. The file name goes in front of it to show
            // which script failed.
            PGresult* r = PQexec(conn, sql.constData());
            const ExecStatusType st = PQresultStatus(r);
            const QString err = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                throw std::runtime_error((what + QStringLiteral(": ") + err).toStdString());
        };
        // SET lasts for the session, so the settings have to be made on this connection and before
        // the first file.
        run("SET client_min_messages = warning; SET cf.demo_factor = '1'", QStringLiteral("settings"));
        QDir dir(QStringLiteral(CF_SOURCE_DIR "/server/postgresql/demo"));
        // Name order is the execution order, so a script that needs rows of another must sort
        // after it. An empty list is an error: otherwise a wrong path would show up much later as
        // tests without data.
        const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        if (files.isEmpty()) throw std::runtime_error("no demo files");
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read demo file");
            run(file.readAll(), name);
        }
    }

    // First column of the first row. A query without rows gives an invalid QVariant, which reads
    // as 0 or as an empty text on conversion, so a caller that must tell "no row" from 0 has to
    // check validity, as init() does for the date.
    QVariant rawScalar(const QString& sql) {
        QSqlQuery q(raw);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        return q.next() ? q.value(0) : QVariant();
    }
    void rawExec(const QString& sql) {
        QSqlQuery q(raw);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }

    // Reads the result from the start regardless of where the cursor stands and formats it with
    // the Field overload of norm(), which gives the texts that sameRows() sets against
    // ListRow::values.
    static QVector<QStringList> rowsOf(Query& q) {
        QVector<QStringList> rows;
        for (q.first(); !q.eof(); q.next()) {
            QStringList r;
            for (int i = 0; i < q.fieldCount(); ++i) r << norm(q.fieldAt(i));
            rows << r;
        }
        return rows;
    }

    static QStringList columnsOf(Query& q) {
        QStringList names;
        for (int i = 0; i < q.fieldCount(); ++i) names << q.fieldAt(i).fieldName();
        return names;
    }

    // Compares the statement's rows with the expected ones; the message names the first difference.
    static bool sameRows(const QVector<QStringList>& got, const QVector<ListRow>& want,
                         const QStringList& columns, QString* why) {
        for (int i = 0; i < qMin(got.size(), want.size()); ++i) {
            for (int c = 0; c < columns.size(); ++c) {
                if (got[i].value(c) != want[i].values.value(c)) {
                    *why = QStringLiteral("row %1 column %2: got '%3', expected '%4'")
                               .arg(i)
                               .arg(columns[c], got[i].value(c), want[i].values.value(c));
                    return false;
                }
            }
        }
        if (got.size() != want.size()) {
            *why = QStringLiteral("%1 rows, expected %2").arg(got.size()).arg(want.size());
            return false;
        }
        return true;
    }

    // Offsets count days from the server's date, and both ends are set to midnight. Offsets 0 and
    // 0 therefore make a window of a single instant, today 00:00:00, which catches orders expected
    // today without a time and leaves out one expected today at 08:00.
    Filter filterFor(double empresa, int fromOffset, int toOffset) const {
        Filter f;
        f.empresa = empresa;
        f.from = today.addDays(fromOffset).startOfDay();
        f.to = today.addDays(toOffset).startOfDay();
        return f;
    }

    // Box names serve directly as parameter names, with 'S' for ticked and 'N' for not, so f.boxes
    // should hold just the boxes that the loaded statement knows: three for the purchase list,
    // five for the redispatch list.
    void bindFilter(Query& q, const Filter& f) {
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(qint32(f.empresa));
        q.paramByName(QStringLiteral("DATA_INICIO")).setAsDateTime(toTDateTime(f.from));
        q.paramByName(QStringLiteral("DATA_FIM")).setAsDateTime(toTDateTime(f.to));
        for (auto it = f.boxes.begin(); it != f.boxes.end(); ++it)
            q.paramByName(it.key()).setAsString(it.value() ? QStringLiteral("S") : QStringLiteral("N"));
    }

    // The ids of the checks of an order, through the catalog statement of the check screen.
    QList<double> existingChecks(double ano, double numero) {
        Query q(QStringLiteral("Data_Base"));
        q.loadSql(QStringLiteral("supply_check/existing_checks"));
        q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
        q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        q.open();
        QList<double> ids;
        for (q.first(); !q.eof(); q.next())
            ids << q.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
        return ids;
    }

    // Serves the check and the redispatch procedure, which take the same two parameters. The
    // values are assigned after prepare(). A failure on the server reaches the caller as an Error
    // exception, on which generatingForAMissingOrderFails() relies.
    void callProcedure(const QString& name, double ano, double numero) {
        StoredProc sp(QStringLiteral("Data_Base"));
        sp.setStoredProcName(name);
        sp.prepare();
        sp.paramByName(QStringLiteral("P_ANO_ORDEM_COMPRA")).setAsFloat(ano);
        sp.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        sp.execProc();
    }

    // Runs on the host session, which matters for SET SESSION AUTHORIZATION and for the accounting
    // routines that remember things per session. The choice between open() and execSQL() rests on
    // the text beginning with "SELECT" in capitals; CALL, DO, SET, INSERT and DELETE take the
    // other path.
    void execSql(const QString& sql) {
        Query q(QStringLiteral("Data_Base"));
        q.setSqlText(sql);
        if (sql.startsWith(QLatin1String("SELECT")))
            q.open();
        else
            q.execSQL();
    }

    // Passes a technical error text to the server's translation routine and returns the sentence
    // meant for the user. It is also called straight after a failed statement on the same session,
    // so it relies on that failure leaving no aborted transaction behind.
    QString serverMessage(const QString& technical) {
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral("SELECT kavro.pkg_erro_mensagem_erro(:ERRO) AS MENSAGEM")});
        q.paramByName(QStringLiteral("ERRO")).setAsString(technical);
        q.open();
        return q.fieldByName(QStringLiteral("MENSAGEM")).asString();
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so the tests may
    // change the demo data freely and in any order. The demo is loaded before host and raw are
    // opened, and adopt() has to come before the first Query, which looks up "Data_Base" by name.
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        loadDemo();
        host = tdb->open(QStringLiteral("host"));
        raw = tdb->open(QStringLiteral("raw"));
        db = std::make_unique<Database>();
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->adopt(host);
        today = rawScalar(QStringLiteral("SELECT current_date")).toDate();
        QVERIFY(today.isValid());
    }
    // Releases things in the reverse order of init(): first the Database that uses host, then the
    // two connection handles, and last the TestDatabase that opened them.
    void cleanup() {
        db.reset();
        host = QSqlDatabase();
        raw = QSqlDatabase();
        tdb.reset();
    }

    // Four windows: a single instant, a wide one and two narrow ones for other companies.
    // redispatchList_data() reuses them, and both tests recognise particular rows by fromOffset
    // (-7 for the wide window, 0 for today), so these values must stay unique.
    void purchaseList_data() {
        QTest::addColumn<int>("empresa");
        QTest::addColumn<int>("fromOffset");
        QTest::addColumn<int>("toOffset");
        QTest::newRow("company 1, today") << 1 << 0 << 0;
        QTest::newRow("company 1, two weeks") << 1 << -7 << 7;
        QTest::newRow("company 2, three days") << 2 << -1 << 1;
        QTest::newRow("company 3, past days") << 3 << -6 << -1;
    }
    // Runs the statement with all eight combinations of its three boxes and compares each result
    // in full with expectedPurchases(). The Plant is loaded once, as nothing writes to the tables
    // during the loop. Names and kinds of the columns are checked even for combination 0, where no
    // box is ticked and the expected list is empty.
    void purchaseList() {
        QFETCH(int, empresa);
        QFETCH(int, fromOffset);
        QFETCH(int, toOffset);
        Plant plant;
        plant.load(raw);
        QSet<int> branches;
        QSet<QString> texts, invoiceTexts;
        int listed = 0;
        for (int combo = 0; combo < 8; ++combo) {
            Filter f = filterFor(empresa, fromOffset, toOffset);
            // The bits of combo are the boxes: 1 for waiting, 2 for physical check, 4 for
            // concluded. Combination 5 is 1 + 4 and ticks waiting and concluded without physical
            // check.
            f.boxes = {{"AGUARDANDO", bool(combo & 1)},
                       {"CONFERENCIA_FISICA", bool(combo & 2)},
                       {"CONCLUIDO", bool(combo & 4)}};
            Query q(QStringLiteral("Data_Base"));
            q.loadSql(QStringLiteral("supply_check/qr_compras"));
            bindFilter(q, f);
            q.open();
            QCOMPARE(columnsOf(q), kPurchaseColumns);
            QString kinds;
            for (int i = 0; i < q.fieldCount(); ++i) kinds += kindOf(q.fieldAt(i));
            QCOMPARE(kinds, kPurchaseKinds);
            const QVector<ListRow> want = expectedPurchases(plant, f);
            QString why;
            QVERIFY2(sameRows(rowsOf(q), want, kPurchaseColumns, &why),
                     qPrintable(describe(f) + QStringLiteral(": ") + why));
            listed += want.size();
            // Collects what the expected rows cover. Since the lists have just been found equal,
            // the statement produced the same kinds of row.
            for (const ListRow& r : want) {
                branches << r.branch;
                texts << r.values[12];
                invoiceTexts << r.values[17];
            }
        }
        // Two empty lists are equal too, so without this a window without demo orders would pass
        // while testing nothing.
        QVERIFY2(listed > 0, "the demo lists nothing here");
        if (fromOffset == -7) {
            // the wide window of company 1 holds every kind of row the list knows
            QCOMPARE(branches, (QSet<int>{1, 2, 3}));
            QCOMPARE(texts, (QSet<QString>{"Aguardando", "Conferência Física", "Concluído"}));
            QCOMPARE(invoiceTexts, (QSet<QString>{kNull, "Aberta", "Fechada", "Cancelada", "Divergência",
                                                  "Advertência", "Denegada"}));
        }
    }

    void redispatchList_data() { purchaseList_data(); }
    // Same procedure as purchaseList() for the five boxes of the redispatch list, hence 32
    // combinations. Bit b of combo stands for boxes[b]: combination 19 is 1 + 2 + 16 and ticks
    // AGUARDANDO, CONFERENCIA_FISICA and CONCLUIDO.
    void redispatchList() {
        QFETCH(int, empresa);
        QFETCH(int, fromOffset);
        QFETCH(int, toOffset);
        Plant plant;
        plant.load(raw);
        const char* boxes[] = {"AGUARDANDO", "CONFERENCIA_FISICA", "ACEITO", "RECUSADO", "CONCLUIDO"};
        QSet<QString> texts;
        int listed = 0;
        for (int combo = 0; combo < 32; ++combo) {
            Filter f = filterFor(empresa, fromOffset, toOffset);
            for (int b = 0; b < 5; ++b) f.boxes.insert(QString::fromLatin1(boxes[b]), bool(combo & (1 << b)));
            Query q(QStringLiteral("Data_Base"));
            q.loadSql(QStringLiteral("supply_check/q_redespacho"));
            bindFilter(q, f);
            q.open();
            QCOMPARE(columnsOf(q), kRedispatchColumns);
            QString kinds;
            for (int i = 0; i < q.fieldCount(); ++i) kinds += kindOf(q.fieldAt(i));
            QCOMPARE(kinds, kRedispatchKinds);
            const QVector<ListRow> want = expectedRedispatches(plant, f);
            QString why;
            QVERIFY2(sameRows(rowsOf(q), want, kRedispatchColumns, &why),
                     qPrintable(describe(f) + QStringLiteral(": ") + why));
            listed += want.size();
            for (const ListRow& r : want) texts << r.values[11];
        }
        QVERIFY2(listed > 0, "the demo lists nothing here");
        if (fromOffset == -7)
            QCOMPARE(texts,
                     (QSet<QString>{"Aguardando", "Conferência Física", "Aceito", "Recusado", "Concluído"}));
        // Makes sure that the upper bound is really put to the test. If the demo had no redispatch
        // of this company expected today at some hour, the statement could treat the last day as a
        // whole day and still match.
        if (fromOffset == 0) {
            // an order expected today after midnight lies outside a window that ends today
            bool lateToday = false;
            for (const Order& o : plant.orders)
                lateToday = lateToday || (o.redespacho == 1 && o.empresa == empresa &&
                                          o.previsao.toDateTime().date() == today &&
                                          o.previsao.toDateTime().time() != QTime(0, 0));
            QVERIFY2(lateToday, "the demo has no redispatch expected today after midnight");
        }
    }

    // A redispatch closed without closing user or date is listed under no box; the list's code
    // column is 'P' for a redispatch without situation.
    void redispatchSituationEdges() {
        // Order 90000001 becomes 'F' without closing data and 90000005 loses its situation. The
        // expected date is today's midnight, the only instant that filterFor(1, 0, 0) admits, and
        // company and approval are set so that no other condition can keep an order out.
        rawExec(QStringLiteral(
            "UPDATE kavro_mat.ordem_compra SET codigo_empresa = 1, previsao_entrega = current_date, aprovado "
            "= 'S',"
            " situacao_redespacho = CASE numero_ordem_compra WHEN 90000001 THEN 'F' ELSE NULL END,"
            " usuario_fechamento_redespacho = NULL, data_fechamento_redespacho = NULL"
            " WHERE numero_ordem_compra IN (90000001, 90000005)"));
        // An UPDATE that matches no row is no error, so the two orders are confirmed to exist and
        // to be redispatches. Otherwise the absence of 90000001 below could have a trivial cause.
        QCOMPARE(rawScalar(QStringLiteral("SELECT count(*) FROM kavro_mat.ordem_compra WHERE "
                                          "numero_ordem_compra IN (90000001, 90000005) AND redespacho = 1"))
                     .toInt(),
                 2);
        Query q(QStringLiteral("Data_Base"));
        q.loadSql(QStringLiteral("supply_check/q_redespacho"));
        Filter f = filterFor(1, 0, 0);
        f.boxes = {{"AGUARDANDO", true},
                   {"CONFERENCIA_FISICA", true},
                   {"ACEITO", true},
                   {"RECUSADO", true},
                   {"CONCLUIDO", true}};
        bindFilter(q, f);
        q.open();
        QHash<QString, QString> situation;
        for (q.first(); !q.eof(); q.next())
            situation.insert(q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asString(),
                             q.fieldByName(QStringLiteral("SITUACAO")).asString());
        // Absent although every box is ticked, because its letter 'F' is listed only with closing
        // user and date. The other order shows that the query as a whole does return rows.
        QVERIFY(!situation.contains(QStringLiteral("90000001")));
        QCOMPARE(situation.value(QStringLiteral("90000005")), QStringLiteral("P"));
    }

    // Each row sets a login, an optional extra permission row and the companies then expected.
    // Matching ignores the case of the stored name, and a row for the group role kavro_user also
    // works for kavro_demo, while one for another login does not. Company 150 has three digits, so
    // its code appears as "(###)".
    void companyList_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("extraRows");
        QTest::addColumn<QStringList>("expected");
        const QString c1 = QStringLiteral("1:( 01) Frigorífico Kavro S.A. - Matriz");
        const QString c2 = QStringLiteral("2:( 02) Frigorífico Kavro S.A. - Filial Sul");
        const QString c3 = QStringLiteral("3:( 03) Kavro Centro de Distribuição Ltda.");
        const QString c150 = QStringLiteral("150:(###) Armazém Avançado");
        QTest::newRow("superuser: every company") << ""
                                                  << "" << QStringList{c1, c2, c3, c150};
        QTest::newRow("demo login: its two plants") << "kavro_demo"
                                                    << "" << QStringList{c1, c2};
        QTest::newRow("row in capitals") << "kavro_demo"
                                         << "('KAVRO_DEMO', 150)" << QStringList{c1, c2, c150};
        QTest::newRow("row for a group role") << "kavro_demo"
                                              << "('kavro_user', 3)" << QStringList{c1, c2, c3};
        QTest::newRow("row for another login") << "kavro_demo"
                                               << "('postgres', 150)" << QStringList{c1, c2};
    }
    void companyList() {
        QFETCH(QString, login);
        QFETCH(QString, extraRows);
        QFETCH(QStringList, expected);
        // Both inserts go through raw, which keeps its own login; after the next step host has
        // only the rights of the tested login. The login change is not undone here, because the
        // host connection ends with the data row.
        rawExec(QStringLiteral(
            "INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES (150, 'Armazém Avançado')"));
        if (!extraRows.isEmpty())
            rawExec(QStringLiteral("INSERT INTO kavro.usuario_empresa (usuario, codigo_empresa) VALUES ") +
                    extraRows);
        if (!login.isEmpty()) execSql(QStringLiteral("SET SESSION AUTHORIZATION ") + login);
        Query q(QStringLiteral("Data_Base"));
        q.loadSql(QStringLiteral("supply_check/q_empresa"));
        q.open();
        QCOMPARE(columnsOf(q), (QStringList{"CODIGO_EMPRESA", "RAZAO_SOCIAL"}));
        QStringList got;
        for (q.first(); !q.eof(); q.next())
            got << q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asString() + QLatin1Char(':') +
                       q.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString();
        // Compared as an ordered list, so the statement's sorting is checked together with its
        // permissions.
        QCOMPARE(got, expected);
        // a company that does not exist is never permitted, not even to a superuser
        Query p(QStringLiteral("Data_Base"));
        p.setSql({QStringLiteral("SELECT kavro.permissao_empresa(:C) AS P")});
        p.paramByName(QStringLiteral("C")).setAsFloat(9999);
        p.open();
        QCOMPARE(p.fieldByName(QStringLiteral("P")).asInteger(), 0);
    }

    // Starting a check the way the check screen does: the order's concluded checks go under key 1,
    // the procedure makes a new check unless the order still has one that is not concluded, and the
    // detail's header finds exactly the check to go on with.
    void generatedCheck_data() {
        QTest::addColumn<double>("numero");
        QTest::addColumn<int>("concludedChecks");
        QTest::addColumn<bool>("generates");
        QTest::newRow("order without checks, one material on two lines") << 90000050.0 << 0 << true;
        QTest::newRow("order with two concluded checks") << 90000019.0 << 2 << true;
        QTest::newRow("order with a check in counting: no second one") << 90000003.0 << 0 << false;
    }
    // Follows one check from its creation to the first entries of the detail form, or, for an
    // order that already has one in counting, proves that no second one is made. The steps build
    // on each other: the concluded ids have to be stored under key 1 before the procedure runs,
    // and the new id found afterwards is used by the item and header statements.
    void generatedCheck() {
        QFETCH(double, numero);
        QFETCH(int, concludedChecks);
        QFETCH(bool, generates);
        const double ano = today.year();
        // Reads the ids of the order's checks in any situation through raw, unlike
        // existingChecks(). The fixed order lets two snapshots be compared directly as lists.
        auto allChecks = [&] {
            QSqlQuery q(raw);
            q.exec(
                QStringLiteral("SELECT id_conferencia_fisica_oc::float8 FROM kavro_mat.conferencia_fisica_oc"
                               " WHERE ano_ordem_compra = %1 AND numero_ordem_compra = %2 ORDER BY 1")
                    .arg(qint64(ano))
                    .arg(qint64(numero)));
            QList<double> ids;
            while (q.next()) ids << q.value(0).toDouble();
            return ids;
        };
        const QList<double> checksBefore = allChecks();
        const QList<double> older = existingChecks(ano, numero);
        QCOMPARE(older.size(), concludedChecks);
        // Clears key 1 first, so that it ends up holding exactly the concluded checks of this
        // order. With order 90000050 there are none and the key stays empty.
        execSql(QStringLiteral("DELETE FROM kavro.clausula_in WHERE chave = 1"));
        for (double id : older) {
            Query ins(QStringLiteral("Data_Base"));
            ins.setSql(
                {QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (:CHAVE, :DADOS)")});
            ins.paramByName(QStringLiteral("CHAVE")).setAsInteger(1);
            ins.paramByName(QStringLiteral("DADOS")).setAsFloat(id);
            ins.execSQL();
        }
        // Server times taken just before and after the call enclose the creation time stored for
        // the new check. Both come from kavro.sysdate(), so a difference between client and server
        // clock plays no part.
        const QDateTime before = rawScalar(QStringLiteral("SELECT kavro.sysdate()")).toDateTime();
        callProcedure(QStringLiteral("KAVRO_MAT.GERA_CONFERENCIA_FISICA_OC"), ano, numero);
        const QDateTime after = rawScalar(QStringLiteral("SELECT kavro.sysdate()")).toDateTime();

        const QList<double> now = allChecks();
        if (!generates) {
            // The whole id list is compared, not just its length, so replacing the existing check
            // by another one would be noticed as well.
            QCOMPARE(now, checksBefore);
            // the detail's header, opened without an ID, finds the check in counting and only it
            Query h(QStringLiteral("Data_Base"));
            h.loadSql(QStringLiteral("supply_check/compras_cabecalho"));
            h.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(0);
            h.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
            h.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
            h.open();
            QCOMPARE(h.recordCount(), 1);
            QCOMPARE(h.fieldByName(QStringLiteral("SITUACAO")).asString(), QStringLiteral("A"));
            QVERIFY(
                checksBefore.contains(h.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat()));
            return;
        }
        // Exactly one check was added, so the single id missing from the earlier snapshot must be
        // the new one; 0 would mean that none was found.
        QCOMPARE(now.size(), checksBefore.size() + 1);
        double newId = 0;
        for (double id : now)
            if (!checksBefore.contains(id)) newId = id;
        QVERIFY(newId > 0);
        // Ids are whole numbers held in doubles, so half a unit below the maximum admits the
        // maximum alone: with a highest id of 12, 12 > 11.5 holds and 11 fails.
        QVERIFY(newId >
                *std::max_element(now.begin(), now.end()) - 0.5);  // the newest check has the highest ID

        QSqlQuery c(raw);
        QVERIFY(
            c.exec(QStringLiteral(
                       "SELECT situacao, usuario_criacao, data_criacao, usuario_fechamento, data_fechamento,"
                       " numero_nota_entrada, sequencial_nota_entrada"
                       " FROM kavro_mat.conferencia_fisica_oc WHERE id_conferencia_fisica_oc = %1")
                       .arg(qint64(newId))));
        QVERIFY(c.next());
        QCOMPARE(c.value(0).toString(), QStringLiteral("A"));
        QCOMPARE(c.value(1).toString(), TestDatabase::user());
        QVERIFY(c.value(2).toDateTime() >= before && c.value(2).toDateTime() <= after);
        // Columns 3 to 6 are closing user, closing date, invoice number and invoice sequence. A
        // new check has to start with all of them NULL.
        for (int i = 3; i < 7; ++i) QVERIFY(c.value(i).isNull());

        // one item per distinct material of the order, nothing counted
        const QString itemsSql =
            QStringLiteral(
                "SELECT string_agg(codigo_material::text, ',' ORDER BY codigo_material), count(*), "
                "count(quantidade_conferida),"
                " bool_and(ano_ordem_compra = %1 AND numero_ordem_compra = %2)"
                " FROM kavro_mat.item_conferencia_fisica_oc WHERE id_conferencia_fisica_oc = %3")
                .arg(qint64(ano))
                .arg(qint64(numero))
                .arg(qint64(newId));
        QSqlQuery it(raw);
        QVERIFY(it.exec(itemsSql));
        QVERIFY(it.next());
        // Distinct materials of the order lines as one string. PostgreSQL lets an aggregate with
        // DISTINCT sort only by its own argument, so this list sorts by the text of the code,
        // while the items above sort by the code itself; for the comparison both have to give the
        // same sequence.
        const QString materials =
            rawScalar(
                QStringLiteral(
                    "SELECT string_agg(DISTINCT codigo_material::text, ',' ORDER BY codigo_material::text)"
                    " FROM kavro_mat.item_compra WHERE ano_ordem_compra = %1 AND numero_ordem_compra = %2")
                    .arg(qint64(ano))
                    .arg(qint64(numero)))
                .toString();
        QVERIFY(!materials.isEmpty());
        QCOMPARE(it.value(0).toString(), materials);
        // The distinct codes are counted by splitting at the commas: two codes make two parts. If
        // the procedure made one item per line, the order with one material on two lines would
        // fail here.
        QCOMPARE(it.value(1).toInt(), int(materials.split(QLatin1Char(',')).size()));
        QCOMPARE(it.value(2).toInt(), 0);
        QCOMPARE(it.value(3).toBool(), true);

        // the detail's header, opened without an ID, finds the new check and only it
        Query h(QStringLiteral("Data_Base"));
        h.loadSql(QStringLiteral("supply_check/compras_cabecalho"));
        h.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(0);
        h.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        h.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
        h.open();
        QCOMPARE(h.recordCount(), 1);
        QCOMPARE(h.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(), newId);
        QCOMPARE(h.fieldByName(QStringLiteral("SITUACAO")).asString(), QStringLiteral("A"));
        QCOMPARE(h.fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString(), QStringLiteral("Aguardando"));
        QCOMPARE(h.fieldByName(QStringLiteral("DOCUMENTO_OC")).asString(),
                 QStringLiteral("%1/%2").arg(qint64(ano)).arg(qint64(numero)));

        Query items(QStringLiteral("Data_Base"));
        items.loadSql(QStringLiteral("supply_check/compras_itens"));
        items.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        items.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
        items.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(newId);
        items.open();
        QCOMPARE(columnsOf(items), (QStringList{"CODIGO_MATERIAL", "MATERIAL", "CODIGO_UNIDADE_MEDIDA",
                                                "QUANTIDADE_CONFERIDA", "ID_ITEM_CONFERENCIA_FISICA_OC"}));
        QCOMPARE(items.recordCount(), it.value(1).toInt());

        // counting and the document, through the detail's update statements
        auto counted = [&] {
            Query q(QStringLiteral("Data_Base"));
            q.loadSql(QStringLiteral("supply_check/existe_quantidade_conferida"));
            q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(newId);
            q.open();
            return q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat();
        };
        QCOMPARE(counted(), 0.0);
        items.first();
        // Writes the first item as the detail form does, giving the old values along with the new
        // one. A cleared parameter has no value to show its type, so the type is stated. One
        // affected row means that the NULL the form read was matched with the stored NULL, which a
        // plain "=" in SQL would not do.
        Query u(QStringLiteral("Data_Base"));
        u.loadSql(QStringLiteral("supply_check/compras_itens_update"));
        u.paramByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(7.5);
        u.paramByName(QStringLiteral("OLD_ID_ITEM_CONFERENCIA_FISICA_OC"))
            .setAsFloat(items.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).asFloat());
        // the statement states the item and the check as the form read them
        u.paramByName(QStringLiteral("OLD_QUANTIDADE_CONFERIDA")).setDataType(FieldType::Float);
        u.paramByName(QStringLiteral("OLD_QUANTIDADE_CONFERIDA")).clear();
        u.paramByName(QStringLiteral("SITUACAO_EXIBIDA")).setAsString(QStringLiteral("A"));
        u.execSQL();
        QCOMPARE(u.rowsAffected(), 1);
        QCOMPARE(counted(), 7.5);

        Query hu(QStringLiteral("Data_Base"));
        hu.loadSql(QStringLiteral("supply_check/compras_cabecalho_update"));
        hu.paramByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).setAsFloat(4321);
        hu.paramByName(QStringLiteral("SERIE")).setAsString(QStringLiteral("2"));
        hu.paramByName(QStringLiteral("OLD_ID_CONFERENCIA_FISICA_OC")).setAsFloat(newId);
        hu.paramByName(QStringLiteral("SITUACAO_EXIBIDA")).setAsString(QStringLiteral("A"));
        // The form read these columns as NULL, so the old values are cleared parameters. The loop
        // gives all three the string type; the invoice number is numeric and gets its proper type
        // just after.
        for (const char* name : {"OLD_NUMERO_NOTA_ENTRADA", "OLD_SERIE", "OLD_USUARIO_FECHAMENTO"}) {
            hu.paramByName(QLatin1String(name)).setDataType(FieldType::String);
            hu.paramByName(QLatin1String(name)).clear();
        }
        hu.paramByName(QStringLiteral("OLD_NUMERO_NOTA_ENTRADA")).setDataType(FieldType::Float);
        hu.paramByName(QStringLiteral("OLD_DATA_FECHAMENTO")).setDataType(FieldType::DateTime);
        hu.paramByName(QStringLiteral("OLD_DATA_FECHAMENTO")).clear();
        hu.execSQL();
        QCOMPARE(hu.rowsAffected(), 1);
        // Reopens the same header query by id this time. Key 1 is emptied in between, so the check
        // has to be found by its own id and not with the help of the stored list. The values read
        // back are those written by the update.
        h.close();
        h.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(newId);
        execSql(QStringLiteral("DELETE FROM kavro.clausula_in WHERE chave = 1"));
        h.open();
        QCOMPARE(h.recordCount(), 1);
        QCOMPARE(h.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat(), 4321.0);
        QCOMPARE(h.fieldByName(QStringLiteral("SERIE")).asString(), QStringLiteral("2"));
    }

    // Linking the entry invoice by number, series, supplier and company.
    void linkingTheInvoice_data() {
        QTest::addColumn<double>("numero");
        QTest::addColumn<double>("notaEntrada");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("one invoice matches") << 90000003.0 << 1035.0 << "linked";
        QTest::newRow("no invoice matches") << 90000003.0 << 424242.0 << "none";
        QTest::newRow("two invoices match") << 90000005.0 << 1055.0 << "refused";
    }
    void linkingTheInvoice() {
        QFETCH(double, numero);
        QFETCH(double, notaEntrada);
        QFETCH(QString, outcome);
        QSqlQuery c(raw);
        QVERIFY(
            c.exec(QStringLiteral("SELECT cf.id_conferencia_fisica_oc::float8, oc.codigo_fornecedor::float8, "
                                  "oc.codigo_empresa::float8"
                                  " FROM kavro_mat.conferencia_fisica_oc cf JOIN kavro_mat.ordem_compra oc"
                                  " ON oc.ano_ordem_compra = cf.ano_ordem_compra AND oc.numero_ordem_compra "
                                  "= cf.numero_ordem_compra"
                                  " WHERE cf.numero_ordem_compra = %1 AND cf.situacao = 'A'")
                       .arg(qint64(numero))));
        QVERIFY(c.next());
        const double id = c.value(0).toDouble(), fornecedor = c.value(1).toDouble(),
                     empresa = c.value(2).toDouble();
        const QString matchSql =
            QStringLiteral(
                "SELECT count(*) FROM kavro_mat.nota_entrada WHERE nota_entrada = %1 AND serie = '1'"
                " AND codigo_fornecedor = %2 AND codigo_empresa = %3")
                .arg(qint64(notaEntrada))
                .arg(qint64(fornecedor))
                .arg(qint64(empresa));
        // Confirms against the demo tables that the number of matching invoices is really 1, 0 or
        // 2. Changed demo data then fails here and not in the statement under test.
        QCOMPARE(rawScalar(matchSql).toInt(), outcome == QLatin1String("linked") ? 1
                                              : outcome == QLatin1String("none") ? 0
                                                                                 : 2);
        // Puts some existing invoice into the check beforehand. Only so can the test see that a
        // missing match clears the link, and that a refused one leaves the earlier link alone;
        // with NULL at the start neither would show.
        rawExec(QStringLiteral("UPDATE kavro_mat.conferencia_fisica_oc SET sequencial_nota_entrada ="
                               " (SELECT min(sequencial_nota_entrada) FROM kavro_mat.nota_entrada) WHERE "
                               "id_conferencia_fisica_oc = %1")
                    .arg(qint64(id)));

        Query q(QStringLiteral("Data_Base"));
        q.loadSql(QStringLiteral("supply_check/atualiza_nota_entrada"));
        q.paramByName(QStringLiteral("NOTA_ENTRADA")).setAsFloat(notaEntrada);
        q.paramByName(QStringLiteral("SERIE")).setAsString(QStringLiteral("1"));
        q.paramByName(QStringLiteral("CODIGO_FORNECEDOR")).setAsFloat(fornecedor);
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(empresa);
        q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(id);
        q.paramByName(QStringLiteral("SITUACAO_EXIBIDA")).setAsString(QStringLiteral("A"));
        const QString linkSql = QStringLiteral(
                                    "SELECT sequencial_nota_entrada FROM kavro_mat.conferencia_fisica_oc "
                                    "WHERE id_conferencia_fisica_oc = %1")
                                    .arg(qint64(id));
        const QVariant before = rawScalar(linkSql);
        if (outcome == QLatin1String("refused")) {
            try {
                q.execSQL();
                QFAIL("the link did not fail");
            } catch (const Error& e) {
                // 21000 is the standard SQLSTATE for a cardinality violation, raised when a
                // subquery used as a single value returns more than one row. The message routine
                // is then asked on the same session and must know that code.
                QCOMPARE(e.sqlState(), QStringLiteral("21000"));
                QCOMPARE(serverMessage(e.message()),
                         QStringLiteral("Mais de um registro encontrado onde se esperava apenas um. "
                                        "Verifique os dados informados."));
            }
            QCOMPARE(rawScalar(linkSql), before);
            return;
        }
        q.execSQL();
        // One row counts as written in both remaining cases: without a matching invoice the check
        // is still updated, and its link becomes NULL.
        QCOMPARE(q.rowsAffected(), 1);
        const QVariant linked = rawScalar(linkSql);
        if (outcome == QLatin1String("none")) {
            QVERIFY(linked.isNull());
        } else {
            // Both numbers pass through norm(), so they are compared as text of 15 digits,
            // independent of the numeric type in which the driver returns them.
            QCOMPARE(norm(QVariant(linked.toDouble())),
                     norm(QVariant(
                         rawScalar(QStringLiteral(
                                       "SELECT sequencial_nota_entrada::float8 FROM kavro_mat.nota_entrada"
                                       " WHERE nota_entrada = %1")
                                       .arg(qint64(notaEntrada)))
                             .toDouble())));
        }
    }

    // The batched item write of each detail form writes an item only while its check (or redispatch
    // order) is the one shown and stands in the situation shown, and while the item still holds the
    // quantity read; the positions of the items not written come back.
    void itemBatchWritesOnlyUnderWhatIsShown_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("change");  // what differs from what the form read
        QTest::addColumn<QList<int>>("refused");  // positions not written (0: all of them)
        // Makes eight rows, four situations for each of the two statements. The refused positions
        // count from 1, which leaves 0 free to stand for the whole batch.
        for (const char* statement : {"compras_itens_update_lote", "redespacho_itens_update_lote"}) {
            QTest::addRow("%s, as shown", statement) << statement << "none" << QList<int>{};
            QTest::addRow("%s, other situation", statement) << statement << "situation" << QList<int>{0};
            QTest::addRow("%s, other check or order", statement) << statement << "owner" << QList<int>{0};
            QTest::addRow("%s, first item counted meanwhile", statement)
                << statement << "item" << QList<int>{1};
        }
    }
    // One body for both forms; check selects table, key column and parameter names. The quantities
    // are cleared, the items read, one circumstance changed, and the batch then sent with what was
    // read before the change.
    void itemBatchWritesOnlyUnderWhatIsShown() {
        QFETCH(QString, statement);
        QFETCH(QString, change);
        QFETCH(QList<int>, refused);
        const bool check = statement.startsWith(QLatin1String("compras"));
        const QString table = check ? QStringLiteral("kavro_mat.item_conferencia_fisica_oc")
                                    : QStringLiteral("kavro_mat.ordem_compra_redespacho");
        const QString key = check ? QStringLiteral("id_item_conferencia_fisica_oc")
                                  : QStringLiteral("id_ordem_compra_redespacho");
        // the purchase check of order 3 (open), or the redispatch of order 5 (waiting)
        const qint64 owner = check ? rawScalar(QStringLiteral("SELECT id_conferencia_fisica_oc FROM "
                                                              "kavro_mat.conferencia_fisica_oc WHERE "
                                                              "numero_ordem_compra = 90000003 AND situacao = 'A'"))
                                         .toLongLong()
                                   : 90000005;
        const QString ofOwner = check ? QStringLiteral("id_conferencia_fisica_oc = %1").arg(owner)
                                      : QStringLiteral("numero_ordem_compra = %1").arg(owner);
        // Starts from uncounted items, so that the NULLs sent as old quantities are what the form
        // would really have read.
        rawExec(QStringLiteral("UPDATE %1 SET quantidade_conferida = NULL WHERE %2").arg(table, ofOwner));
        QSqlQuery ids(raw);
        QVERIFY(ids.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY 1").arg(key, table, ofOwner)));
        QVector<Value> idList, counted, read;
        while (ids.next()) {
            idList << Value::fromDouble(ids.value(0).toDouble());
            // The size already includes the id just added, so the first item gets 1.5 and the
            // second 2.5. Distinct values show at the end that each quantity reached its own item.
            // The three lists grow together, because position i in each of them describes the same
            // item.
            counted << Value::fromDouble(idList.size() + 0.5);
            read << Value::null();
        }
        // With a single item, refusing the first and refusing the whole batch would look the same.
        QVERIFY(idList.size() >= 2);
        // Someone else counts the first item after it was read. The old quantity sent for it is
        // still NULL while 9 is stored, so that position alone must be refused and the rest
        // written.
        if (change == QLatin1String("item"))
            rawExec(QStringLiteral("UPDATE %1 SET quantidade_conferida = 9 WHERE %2 = %3")
                        .arg(table, key)
                        .arg(idList.first().toInt64()));

        Query q(QStringLiteral("Data_Base"));
        q.loadSql(QStringLiteral("supply_check/") + statement);
        q.paramByName(check ? QStringLiteral("OLD_ID_ITEM_CONFERENCIA_FISICA_OC") : key).setList(FieldType::Float, idList);
        q.paramByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setList(FieldType::Float, counted);
        q.paramByName(QStringLiteral("OLD_QUANTIDADE_CONFERIDA")).setList(FieldType::Float, read);
        const bool situation = change == QLatin1String("situation");
        // Open checks stand in 'A' and waiting redispatches in 'P'; 'F' is a wrong situation for
        // either and must block the whole batch.
        q.paramByName(QStringLiteral("SITUACAO_EXIBIDA"))
            .setAsString(check ? (situation ? QStringLiteral("F") : QStringLiteral("A"))
                               : (situation ? QStringLiteral("F") : QStringLiteral("P")));
        // another open check, or another waiting redispatch order (order 33)
        const bool other = change == QLatin1String("owner");
        if (check) {
            q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC"))
                .setAsFloat(other ? rawScalar(QStringLiteral("SELECT id_conferencia_fisica_oc FROM "
                                                             "kavro_mat.conferencia_fisica_oc WHERE "
                                                             "numero_ordem_compra = 90000027 AND situacao = 'A'"))
                                        .toDouble()
                                  : double(owner));
        } else {
            q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(today.year());
            q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(other ? 90000033 : 90000005);
        }
        // Opened and not executed, because the statement writes and also returns rows: the
        // positions it did not write. The order in which they come back is left open, hence the
        // sort below.
        q.open();
        QList<int> notWritten;
        for (q.first(); !q.eof(); q.next()) notWritten << q.fieldAt(0).asInteger();
        std::sort(notWritten.begin(), notWritten.end());
        QList<int> expected = refused;
        // Expands the marker into every position: with three items, 0 becomes 1, 2, 3.
        if (expected == QList<int>{0}) {
            expected.clear();
            for (int i = 1; i <= idList.size(); ++i) expected << i;
        }
        QCOMPARE(notWritten, expected);
        // Checks the tables and not just the reported positions. A written item holds i + 1.5,
        // matching the quantities set up above. A refused one keeps what it had: 9 where another
        // count came in between, otherwise NULL.
        for (int i = 0; i < idList.size(); ++i) {
            const QVariant stored = rawScalar(QStringLiteral("SELECT quantidade_conferida::float8 FROM %1 WHERE %2 = %3")
                                                  .arg(table, key)
                                                  .arg(idList.at(i).toInt64()));
            if (expected.contains(i + 1))
                QVERIFY(change == QLatin1String("item") ? stored.toDouble() == 9 : stored.isNull());
            else
                QCOMPARE(stored.toDouble(), i + 1.5);
        }
    }

    // Closing writes the closing user and date; reopening clears them. The statements choose. A
    // form that shows another situation than the stored one changes nothing, and a check is
    // neither closed nor reopened while none of its quantities is counted.
    void closeAndReopen_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("shown");      // the situation the form shows ("X": the stored one)
        QTest::addColumn<QString>("quantities");  // the check's items: "counted", "zero" or "none"
        QTest::newRow("check closed") << "fecha_conferencia"
                                      << "F"
                                      << "X"
                                      << "counted";
        QTest::newRow("check reopened") << "fecha_conferencia"
                                        << "A"
                                        << "X"
                                        << "counted";
        QTest::newRow("check closed by a form that showed it waiting") << "fecha_conferencia"
                                                                       << "F"
                                                                       << "A"
                                                                       << "counted";
        QTest::newRow("check closed with every quantity 0") << "fecha_conferencia"
                                                            << "F"
                                                            << "X"
                                                            << "zero";
        QTest::newRow("check reopened without a quantity") << "fecha_conferencia"
                                                           << "A"
                                                           << "X"
                                                           << "none";
        QTest::newRow("redispatch closed") << "fecha_redespacho"
                                           << "F"
                                           << "X"
                                           << "none";
        QTest::newRow("redispatch reopened") << "fecha_redespacho"
                                             << "P"
                                             << "X"
                                             << "none";
        QTest::newRow("redispatch reopened by a form that showed it waiting") << "fecha_redespacho"
                                                                              << "P"
                                                                              << "P"
                                                                              << "none";
    }
    void closeAndReopen() {
        QFETCH(QString, statement);
        QFETCH(QString, situation);
        QFETCH(QString, shown);
        QFETCH(QString, quantities);
        const bool check = statement == QLatin1String("fecha_conferencia");
        // True if nothing may change: the form shows another letter than the stored "X", or a
        // check has no counted quantity. It decides the expected row count, the expected letter
        // and the expected closing data below.
        const bool stale = shown != QLatin1String("X") || (check && quantities != QLatin1String("counted"));
        const double ano = today.year();
        const double numero = check ? 90000003 : 90000001;
        const double id =
            rawScalar(
                QStringLiteral("SELECT id_conferencia_fisica_oc::float8 FROM kavro_mat.conferencia_fisica_oc"
                               " WHERE numero_ordem_compra = 90000003"))
                .toDouble();
        // start from the opposite state with other closing data
        if (check) {
            // The made-up letter differs from 'F', 'A' and 'P', so closing and reopening both have
            // to change it. The foreign user and the old date make it visible whether the closing
            // data was replaced, cleared or left alone.
            rawExec(
                QStringLiteral(
                    "UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'X', usuario_fechamento = 'OUTRO',"
                    " data_fechamento = TIMESTAMP '2001-01-01 10:00:00' WHERE id_conferencia_fisica_oc = %1")
                    .arg(qint64(id)));
            // Sets all items of the check alike: 2.5 for counted, 0 for zero, NULL for none.
            rawExec(QStringLiteral("UPDATE kavro_mat.item_conferencia_fisica_oc SET quantidade_conferida = %1"
                                   " WHERE id_conferencia_fisica_oc = %2")
                        .arg(quantities == QLatin1String("counted") ? QStringLiteral("2.5")
                             : quantities == QLatin1String("zero")  ? QStringLiteral("0")
                                                                    : QStringLiteral("NULL"))
                        .arg(qint64(id)));
        } else {
            rawExec(
                QStringLiteral("UPDATE kavro_mat.ordem_compra SET situacao_redespacho = 'X', "
                               "usuario_fechamento_redespacho = 'OUTRO',"
                               " data_fechamento_redespacho = TIMESTAMP '2001-01-01 10:00:00' WHERE "
                               "numero_ordem_compra = 90000001"));
        }
        Query q(QStringLiteral("Data_Base"));
        q.loadSql(QStringLiteral("supply_check/") + statement);
        q.paramByName(QStringLiteral("SITUACAO_EXIBIDA")).setAsString(shown);
        if (check) {
            // the session's user and the server's date come from the server itself
            q.paramByName(QStringLiteral("SITUACAO")).setAsString(situation);
            q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(id);
            // The check statement also receives the closing user and date the form displayed. They
            // equal the stored ones here, so only the situation or the quantities can be the
            // reason for a refusal.
            q.paramByName(QStringLiteral("USUARIO_FECHAMENTO_EXIBIDO")).setAsString(QStringLiteral("OUTRO"));
            q.paramByName(QStringLiteral("DATA_FECHAMENTO_EXIBIDA"))
                .setAsDateTime(toTDateTime(QDateTime(QDate(2001, 1, 1), QTime(10, 0))));
        } else {
            // The redispatch statement, in contrast, is given the closing user and date to write.
            // The parameters are filled in for reopening too, where the statement has to store
            // NULL regardless.
            q.paramByName(QStringLiteral("SITUACAO_REDESPACHO")).setAsString(situation);
            q.paramByName(QStringLiteral("USUARIO_FECHAMENTO_REDESPACHO")).setAsString(QStringLiteral("RECEBEDOR"));
            q.paramByName(QStringLiteral("DATA_FECHAMENTO_REDESPACHO")).setAsDate(toTDateTime(today));
            q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
            q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        }
        q.execSQL();
        QCOMPARE(q.rowsAffected(), stale ? 0 : 1);
        // From here on situation means the letter expected in the table: the requested one, or the
        // "X" from the start if the change was refused.
        if (stale) situation = QStringLiteral("X");

        Query s(QStringLiteral("Data_Base"));
        s.loadSql(check ? QStringLiteral("supply_check/busca_situacao_conferencia")
                        : QStringLiteral("supply_check/busca_situacao_redespacho"));
        if (check) {
            s.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(id);
        } else {
            s.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
            s.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        }
        s.open();
        QCOMPARE(s.fieldAt(0).asString(), situation);

        QSqlQuery r(raw);
        // Returns what is stored and, beside it, what closing should have stored: the server's own
        // user and day for a check, the passed name and the current date for a redispatch. That
        // lets one set of comparisons serve both cases.
        QVERIFY(r.exec(
            check ? QStringLiteral(
                        "SELECT usuario_fechamento, data_fechamento, session_user, CAST(kavro.sysdate() AS date)"
                        " FROM kavro_mat.conferencia_fisica_oc WHERE id_conferencia_fisica_oc = %1")
                        .arg(qint64(id))
                  : QStringLiteral("SELECT usuario_fechamento_redespacho, data_fechamento_redespacho,"
                                   " 'RECEBEDOR', current_date FROM kavro_mat.ordem_compra"
                                   " WHERE numero_ordem_compra = 90000001")));
        QVERIFY(r.next());
        // Three outcomes: a refused change leaves the old user and date, closing stores the user
        // and the day at midnight without a time, and reopening clears both.
        if (stale) {
            QCOMPARE(r.value(0).toString(), QStringLiteral("OUTRO"));
            QCOMPARE(r.value(1).toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(10, 0)));
        } else if (situation == QLatin1String("F")) {
            QCOMPARE(r.value(0).toString(), r.value(2).toString());
            QCOMPARE(r.value(1).toDateTime(), r.value(3).toDate().startOfDay());
        } else {
            QVERIFY(r.value(0).isNull());
            QVERIFY(r.value(1).isNull());
        }
    }

    // Oracle reads '' as NULL: a situation column holding '' is shown, listed and defaulted as one
    // holding NULL by every statement of the screens. The demo's situations are made NULL in part,
    // then those NULLs become ''; the screens must not tell the two apart.
    void emptySituationReadsAsNull_data() {
        QTest::addColumn<QString>("column");  // table.column
        QTest::addColumn<QString>("some");    // the rows made NULL
        QTest::newRow("check situation") << "kavro_mat.conferencia_fisica_oc.situacao"
                                         << "id_conferencia_fisica_oc::bigint % 3 = 0";
        QTest::newRow("redispatch situation") << "kavro_mat.ordem_compra.situacao_redespacho"
                                              << "numero_ordem_compra::bigint % 5 = 0";
        QTest::newRow("invoice situation") << "kavro_mat.nota_entrada.situacao"
                                           << "sequencial_nota_entrada::bigint % 2 = 0";
    }
    void emptySituationReadsAsNull() {
        QFETCH(QString, column);
        QFETCH(QString, some);
        // Splits the name at its dots: "kavro_mat.nota_entrada.situacao" gives the table
        // "kavro_mat.nota_entrada" and the column "situacao".
        const QString table = column.section(QLatin1Char('.'), 0, 1);
        const QString name = column.section(QLatin1Char('.'), 2);
        // What the screens show: both lists of every company over two weeks with every box ticked,
        // the detail's header of every check and the redispatch situation of every order.
        auto screens = [&] {
            QStringList shown;
            auto rows = [&](Query& q, const QString& what) {
                q.open();
                for (q.first(); !q.eof(); q.next()) {
                    QStringList r;
                    for (int i = 0; i < q.fieldCount(); ++i) r << q.fieldAt(i).displayText();
                    shown << what + QLatin1Char(':') + r.join(QLatin1Char('|'));
                }
            };
            for (int empresa = 1; empresa <= 3; ++empresa) {
                for (const char* list : {"qr_compras", "q_redespacho"}) {
                    Query q(QStringLiteral("Data_Base"));
                    q.loadSql(QStringLiteral("supply_check/") + QLatin1String(list));
                    Filter f = filterFor(empresa, -7, 7);
                    for (const char* box :
                         {"AGUARDANDO", "CONFERENCIA_FISICA", "ACEITO", "RECUSADO", "CONCLUIDO"})
                        if (q.params().find(QLatin1String(box))) f.boxes.insert(QLatin1String(box), true);
                    bindFilter(q, f);
                    rows(q, QLatin1String(list));
                }
            }
            QSqlQuery checks(raw);
            checks.exec(
                QStringLiteral("SELECT c.id_conferencia_fisica_oc::float8, c.ano_ordem_compra::float8, "
                               "c.numero_ordem_compra::float8"
                               " FROM kavro_mat.conferencia_fisica_oc c ORDER BY 1"));
            while (checks.next()) {
                Query h(QStringLiteral("Data_Base"));
                h.loadSql(QStringLiteral("supply_check/compras_cabecalho"));
                h.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC"))
                    .setAsFloat(checks.value(0).toDouble());
                h.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(checks.value(1).toDouble());
                h.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(checks.value(2).toDouble());
                rows(h, QStringLiteral("header"));
            }
            QSqlQuery orders(raw);
            orders.exec(
                QStringLiteral("SELECT ano_ordem_compra::float8, numero_ordem_compra::float8 FROM"
                               " kavro_mat.ordem_compra WHERE redespacho = 1 ORDER BY 2"));
            while (orders.next()) {
                Query r(QStringLiteral("Data_Base"));
                r.loadSql(QStringLiteral("supply_check/busca_situacao_redespacho"));
                r.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(orders.value(0).toDouble());
                r.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(orders.value(1).toDouble());
                rows(r, QStringLiteral("redispatch"));
            }
            return shown;
        };
        // Lets the following update store NULL even where the column is declared NOT NULL. On a
        // column that already allows NULL the command changes nothing.
        rawExec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP NOT NULL").arg(table, name));
        const QStringList stored = screens();
        rawExec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3").arg(table, name, some));
        const QStringList withNull = screens();
        // Without a visible difference the final comparison would prove little, since the chosen
        // rows might not appear on the screens at all.
        QVERIFY(withNull != stored);  // the NULLs show
        // Converts every NULL of the column, including those the demo had from the start. The
        // snapshot with NULLs was taken with both kinds present, so the two states differ in
        // nothing but NULL against ''.
        rawExec(QStringLiteral("UPDATE %1 SET %2 = '' WHERE %2 IS NULL").arg(table, name));
        QVERIFY(rawScalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ''").arg(table, name)).toInt() >
                0);
        const QStringList withEmpty = screens();
        QCOMPARE(withEmpty.size(), withNull.size());
        // Compared line by line, so that a failure shows the one row that differs and not two long
        // lists.
        for (int i = 0; i < withNull.size(); ++i) QCOMPARE(withEmpty.at(i), withNull.at(i));
    }

    // A redispatch without situation reads as waiting.
    void redispatchSituationOfANewOrder() {
        Query s(QStringLiteral("Data_Base"));
        s.loadSql(QStringLiteral("supply_check/busca_situacao_redespacho"));
        s.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(today.year());
        s.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(90000001);
        s.open();
        // Confirms the premise: the stored situation of this order is NULL, so the 'P' below comes
        // from the statement and not from the table.
        QCOMPARE(rawScalar(QStringLiteral("SELECT situacao_redespacho IS NULL FROM kavro_mat.ordem_compra "
                                          "WHERE numero_ordem_compra = 90000001"))
                     .toBool(),
                 true);
        QCOMPARE(s.fieldByName(QStringLiteral("SITUACAO_REDESPACHO")).asString(), QStringLiteral("P"));
    }

    // An unknown order is refused with the server's own text.
    void generatingForAMissingOrderFails() {
        try {
            callProcedure(QStringLiteral("KAVRO_MAT.GERA_CONFERENCIA_FISICA_OC"), 1999, 1);
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Ordem de Compra 1999/1 não encontrada.")),
                     qPrintable(e.message()));
            // P0001 is PostgreSQL's code for an exception raised by server code without a code of
            // its own.
            QCOMPARE(e.sqlState(), QStringLiteral("P0001"));
        }
        // The refusal must leave nothing behind: no check for the year 1999 may remain in the
        // table.
        QCOMPARE(
            rawScalar(
                QStringLiteral(
                    "SELECT count(*) FROM kavro_mat.conferencia_fisica_oc WHERE ano_ordem_compra = 1999"))
                .toInt(),
            0);
    }

    // The redispatch items are made once, keep what was counted, and follow materials added later.
    void redispatchItemsKeepTheirCounts() {
        const double ano = today.year();
        const double numero = 90000001;  // a redispatch never opened
        const QString countSql = QStringLiteral(
            "SELECT count(*) FROM kavro_mat.ordem_compra_redespacho WHERE numero_ordem_compra = 90000001");
        // The order starts without redispatch items, so the ones found later were made by the
        // procedure. The number of distinct materials, at least two, is the number of items to
        // expect.
        QCOMPARE(rawScalar(countSql).toInt(), 0);
        const int materials =
            rawScalar(QStringLiteral("SELECT count(DISTINCT codigo_material) FROM kavro_mat.item_compra"
                                     " WHERE numero_ordem_compra = 90000001"))
                .toInt();
        QVERIFY(materials >= 2);

        callProcedure(QStringLiteral("KAVRO_MAT.GERA_ORDEM_COMPRA_REDESPACHO"), ano, numero);
        // Keyed by item id, so comparing two maps shows both that the same items still exist and
        // that their quantities are unchanged. Items deleted and made anew would appear under
        // other ids.
        auto readItems = [&] {
            Query q(QStringLiteral("Data_Base"));
            q.loadSql(QStringLiteral("supply_check/redespacho_itens"));
            q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
            q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
            q.open();
            QMap<QString, QString> byId;  // id -> material=quantity
            for (q.first(); !q.eof(); q.next())
                byId.insert(q.fieldByName(QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO")).asString(),
                            q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString() + QLatin1Char('=') +
                                norm(q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA"))));
            return byId;
        };
        QMap<QString, QString> first = readItems();
        QCOMPARE(first.size(), materials);
        for (const QString& v : first) QVERIFY2(v.endsWith(QLatin1Char('=') + kNull), qPrintable(v));

        // count every item through the screen's update statement
        int n = 0;
        for (auto it = first.begin(); it != first.end(); ++it) {
            Query u(QStringLiteral("Data_Base"));
            u.loadSql(QStringLiteral("supply_check/redespacho_itens_update"));
            // n++ passes the old value, so the items get 12.5, 13.5 and so on. When the expected
            // text is written a few lines below, n has already moved on, hence the "n - 1" there
            // to name the same quantity.
            u.paramByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(12.5 + n++);
            u.paramByName(QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO")).setAsFloat(it.key().toDouble());
            u.paramByName(QStringLiteral("OLD_QUANTIDADE_CONFERIDA")).setDataType(FieldType::Float);
            u.paramByName(QStringLiteral("OLD_QUANTIDADE_CONFERIDA")).clear();
            // 'P' is how the screens read this order, whose situation is NULL in the demo; see
            // redispatchSituationOfANewOrder().
            u.paramByName(QStringLiteral("SITUACAO_EXIBIDA")).setAsString(QStringLiteral("P"));
            u.execSQL();
            QCOMPARE(u.rowsAffected(), 1);
            it.value() = it.value().section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + num(12.5 + n - 1);
        }
        QCOMPARE(readItems(), first);

        // A second run with unchanged materials must alter nothing: same ids, same counts, no
        // additional items.
        callProcedure(QStringLiteral("KAVRO_MAT.GERA_ORDEM_COMPRA_REDESPACHO"), ano, numero);
        QCOMPARE(readItems(), first);

        // a new material and another line of a material already there
        rawExec(QStringLiteral(
            "INSERT INTO kavro_mat.item_compra (ano_ordem_compra, numero_ordem_compra, sequencial_item, "
            "codigo_material, quantidade)"
            " SELECT ano_ordem_compra, numero_ordem_compra, 50, 1020, 3 FROM kavro_mat.ordem_compra WHERE "
            "numero_ordem_compra = 90000001"
            " UNION ALL"
            " SELECT ano_ordem_compra, numero_ordem_compra, 51, min(codigo_material), 4 FROM "
            "kavro_mat.item_compra"
            " WHERE numero_ordem_compra = 90000001 GROUP BY ano_ordem_compra, numero_ordem_compra"));
        // first was read before the insert, so it shows whether 1020 was already among the items;
        // if it had been, the expected increase by one would not hold.
        QVERIFY(!first.values().join(QLatin1Char(',')).contains(QStringLiteral("1020=")));
        callProcedure(QStringLiteral("KAVRO_MAT.GERA_ORDEM_COMPRA_REDESPACHO"), ano, numero);
        const QMap<QString, QString> third = readItems();
        QCOMPARE(third.size(), materials + 1);
        // The items counted earlier keep id, material and quantity, and the added one starts
        // uncounted.
        for (auto it = first.begin(); it != first.end(); ++it) QCOMPARE(third.value(it.key()), it.value());
        QVERIFY(third.values().contains(QStringLiteral("1020=") + kNull));
    }

    // The user's message for errors that really happen, as the data layer reports them.
    void messagesOfRealErrors_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<QString>("expected");
        QTest::newRow("duplicate key: known SQLSTATE")
            << "INSERT INTO kavro_mat.unidade_medida (codigo_unidade_medida, descricao) VALUES ('UN', 'De "
               "novo')"
            << "23505"
            << "Este registro já existe e não pode ser gravado em duplicidade.";
        QTest::newRow("known constraint beats its SQLSTATE")
            << "INSERT INTO kavro_mat.ordem_compra_redespacho (ano_ordem_compra, numero_ordem_compra, "
               "codigo_material)"
               " SELECT ano_ordem_compra, numero_ordem_compra, codigo_material FROM "
               "kavro_mat.ordem_compra_redespacho LIMIT 1"
            << "23505"
            << "Este material já consta no Redespacho desta Ordem de Compra.";
        QTest::newRow("application error: its own text")
            << "CALL kavro_mat.gera_conferencia_fisica_oc(1999, 7)"
            << "P0001"
            << "Ordem de Compra 1999/7 não encontrada.";
        QTest::newRow("unknown error: general message")
            << "SELECT 1 / 0"
            << "22012"
            << "Ocorreu um erro inesperado. Copie as informações técnicas e envie ao suporte.";
    }
    void messagesOfRealErrors() {
        QFETCH(QString, statement);
        QFETCH(QString, sqlState);
        QFETCH(QString, expected);
        // Filled in the handler and translated after it, so the call to the server comes once the
        // exception has been dealt with. If the statement does not fail, QFAIL leaves the function
        // before that point.
        QString technical;
        try {
            execSql(statement);
            QFAIL("the statement did not fail");
        } catch (const Error& e) {
            QCOMPARE(e.sqlState(), sqlState);
            technical = e.message();
        }
        QCOMPARE(serverMessage(technical), expected);
    }

    // Feeds the routine with written texts, to cover Oracle wording and odd cases that this server
    // does not produce itself. The digits 23505 occur inside 1235051 and must not be taken for a
    // code. Where 23502 and 23505 both appear, the earlier one decides. Of an Oracle application
    // error only its own sentence remains, without the number and the call stack on the next line.
    // Unknown or empty text leads to the general sentence.
    void messagesOfTexts_data() {
        QTest::addColumn<QString>("technical");
        QTest::addColumn<QString>("expected");
        const QString general =
            QStringLiteral("Ocorreu um erro inesperado. Copie as informações técnicas e envie ao suporte.");
        QTest::newRow("Oracle constraint, schema-qualified")
            << "ORA-00001: unique constraint (KAVRO_MAT.PK_ORDEM_COMPRA) violated"
            << "Já existe uma Ordem de Compra com este ano e número.";
        QTest::newRow("Oracle code without known constraint")
            << "ORA-02292: integrity constraint (KAVRO_MAT.FK_QUALQUER) violated - child record found"
            << "Operação não permitida: o registro ainda é utilizado por outro registro.";
        QTest::newRow("Oracle application error") << "ORA-20001: Ordem de Compra não aprovada!\nORA-06512: "
                                                     "at \"KAVRO_MAT.GERA_CONFERENCIA_FISICA_OC\", line 12"
                                                  << "Ordem de Compra não aprovada!";
        QTest::newRow("constraint line of the data layer")
            << "ERROR:  23503: insert or update on table \"x\" violates foreign key constraint\nCONSTRAINT:  "
               "fk_conferencia_fisica_oc_nota"
            << "A Nota de Entrada informada não existe.";
        QTest::newRow("code inside a longer number is no code")
            << "ERROR:  XX000: valor 1235051 fora do previsto" << general;
        QTest::newRow("first code wins")
            << "ERROR:  23502: null value in column \"x\"\nDETAIL:  Failing row contains (23505)."
            << "Uma informação obrigatória não foi preenchida.";
        QTest::newRow("no code at all") << "Falha de comunicação" << general;
        QTest::newRow("empty text") << "" << general;
    }
    void messagesOfTexts() {
        QFETCH(QString, technical);
        QFETCH(QString, expected);
        QCOMPARE(serverMessage(technical), expected);
    }

    // An online accounting that fails: its inconsistencies outlive the rollback, are recorded once
    // for the session that failed, and are forgotten after the reset.
    void accountingInconsistencies() {
        // Registers two inconsistencies and then fails, all within one DO block, so everything the
        // block wrote in the tables is rolled back with it. The first call leaves out the last two
        // arguments, which the second one gives as an account and an amount.
        const QString failing = QStringLiteral(
            "DO $$ BEGIN"
            " PERFORM kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(1, TIMESTAMP '2024-03-05 "
            "10:00:00', 4711, 'NFE',"
            " '1234/1', 'Conta contábil do fornecedor não cadastrada');"
            " PERFORM kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(2, TIMESTAMP '2024-03-04 "
            "00:00:00', 4712, 'DUP',"
            " '99', 'Histórico padrão inexistente', '1.1.2.01', 150.25);"
            " PERFORM kavro_fis.pkg_contabilizacao_online_falha('Lançamento não contabilizado');"
            " END $$");
        try {
            execSql(failing);
            QFAIL("the accounting did not fail");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QStringLiteral("CTB_ONLINE")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("Lançamento não contabilizado")),
                     qPrintable(e.message()));
        }
        const QString listSql = QStringLiteral(
            "SELECT i.*, substr(i.descricao_erro, 1, 250) descricao FROM "
            "kavro_fis.inconsistencia_contabilizacao i ORDER BY i.data, i.especie");
        // Reads the recorded rows through the host session in date order. The entry dated 4 March
        // therefore comes first, although it was registered second.
        auto list = [&] {
            Query q(QStringLiteral("Data_Base"));
            q.setSqlText(listSql);
            q.open();
            QStringList rows;
            for (q.first(); !q.eof(); q.next())
                rows << QStringList{norm(q.fieldByName(QStringLiteral("CODIGO_EMPRESA"))),
                                    norm(q.fieldByName(QStringLiteral("DATA"))),
                                    norm(q.fieldByName(QStringLiteral("CHAVE"))),
                                    norm(q.fieldByName(QStringLiteral("ESPECIE"))),
                                    norm(q.fieldByName(QStringLiteral("DOCUMENTO"))),
                                    norm(q.fieldByName(QStringLiteral("DESCRICAO"))),
                                    norm(q.fieldByName(QStringLiteral("VALOR")))}
                            .join(QLatin1Char('|'));
            return rows;
        };
        // Nothing is in the table right after the failure: the inconsistencies are remembered, but
        // a separate call has to write them.
        QCOMPARE(list(), QStringList{});
        const QStringList recorded{
            "2|2024-03-04 00:00:00|4712|DUP|99|Histórico padrão inexistente|150.25",
            "1|2024-03-05 10:00:00|4711|NFE|1234/1|Conta contábil do fornecedor não cadastrada|" + kNull};
        execSql(QStringLiteral("SELECT kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
        QCOMPARE(list(), recorded);
        // The repeated call must not write the same two rows again.
        execSql(QStringLiteral("SELECT kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
        QCOMPARE(list(), recorded);

        // another session neither sees these rows nor records them
        rawExec(QStringLiteral("SELECT kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
        QCOMPARE(
            rawScalar(QStringLiteral("SELECT count(*) FROM kavro_fis.inconsistencia_contabilizacao")).toInt(),
            0);

        // The reset comes before the recorded rows are deleted. The next recording call then finds
        // nothing left to write, which shows that the remembered entries are gone and not merely
        // the rows in the table. The pending table has to be empty as well.
        execSql(QStringLiteral("SELECT kavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia()"));
        execSql(QStringLiteral("DELETE FROM kavro_fis.inconsistencia_contabilizacao"));
        QCOMPARE(list(), QStringList{});
        execSql(QStringLiteral("SELECT kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
        QCOMPARE(list(), QStringList{});
        QCOMPARE(rawScalar(QStringLiteral("SELECT count(*) FROM kavro_fis.inconsistencia_contab_pendente"))
                     .toInt(),
                 0);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstListsSql)
#include "tst_lists_sql.moc"
