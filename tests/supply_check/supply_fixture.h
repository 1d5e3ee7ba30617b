#pragma once

// What the tests of the check screen and its detail forms share: a fresh database per test case
// with a small plant written around the server's date, the library synchronised with a host
// connection, widgets found by name, typing as a user types, and a driver that answers the modal
// windows the screens open (detail forms, warnings, the error dialog) as a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>

#include "conferencia_fisica.h"
#include "forms_framework/erro.h"
#include "library/library_main.h"
#include "platform/ui/db_grid.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "test_database.h"

namespace supply {

// Every order of the fixtures is of this year; numbers tell the orders apart.
inline constexpr int kAno = 2025;

// A widget of a form by its object name; a missing one fails the test case.
template <typename T>
T* child(const QObject* parent, const QString& name) {
    T* w = parent ? parent->findChild<T*>(name) : nullptr;
    if (!w) throw std::runtime_error(("no widget " + name).toStdString());
    return w;
}

// A text as an SQL literal (fixture statements only; the screens bind their values).
inline QString sqlText(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Index of the grid column with that caption.
inline int columnOf(platform::ui::DBGrid* grid, const QString& caption) {
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->column(c).caption() == caption) return c;
    throw std::runtime_error(("no grid column " + caption).toStdString());
}

// What the grid shows in a cell.
inline QString cellText(platform::ui::DBGrid* grid, int row, const QString& caption) {
    return grid->model()->index(row, columnOf(grid, caption)).data().toString();
}

// Runs pending events until `done` holds or a second has passed.
inline bool waitUntil(const std::function<bool()>& done, int ms = 1000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Types into a grid cell as a user does: makes it current, the first key opens the cell's editor,
// the rest goes to the editor and Return hands the text over (without `enter` the editor stays
// open, as when the user goes on with the mouse). False when the cell takes no typing.
inline bool typeIntoCell(platform::ui::DBGrid* grid, int row, const QString& caption, const QString& text,
                         bool enter = true) {
    const QModelIndex index = grid->model()->index(row, columnOf(grid, caption));
    grid->setCurrentIndex(index);
    if (grid->currentIndex() != index || text.isEmpty()) return false;
    QTest::keyClick(grid, text.at(0).toLatin1());
    QWidget* editor = grid->indexWidget(index);  // the cell's editor, when the key opened one
    if (!editor) return false;
    QTest::keyClicks(editor, text.mid(1));
    if (!enter) return true;
    QTest::keyClick(editor, Qt::Key_Return);
    return waitUntil([grid, index] { return grid->indexWidget(index) == nullptr; });
}

// Replaces the text of a one-line edit by typing (an empty text: the old one is deleted).
inline void typeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    if (text.isEmpty()) {
        if (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
        return;
    }
    QTest::keyClicks(edit, text);
}

// The review that "Fechar" shows when a count differs from its order, answered "Confirmar
// fechamento": an over-receipt is confirmed by the user it proposes, the session's own (the tests'
// sessions sign in as a superuser, which holds every role, unless they sign in as a clerk).
inline const QString kRevisao = QStringLiteral("F_RevisaoConferencia");
inline void confirmReview(QWidget* review) {
    child<QAbstractButton>(review, QStringLiteral("B_Confirmar"))->click();
}

// Answers the modal windows that appear while a test clicks through the screens, in the order the
// test announces them. A form step runs its action on the form (typing, clicking its buttons);
// the action runs outside the timer that found the form, so the windows it opens in turn are
// answered too. Windows nobody announced are closed and reported in `problems`, as is a window
// that was announced but did not come, and a script still running after the time limit.
class ModalDriver : public QObject {
public:
    using Action = std::function<void(QWidget*)>;

    explicit ModalDriver(int timeoutMs = 20000) : timeoutMs_(timeoutMs) {
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(10);
        clock_.start();
    }

    // A form (by object name) to act on.
    ModalDriver& form(const QString& objectName, Action action) {
        steps_.append({objectName, std::move(action)});
        return *this;
    }
    // A message box: its text goes to `boxes` ("Aviso|<icon>|<text>" with the title and the icon
    // number), then the button is pressed.
    ModalDriver& box(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        steps_.append({QStringLiteral("<box>"), [this, answer](QWidget* w) {
                           auto* b = static_cast<QMessageBox*>(w);
                           boxes << b->windowTitle() + QLatin1Char('|') + QString::number(int(b->icon())) +
                                        QLatin1Char('|') + b->text();
                           if (QAbstractButton* button = b->button(answer))
                               button->click();
                           else
                               fail(QStringLiteral("the message box has no such button: ") + b->text());
                       }});
        return *this;
    }
    // The error dialog: the message shown goes to `errors`, the technical text to `technical`,
    // then it is closed with its button.
    ModalDriver& error() {
        steps_.append({QStringLiteral("F_Erro"), [this](QWidget*) {
                           errors << F_Erro->mensagemExibida();
                           technical << F_Erro->sMensagemTecnica;
                           child<QToolButton>(F_Erro, QStringLiteral("SpeedButton1"))->click();
                       }});
        return *this;
    }

    bool done() const { return steps_.isEmpty() && !pending_ && running_ == 0; }
    void fail(const QString& problem) { problems << problem; }
    // Runs events until every step has been taken (or the time limit is reached), then stops
    // watching: windows that open later belong to the next driver.
    bool finish() {
        waitUntil([this] { return done() || problems.size() > 0; }, timeoutMs_ + 1000);
        QCoreApplication::processEvents();
        timer_.stop();
        return done() && problems.isEmpty();
    }
    QString report() const { return problems.join(QStringLiteral("; ")); }

    QStringList boxes;
    QStringList errors;
    QStringList technical;
    QStringList problems;

private:
    struct Step {
        QString expect;  // "<box>", "F_Erro" or a form's object name
        Action action;
    };

    static bool isBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }
    static bool isError(QWidget* w) { return w && w->objectName() == QLatin1String("F_Erro"); }
    static QString describe(QWidget* w) {
        if (auto* b = qobject_cast<QMessageBox*>(w))
            return QStringLiteral("message box \"%1\"").arg(b->text());
        if (isError(w)) return QStringLiteral("error dialog \"%1\"").arg(F_Erro->mensagemExibida());
        if (auto* texto = w ? w->findChild<QLabel*>(QStringLiteral("lblMsg")) : nullptr)
            return QStringLiteral("message \"%1\"").arg(texto->text());
        return w ? w->objectName() : QStringLiteral("nothing");
    }
    bool matches(const Step& s, QWidget* w) const {
        if (s.expect == QLatin1String("<box>")) return isBox(w);
        return w->objectName() == s.expect;
    }
    static void dismiss(QWidget* w) {
        if (auto* b = qobject_cast<QMessageBox*>(w)) {
            QAbstractButton* button = b->escapeButton() ? b->escapeButton() : b->buttons().value(0);
            if (button) button->click();
        } else if (isError(w)) {
            F_Erro->SpeedButton1Click();
        } else if (auto* ok = w ? w->findChild<QAbstractButton*>(QStringLiteral("btnOk")) : nullptr;
                   ok && ok->isVisible()) {
            ok->click();  // the operators' message closes only through its button
        } else if (w) {
            w->close();
        }
    }

    void tick() {
        if (pending_) return;
        QWidget* w = QApplication::activeModalWidget();
        if (clock_.elapsed() > timeoutMs_) {
            if (!steps_.isEmpty())
                fail(QStringLiteral("time limit: still waiting for %1, showing %2")
                         .arg(steps_.first().expect, describe(w)));
            steps_.clear();
            if (w) dismiss(w);
            return;
        }
        if (!w) return;
        if (!steps_.isEmpty() && matches(steps_.first(), w)) {
            Step step = steps_.takeFirst();
            pending_ = true;
            QPointer<QWidget> target(w);
            // On a timer of its own, not as a queued call (what a zero timeout is): an action that
            // waits for the screen to change (a label run's reports reaching the print queue) runs
            // the event loop inside, and there a call queued inside a queued call may wait until the
            // outer one returns.
            QTimer::singleShot(1, this, [this, step, target] {
                pending_ = false;
                if (!target) {
                    fail(step.expect + QStringLiteral(" went away before it was answered"));
                    return;
                }
                ++running_;
                try {
                    step.action(target);
                } catch (const std::exception& e) {
                    fail(step.expect + QStringLiteral(": ") + QString::fromUtf8(e.what()));
                    steps_.clear();
                }
                --running_;
            });
            return;
        }
        const bool dialogOfItsOwn = isBox(w) || isError(w);
        if (dialogOfItsOwn) {
            // A message nobody announced, or announced later: it does not belong here.
            fail(QStringLiteral("unexpected %1").arg(describe(w)));
            dismiss(w);
            return;
        }
        if (running_ > 0) return;  // a form's action is still at work on it
        if (steps_.isEmpty()) {
            fail(QStringLiteral("unexpected %1 left open").arg(describe(w)));
            dismiss(w);
        } else if (steps_.first().expect == QLatin1String("<box>") ||
                   steps_.first().expect == QLatin1String("F_Erro")) {
            fail(QStringLiteral("%1 did not appear; %2 came back").arg(steps_.first().expect, describe(w)));
            steps_.removeFirst();
        }
    }

    QTimer timer_;
    QElapsedTimer clock_;
    QList<Step> steps_;
    int timeoutMs_;
    bool pending_ = false;
    int running_ = 0;
};

// One test case's database, plant, library session and screen.
class Fixture {
public:
    std::unique_ptr<TestDatabase> tdb;
    QSqlDatabase host;
    QDate today;  // the server's date, as the host session sees its clock
    QPointer<TF_ConferenciaFisicaRedespacho> screen;

    // A fresh database with the base plant; the host session with company `empresa` current and
    // the server clock shifted by `shift` (an interval, e.g. "3 days"; empty: none); then the
    // library's singletons and DBSync, as the host program does. `prepare` runs on the empty
    // database instead of writing the base plant. With `clerkOf` the host signs in as a clerk (a
    // login of the library's users, no superuser) who may work with those companies only.
    void start(int empresa = 1, const QString& shift = {}, const std::function<void()>& prepare = {},
               const QList<int>& clerkOf = {}) {
        tdb = std::make_unique<TestDatabase>();
        if (!tdb->ok()) throw std::runtime_error(("test database: " + tdb->error()).toStdString());
        if (prepare)
            prepare();
        else
            exec(QStringLiteral(
                "INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES"
                " (1, 'Frigorífico Serra Azul - Matriz'), (2, 'Frigorífico Serra Azul - Filial');"
                "INSERT INTO kavro_mat.fornecedor (codigo_fornecedor, razao_social) VALUES"
                " (10, 'Salinas do Norte Ltda.'), (20, 'Embalagens Paraná S.A.');"
                "INSERT INTO kavro_mat.unidade_medida (codigo_unidade_medida, descricao) VALUES ('KG', "
                "'Quilograma'), ('UN', 'Unidade');"
                "INSERT INTO kavro_mat.material (codigo_material, nome, codigo_unidade_medida) VALUES"
                " (501, 'Sal grosso', 'KG'), (502, 'Tripa natural', 'UN'), (503, 'Caixa de papelão', 'UN');"
                "INSERT INTO kavro_mat.local_entrega (sequencial_local_entrega, descricao_local, "
                "codigo_empresa) VALUES (1, 'Doca 1', 1);"));
        host = tdb->open(QStringLiteral("host"));
        if (!clerkOf.isEmpty()) {
            // unique in the cluster (the database's process and case number), short enough for a user column
            const QString login = QStringLiteral("balconista_") + tdb->name().section(QLatin1Char('_'), -2);
            exec(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT kavro_user TO %1").arg(login));
            for (const int company : clerkOf)
                exec(QStringLiteral(
                         "INSERT INTO kavro.usuario_empresa (usuario, codigo_empresa) VALUES (%1, %2)")
                         .arg(sqlText(login))
                         .arg(company));
            host.close();
            host.setUserName(login);
            if (!host.open())
                throw std::runtime_error(("clerk login: " + host.lastError().text()).toStdString());
        }
        hostExec(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(%1)")
                     .arg(empresa > 0 ? QString::number(empresa) : QStringLiteral("NULL")));
        if (!shift.isEmpty())
            hostExec(QStringLiteral("SELECT set_config('kavro.deslocamento_relogio', %1, false)")
                         .arg(sqlText(shift)));
        today = hostScalar(QStringLiteral("SELECT kavro.sysdate()::date")).toDate();
        LibraryApplication::instance().criaSingletons();
        DBSync(0, &host, 0);
    }

    void stop() {
        delete screen.data();
        LibExit();
        host = QSqlDatabase();
        tdb.reset();
    }

    // The check screen as the export creates it (its creation lists the purchases), shown.
    TF_ConferenciaFisicaRedespacho* openScreen() {
        screen = new TF_ConferenciaFisicaRedespacho(nullptr);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen)) throw std::runtime_error("the screen did not show");
        return screen;
    }

    // The screen's purchase list as its grid shows it: "number:check:situation", the check "-"
    // for a row without one (the ID is no column of the grid: it comes from the list's row).
    QStringList purchaseRows() {
        auto* grid = child<platform::ui::DBGrid>(screen, QStringLiteral("View_Compras"));
        platform::Query* list = screen->Qr_Compras;
        const int idField =
            list->active() ? list->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).index() : -1;
        QStringList rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString id = list->cell(r, idField).toString();
            rows << cellText(grid, r, QStringLiteral("Número")) + QLatin1Char(':') +
                        (id.isEmpty() ? QStringLiteral("-") : id) + QLatin1Char(':') +
                        cellText(grid, r, QStringLiteral("Situação"));
        }
        return rows;
    }
    // The screen's redispatch list as its grid shows it: "number:situation".
    QStringList redispatchRows() {
        auto* grid = child<platform::ui::DBGrid>(screen, QStringLiteral("View_Redespacho"));
        QStringList rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            rows << cellText(grid, r, QStringLiteral("Número")) + QLatin1Char(':') +
                        cellText(grid, r, QStringLiteral("Situação"));
        return rows;
    }
    // A click on a tab of the screen, as the user switches pages.
    void clickTab(int index) {
        QTabBar* bar = child<QTabWidget>(screen, QStringLiteral("PgC_Suprimentos"))->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QToolButton* button(const QString& name) { return child<QToolButton>(screen, name); }
    void setBox(const QString& name, bool checked) {
        auto* box = child<QCheckBox>(screen, name);
        if (box->isChecked() != checked) box->click();
    }

    // The server ends the host's session, as a lost network does: the host's connection stays
    // "open" on the client's side and fails at its next statement.
    void loseHostConnection() {
        const int pid = hostScalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        const bool gone = waitUntil(
            [&] {
                return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid))
                           .toInt() == 0;
            },
            5000);
        if (!gone) throw std::runtime_error("the host's session did not end");
    }

    // Statements of the fixture (a session of its own).
    void exec(const QString& sql) { tdb->exec(sql); }
    QVariant scalar(const QString& sql) { return tdb->scalar(sql); }
    // Statements on the host's session, the one the library works on.
    void hostExec(const QString& sql) {
        QSqlQuery q(host);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }
    QVariant hostScalar(const QString& sql) {
        QSqlQuery q(host);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        return q.next() ? q.value(0) : QVariant();
    }
    // The first column of every row, as text ("" for NULL), joined by ",".
    QString column(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("cf_fixture")));
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        QStringList values;
        while (q.next()) values << (q.value(0).isNull() ? QString() : q.value(0).toString());
        return values.join(QLatin1Char(','));
    }
    // The IDs under key 1 of the IN-clause list, as the library's session sees them.
    QString key1() {
        QSqlQuery q(host);
        if (!q.exec(QStringLiteral("SELECT numero FROM kavro.clausula_in WHERE chave = 1 ORDER BY numero")))
            throw std::runtime_error(q.lastError().text().toStdString());
        QStringList ids;
        while (q.next()) ids << q.value(0).toString();
        return ids.join(QLatin1Char(','));
    }

    // A timestamp literal of the server's date plus `days`, at `time`.
    QString day(int days = 0, const QString& time = QStringLiteral("00:00:00")) const {
        return QStringLiteral("TIMESTAMP '%1 %2'")
            .arg(today.addDays(days).toString(QStringLiteral("yyyy-MM-dd")), time);
    }

    // A purchase order of year kAno: approved plain purchase of company 1 from supplier 10, due
    // at midnight of the server's date, unless `columns` (column -> SQL expression) says otherwise.
    void order(int numero, const QMap<QString, QString>& columns = {}) {
        QMap<QString, QString> c{{QStringLiteral("ano_ordem_compra"), QString::number(kAno)},
                                 {QStringLiteral("numero_ordem_compra"), QString::number(numero)},
                                 {QStringLiteral("codigo_empresa"), QStringLiteral("1")},
                                 {QStringLiteral("data_emissao"), day(-10)},
                                 {QStringLiteral("codigo_fornecedor"), QStringLiteral("10")},
                                 {QStringLiteral("previsao_entrega"), day()},
                                 {QStringLiteral("sequencial_local_entrega"), QStringLiteral("1")},
                                 {QStringLiteral("aprovado"), QStringLiteral("'S'")},
                                 {QStringLiteral("redespacho"), QStringLiteral("0")}};
        for (auto it = columns.begin(); it != columns.end(); ++it) c[it.key()] = it.value();
        exec(QStringLiteral("INSERT INTO kavro_mat.ordem_compra (%1) VALUES (%2)")
                 .arg(c.keys().join(QLatin1Char(',')), c.values().join(QLatin1Char(','))));
    }
    // Lines of an order: material, quantity ordered, quantity received.
    void items(int numero, const QList<std::tuple<int, double, double>>& lines) {
        int seq = 0;
        for (const auto& [material, quantidade, recebida] : lines)
            exec(QStringLiteral(
                     "INSERT INTO kavro_mat.item_compra (ano_ordem_compra, numero_ordem_compra, "
                     "sequencial_item,"
                     " codigo_material, quantidade, quantidade_recebida) VALUES (%1, %2, %3, %4, %5, %6)")
                     .arg(kAno)
                     .arg(numero)
                     .arg(++seq)
                     .arg(material)
                     .arg(quantidade)
                     .arg(recebida));
    }
    // A physical check of an order, with `columns` (column -> SQL expression) set too.
    void check(int id, int numero, const QString& situacao, const QMap<QString, QString>& columns = {}) {
        QStringList names{QStringLiteral("id_conferencia_fisica_oc"), QStringLiteral("ano_ordem_compra"),
                          QStringLiteral("numero_ordem_compra"), QStringLiteral("situacao")};
        QStringList values{QString::number(id), QString::number(kAno), QString::number(numero),
                           sqlText(situacao)};
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            values << it.value();
        }
        exec(QStringLiteral("INSERT INTO kavro_mat.conferencia_fisica_oc (%1) VALUES (%2)")
                 .arg(names.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    }
    // The items of a check: one per material, with its counted quantity (NULL when none). An
    // item's ID is the check's with the material's last digit.
    void checkItems(int idCheck, int numero, const QList<QPair<int, QVariant>>& counted) {
        for (const auto& [material, quantidade] : counted)
            exec(QStringLiteral(
                     "INSERT INTO kavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc,"
                     " id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, codigo_material,"
                     " quantidade_conferida) VALUES (%1, %2, %3, %4, %5, %6)")
                     .arg(idCheck * 10 + material % 10)
                     .arg(idCheck)
                     .arg(kAno)
                     .arg(numero)
                     .arg(material)
                     .arg(quantidade.isNull() ? QStringLiteral("NULL") : quantidade.toString()));
    }
    // An entry invoice.
    void invoice(int seq, int nota, const QString& serie, const QString& situacao = QStringLiteral("A"),
                 int fornecedor = 10, int empresa = 1) {
        exec(
            QStringLiteral("INSERT INTO kavro_mat.nota_entrada (sequencial_nota_entrada, nota_entrada, serie,"
                           " codigo_fornecedor, codigo_empresa, situacao) VALUES (%1, %2, %3, %4, %5, %6)")
                .arg(seq)
                .arg(nota)
                .arg(sqlText(serie))
                .arg(fornecedor)
                .arg(empresa)
                .arg(sqlText(situacao)));
    }
};

// Makes the window the active one, as the clerk's click on it does: its controls take the keys.
inline void activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) throw std::runtime_error("the window did not become active");
}

// Presses a key where the keyboard is: in the open pop-up (a drop-down list, a calendar, a menu)
// when there is one, else in the focused control.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (target && target->focusWidget()) target = target->focusWidget();
    if (!target) target = QApplication::focusWidget();
    if (!target && QApplication::activeWindow())  // the window itself, when none of its controls has it
        target = QApplication::activeWindow()->focusWidget() ? QApplication::activeWindow()->focusWidget()
                                                             : QApplication::activeWindow();
    if (!target) throw std::runtime_error("no control has the keyboard");
    QTest::keyClick(target, key, modifiers);
}

// Where the screenshots go (made when missing).
inline QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(CF_SCREENSHOT_DIR));
    return QStringLiteral(CF_SCREENSHOT_DIR) + QLatin1Char('/') + name;
}

}  // namespace supply
