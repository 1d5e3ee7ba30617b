#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/ui/data_widgets.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/hourglass.h"
#include "platform/ui/message_box.h"
#include "test_database.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Three items: a code, a name, a unit, a counted quantity (numeric), a print tick and a date.
const QString kItems = QStringLiteral(
    "SELECT * FROM (VALUES (10, 'Parafuso', 'UN', 1.5::numeric, 0, DATE '2024-03-05'),"
    "                      (20, 'Porca', 'KG', NULL::numeric, 1, DATE '2024-03-06'),"
    "                      (30, 'Arruela', 'CX', 3::numeric, 0, NULL::date))"
    " AS t(codigo_material, material, codigo_unidade_medida, quantidade_conferida, imprimir, data_entrada)"
    " ORDER BY 1");

enum Col { Codigo, Material, Unidade, Quantidade, Imprimir };

// Answers the next modal message box as a user would: waits for it, lets `inspect` look at it,
// then presses `button`.
void answerNextBox(QMessageBox::StandardButton button, std::function<void(QMessageBox*)> inspect) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button, inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        inspect(box);
        box->button(button)->click();
    });
    timer->start();
}

// Types into whatever has the keyboard focus, one key at a time (a cell editor takes the focus
// after the first key).
void typeText(const QString& text) {
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// Answers every message box that shows while it lives with OK, keeping "title|text" of each.
class Boxes : public QObject {
public:
    QStringList seen;
    Boxes() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last_) return;
            last_ = box;
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
    QPointer<QMessageBox> last_;
};

}  // namespace

class TstUi : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<Database> db;
    QSqlDatabase host;
    QStringList errors;  // messages that reached the exception handler
    QList<QObject*> errorSenders;

    std::unique_ptr<Query> openItems(bool editable = true) {
        auto q = std::make_unique<Query>(QStringLiteral("Data_Base"));
        q->setObjectName(QStringLiteral("Q_Itens"));
        q->setSql({kItems});
        q->setCachedUpdates(editable);
        q->open();
        return q;
    }

    // The item grid of the detail forms: code, name and unit neither editable nor focusable, the
    // counted quantity editable, the print tick a check box.
    static void addItemColumns(DBGrid& grid) {
        grid.addColumn(QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL"))
            .setReadOnly(true)
            .setFocusable(false);
        grid.addColumn(QStringLiteral("Nome"), QStringLiteral("MATERIAL"))
            .setReadOnly(true)
            .setFocusable(false);
        grid.addColumn(QStringLiteral("Unidade"), QStringLiteral("CODIGO_UNIDADE_MEDIDA"))
            .setReadOnly(true)
            .setFocusable(false);
        grid.addColumn(QStringLiteral("Quantidade Conferida"), QStringLiteral("QUANTIDADE_CONFERIDA"));
        grid.addColumn(QStringLiteral("Imprimir"), QStringLiteral("IMPRIMIR")).setCheckBox(true);
    }

    static void showAndActivate(QWidget& w) {
        w.resize(640, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

    static QPoint cellCenter(DBGrid& grid, int row, int column) {
        return grid.visualRect(grid.model()->index(row, column)).center();
    }

private slots:
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        host = tdb->open(QStringLiteral("host"));
        db = std::make_unique<Database>();
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->adopt(host);
        errors.clear();
        errorSenders.clear();
        setExceptionHandler([this](QObject* sender, const Error& e) {
            errors << e.message();
            errorSenders << sender;
        });
        FormatSettings::setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void cleanup() {
        setExceptionHandler(nullptr);
        FormatSettings::useSystemNumberLocale();
        db.reset();
        host = QSqlDatabase();
        tdb.reset();
    }

    // --- message boxes and hourglass

    void messageBoxes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        const int ok = QMessageBox::Ok;
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        QTest::newRow("warning") << 0 << int(QMessageBox::Warning) << "Aviso" << ok << ok << false;
        QTest::newRow("information") << 1 << int(QMessageBox::Information) << "Informação" << ok << ok
                                     << false;
        QTest::newRow("question answered yes")
            << 2 << int(QMessageBox::Question) << "Confirmação" << yesNo << int(QMessageBox::Yes) << true;
        QTest::newRow("question answered no")
            << 2 << int(QMessageBox::Question) << "Confirmação" << yesNo << int(QMessageBox::No) << false;
        QTest::newRow("error") << 3 << int(QMessageBox::Critical) << "Erro" << ok << ok << false;
    }
    void messageBoxes() {
        QFETCH(int, kind);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(bool, answer);
        QWidget parent;
        showAndActivate(parent);
        bool seen = false;
        answerNextBox(QMessageBox::StandardButton(press), [&](QMessageBox* box) {
            seen = true;
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(box->windowTitle(), title);
            QCOMPARE(int(box->standardButtons()), buttons);
            QCOMPARE(box->text(), QStringLiteral("Atenção!\nLinha 2\nLinha 3 <b>sem</b> marcação"));
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->parentWidget(), &parent);
        });
        const QString text = QStringLiteral("Atenção!\rLinha 2\r\nLinha 3 <b>sem</b> marcação");
        bool result = false;
        switch (kind) {
            case 0:
                showWarning(&parent, text);
                break;
            case 1:
                showInformation(&parent, text);
                break;
            case 2:
                result = askYesNo(&parent, text);
                break;
            default:
                showError(&parent, text);
                break;
        }
        QVERIFY(seen);
        QCOMPARE(result, answer);
    }

    void hourglassRestoresTheCursorOnEveryExit() {
        QVERIFY(!QApplication::overrideCursor());
        {
            HourglassCursor outer;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            try {
                HourglassCursor inner;
                throw Error(QStringLiteral("falhou"));
            } catch (const Error&) {
            }
            QVERIFY(QApplication::overrideCursor());  // the outer one still holds
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // --- the table model

    void modelShowsTheDataSet() {
        auto q = openItems();
        auto bind = [](const QString& field, const QString& caption, bool checkBox) {
            ColumnBinding b;
            b.fieldName = field;
            b.caption = caption;
            b.checkBox = checkBox;
            return b;
        };
        QTest::ignoreMessage(QtWarningMsg,
                             "Q_Itens: no field SEM_CAMPO in the dataset; the column stays empty");
        DataSetTableModel model(q.get(), {bind(QStringLiteral("MATERIAL"), QStringLiteral("Nome"), false),
                                          bind(QStringLiteral("quantidade_conferida"), {}, false),
                                          bind(QStringLiteral("DATA_ENTRADA"), {}, false),
                                          bind(QStringLiteral("IMPRIMIR"), {}, true),
                                          bind(QStringLiteral("SEM_CAMPO"), {}, false)});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nome"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("quantidade_conferida"));
        auto text = [&](int r, int c) { return model.data(model.index(r, c)).toString(); };
        QCOMPARE(text(1, 0), QStringLiteral("Porca"));
        QCOMPARE(text(0, 1), QStringLiteral("1,5"));  // the decimal separator of the workstation
        QCOMPARE(text(1, 1), QString());              // NULL
        QCOMPARE(text(0, 2), QStringLiteral("05/03/2024"));
        QCOMPARE(text(2, 2), QString());
        QCOMPARE(model.data(model.index(1, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.data(model.index(0, 3), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(text(1, 3), QString());
        QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignLeft | Qt::AlignVCenter);
        // A field the dataset lacks: an empty column that takes no typing.
        QCOMPARE(model.missingFields(), QStringList{QStringLiteral("SEM_CAMPO")});
        QCOMPARE(text(0, 4), QString());
        QVERIFY(!(model.flags(model.index(0, 4)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable);
        model.setReadOnly(true);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable));

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        q->close();
        QCOMPARE(model.rowCount(), 0);
        q->open();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(resets.count(), 2);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        q->setCurrentRow(2);
        q->edit();
        q->fieldByName(QStringLiteral("MATERIAL")).setAsString(QStringLiteral("Arruela lisa"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 2);
        QCOMPARE(text(2, 0), QStringLiteral("Arruela lisa"));  // the edit buffer shows
    }

    // --- typing into the grid

    void typingIntoACell_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("errorCount");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("modified");
        QTest::newRow("number with the decimal separator") << "2,75" << 0 << "2,75" << true;
        QTest::newRow("whole number") << "7" << 0 << "7" << true;
        QTest::newRow("thousands separator") << "1.500" << 0 << "1500" << true;
        QTest::newRow("tiny number shown as a number") << "0,00001" << 0 << "0,00001" << true;
        QTest::newRow("same text as before writes nothing") << "3" << 0 << "3" << false;
    }
    void typingIntoACell() {
        QFETCH(QString, typed);
        QFETCH(int, errorCount);
        QFETCH(QString, shown);
        QFETCH(bool, modified);
        auto q = openItems();
        int posts = 0;
        q->afterPost = [&](DataSet&) { ++posts; };
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->setDataSet(q.get());
        showAndActivate(window);
        q->setCurrentRow(2);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->currentColumnIndex(), int(Quantidade));  // the first focusable column
        grid->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), grid);

        QTest::keyClick(grid, Qt::Key_Backspace);  // starts the editor: the cell's text is replaced
        typeText(typed);
        QVERIFY(QApplication::focusWidget() != grid);  // an editor took the keys
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        QTest::qWait(20);

        QCOMPARE(errors.size(), errorCount);
        if (errorCount) {
            QVERIFY2(errors.first().contains(typed), qPrintable(errors.first()));
            QCOMPARE(errorSenders.first(), grid);
        }
        QCOMPARE(q->state(), DataSetState::Browse);
        QCOMPARE(q->currentRow(), 2);
        QCOMPARE(q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).displayText(), shown);
        QCOMPARE(grid->model()->index(2, Quantidade).data().toString(), shown);
        QCOMPARE(q->updateStatus() == UpdateStatus::Modified, modified);
        QCOMPARE(posts, modified ? 1 : 0);
    }

    // A text the field refuses stays in its cell's editor, named in one warning, whatever way the
    // user tries to leave the cell; nothing reaches the record until it is corrected.
    void refusedTextStaysInItsCell_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("warning");
        const QString notNumber = QStringLiteral("Aviso|'%1' não é um valor numérico válido.");
        for (const char* leave : {"Return", "Tab", "another row", "post by a button"}) {
            QTest::addRow("letters, %s", leave) << "abc" << leave << notNumber.arg("abc");
            QTest::addRow("point in Brazil, %s", leave) << "1.5" << leave << notNumber.arg("1.5");
        }
    }
    void refusedTextStaysInItsCell() {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, warning);
        auto q = openItems();
        int posts = 0;
        q->afterPost = [&](DataSet&) { ++posts; };
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->setDataSet(q.get());
        showAndActivate(window);
        q->setCurrentRow(2);
        grid->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Backspace);
        typeText(typed);
        QPointer<QWidget> editor = grid->cellEditor();
        QVERIFY(editor);

        Boxes boxes;
        if (leave == QLatin1String("Return") || leave == QLatin1String("Tab")) {
            QTest::keyClick(editor, leave == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Return);
        } else if (leave == QLatin1String("another row")) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 0, Quantidade));
        } else {
            guarded(&window, [&] {
                q->edit();
                q->post();
            });
        }
        QTest::qWait(50);
        QCOMPARE(boxes.seen, QStringList{warning});
        QVERIFY(errors.isEmpty());  // a refused text is no failure for the error dialog
        QVERIFY(editor && grid->cellEditor() == editor);
        QVERIFY(grid->editorRefused());
        QCOMPARE(editor->property("text").toString(), typed);
        QCOMPARE(q->currentRow(), 2);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(posts, 0);
        QCOMPARE(q->updateStatus(), UpdateStatus::Unmodified);

        // Corrected, the text goes in; the next action posts it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("4"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        if (q->state() == DataSetState::Edit) q->post();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(!grid->cellEditor());
        QCOMPARE(q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).displayText(), QStringLiteral("4"));
        QCOMPARE(q->updateStatus(), UpdateStatus::Modified);
    }

    void escAbandonsARefusedText() {
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->setDataSet(q.get());
        showAndActivate(window);
        q->setCurrentRow(2);
        grid->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Backspace);
        typeText(QStringLiteral("x"));
        Boxes boxes;
        QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
        QTRY_COMPARE(boxes.seen.size(), 1);
        QTest::keyClick(grid->cellEditor(), Qt::Key_Escape);
        QVERIFY(!grid->cellEditor());
        QCOMPARE(q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).displayText(), QStringLiteral("3"));
        q->setCurrentRow(0);  // the grid moves on freely again
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    void editValueHandlerTakesTheTypedText() {
        // A column whose typed value is handled by the screen (it decides what to write and posts).
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        QStringList seen;
        grid->column(Quantidade).setEditValueChanged([&](const QString& text) {
            seen << QStringLiteral("%1:%2:%3").arg(q->currentRow()).arg(int(q->state())).arg(text);
            if (text == QLatin1String("0")) throw SilentAbort();  // refused quietly
            if (text == QLatin1String("99")) throw Error(QStringLiteral("Atenção! Quantidade inválida."));
            q->edit();
            q->fieldByName(QStringLiteral("MATERIAL")).setAsString(QStringLiteral("contado ") + text);
            q->post();
        });
        grid->setDataSet(q.get());
        showAndActivate(window);
        grid->setFocus();
        q->setCurrentRow(1);
        QStringList kept;  // refused texts stay in their editor; the user abandons them with Esc
        for (const QString& typed : {QStringLiteral("0"), QStringLiteral("99"), QStringLiteral("8")}) {
            QTest::keyClick(grid, Qt::Key_Backspace);
            typeText(typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::qWait(20);
            if (QWidget* editor = grid->cellEditor()) {
                kept << typed;
                QTest::keyClick(editor, Qt::Key_Escape);
            }
            QTRY_COMPARE(QApplication::focusWidget(), grid);
        }
        QCOMPARE(kept, (QStringList{QStringLiteral("0"), QStringLiteral("99")}));
        const QString browsing = QString::number(int(DataSetState::Browse));
        QCOMPARE(seen, (QStringList{QStringLiteral("1:") + browsing + QStringLiteral(":0"),
                                    QStringLiteral("1:") + browsing + QStringLiteral(":99"),
                                    QStringLiteral("1:") + browsing + QStringLiteral(":8")}));
        QCOMPARE(errors, QStringList{QStringLiteral("Atenção! Quantidade inválida.")});
        QCOMPARE(q->fieldByName(QStringLiteral("MATERIAL")).asString(), QStringLiteral("contado 8"));
        QVERIFY(
            q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).isNull());  // the handler did not write it
    }

    void readOnlyCellsTakeNoTyping() {
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->column(Quantidade).setReadOnly(true);
        grid->setDataSet(q.get());
        showAndActivate(window);
        grid->setFocus();
        QTest::keyClicks(grid, QStringLiteral("9"));
        QCOMPARE(QApplication::focusWidget(), grid);  // no editor opened
        QCOMPARE(q->state(), DataSetState::Browse);
        QCOMPARE(q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).displayText(), QStringLiteral("1,5"));
        // Typing again is allowed once the column is editable again (the screens switch it at run time).
        grid->column(Quantidade).setReadOnly(false);
        grid->setReadOnly(true);
        QTest::keyClicks(grid, QStringLiteral("9"));
        QCOMPARE(QApplication::focusWidget(), grid);
        QVERIFY(!q->updatesPending());
        QVERIFY(errors.isEmpty());
    }

    void postedItemMovesToTheNextRow() {
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->setDataSet(q.get());
        q->afterPost = [grid](DataSet&) { grid->moveToNextRow(); };
        showAndActivate(window);
        grid->setFocus();
        for (const QString& typed : {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}) {
            QTest::keyClick(grid, Qt::Key_Backspace);
            typeText(typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), grid);
        }
        // Counted row after row; from the last row there is nowhere to go.
        QCOMPARE(q->currentRow(), 2);
        QCOMPARE(grid->currentIndex(), grid->model()->index(2, Quantidade));
        for (int r = 0; r < 3; ++r)
            QCOMPARE(grid->model()->index(r, Quantidade).data().toString(), QString::number(4 + r));
        QVERIFY(errors.isEmpty());
    }

    // --- current row

    void currentRowFollowsBothWays() {
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL"));
        grid->addColumn(QStringLiteral("Nome"), QStringLiteral("MATERIAL"));
        grid->setRowSelect(true);
        grid->setReadOnly(true);
        grid->setDataSet(q.get());
        showAndActivate(window);
        QCOMPARE(grid->currentIndex().row(), 0);

        // dataset -> grid
        q->last();
        QCOMPARE(grid->currentIndex().row(), 2);
        QVERIFY(grid->selectionModel()->isRowSelected(2, QModelIndex()));
        QVERIFY(!grid->selectionModel()->isRowSelected(0, QModelIndex()));
        // grid -> dataset, by mouse and by keyboard
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 1, 1));
        QCOMPARE(q->currentRow(), 1);
        QCOMPARE(q->fieldByName(QStringLiteral("MATERIAL")).asString(), QStringLiteral("Porca"));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(q->currentRow(), 0);
        // A new query result puts the grid on the dataset's first row.
        q->close();
        QCOMPARE(grid->model()->rowCount(), 0);
        q->open();
        QCOMPARE(grid->currentIndex().row(), 0);
        QVERIFY(errors.isEmpty());
    }

    void refusedMoveKeepsBothOnTheRow() {
        auto q = openItems();
        q->beforePost = [](DataSet&) {
            throw Error(QStringLiteral("Atenção! A quantidade deve ser informada!"));
        };
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->setDataSet(q.get());
        showAndActivate(window);
        q->edit();  // an edit the move would have to post
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 2, Quantidade));
        QCOMPARE(errors, QStringList{QStringLiteral("Atenção! A quantidade deve ser informada!")});
        QCOMPARE(errorSenders.first(), grid);
        QCOMPARE(q->currentRow(), 0);
        QCOMPARE(q->state(), DataSetState::Edit);
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    void nonFocusableColumnsAreSkipped() {
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);  // focusable: Quantidade (3) and Imprimir (4)
        grid->setDataSet(q.get());
        showAndActivate(window);
        grid->setFocus();
        QCOMPARE(grid->currentColumnIndex(), int(Quantidade));
        grid->setCurrentColumnIndex(Codigo);
        QCOMPARE(grid->currentColumnIndex(), int(Quantidade));
        grid->moveToNextColumn();
        QCOMPARE(grid->currentColumnIndex(), int(Imprimir));
        grid->moveToNextColumn();  // from the last one back to the first focusable
        QCOMPARE(grid->currentColumnIndex(), int(Quantidade));
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentColumnIndex(), int(Quantidade));
        QTest::keyClick(grid, Qt::Key_Home);
        QCOMPARE(grid->currentColumnIndex(), int(Quantidade));
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(grid->currentColumnIndex(), int(Imprimir));
        QTest::keyClick(grid, Qt::Key_Tab);  // past the last focusable cell: the next row's first
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, Quantidade));
        // A click on a column that takes no focus makes its row current, the column stays.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 2, Material));
        QCOMPARE(grid->currentIndex(), grid->model()->index(2, Quantidade));
        QCOMPARE(q->currentRow(), 2);
        QVERIFY(grid->selectionModel()->isSelected(grid->currentIndex()));
        QVERIFY(!grid->selectionModel()->isSelected(grid->model()->index(2, Material)));
        // A column hidden at run time is skipped too.
        grid->column(Imprimir).setVisible(false);
        grid->moveToNextColumn();
        QCOMPARE(grid->currentColumnIndex(), int(Quantidade));
    }

    void doubleClickOnARow() {
        auto q = openItems(false);
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Nome"), QStringLiteral("MATERIAL"));
        grid->setRowSelect(true);
        grid->setReadOnly(true);
        grid->setDataSet(q.get());
        showAndActivate(window);
        QList<int> rows;
        connect(grid, &DBGrid::rowDoubleClicked, grid, [&](int row) {
            rows << row;
            throw Error(QStringLiteral("falha no handler"));  // reaches the handler, not Qt
        });
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 1, 0));
        QCOMPARE(rows, QList<int>{1});
        QCOMPARE(q->currentRow(), 1);
        QCOMPARE(errors, QStringList{QStringLiteral("falha no handler")});
        // Below the last row, and on an empty list: nothing.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(10, grid->viewport()->height() - 3));
        q->close();
        q->setSql({QStringLiteral("SELECT 'x' AS MATERIAL WHERE false")});
        q->open();
        QCOMPARE(grid->model()->rowCount(), 0);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(rows, QList<int>{1});
    }

    // --- check boxes

    void checkBoxColumnToggles_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("space key") << false << false;
        QTest::newRow("mouse click") << true << false;
        QTest::newRow("read-only grid") << false << true;
    }
    void checkBoxColumnToggles() {
        QFETCH(bool, byMouse);
        QFETCH(bool, readOnly);
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->setDataSet(q.get());
        grid->setReadOnly(readOnly);
        showAndActivate(window);
        grid->setFocus();
        grid->setCurrentColumnIndex(Imprimir);
        const QModelIndex cell = grid->model()->index(0, Imprimir);
        auto toggle = [&] {
            if (!byMouse) {
                QTest::keyClick(grid, Qt::Key_Space);
                return;
            }
            QStyleOptionViewItem opt;
            opt.initFrom(grid->viewport());
            opt.rect = grid->visualRect(cell);
            opt.features = QStyleOptionViewItem::HasCheckIndicator;
            opt.displayAlignment = cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
            const QRect box =
                grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
        };
        const QString imprimir = QStringLiteral("IMPRIMIR");
        toggle();
        QCOMPARE(q->state(), DataSetState::Browse);  // posted at once
        QCOMPARE(q->fieldByName(imprimir).asInteger(), readOnly ? 0 : 1);
        QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), readOnly ? int(Qt::Unchecked) : int(Qt::Checked));
        toggle();
        QCOMPARE(q->fieldByName(imprimir).asInteger(), 0);
        QCOMPARE(q->updateStatus() == UpdateStatus::Modified, !readOnly);
        QVERIFY(errors.isEmpty());
    }

    // --- looks

    void cellColours() {
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        const QColor yellow = grid->palette().color(QPalette::ToolTipBase);
        const QColor grey(212, 208, 200);
        grid->column(Quantidade).setEditableColor(yellow).setReadOnlyColor(grey);
        grid->setRowSelect(true);
        grid->setDataSet(q.get());
        grid->setCellColorHook([](int row, int column) -> std::optional<QColor> {
            if (row == 2 && column == Material) return QColor(Qt::red);
            return std::nullopt;
        });
        showAndActivate(window);
        q->setCurrentRow(0);

        // The background of a cell: the colour of most of its pixels (text and focus frame aside).
        auto at = [&](int row, int column) {
            const QRect r = grid->visualRect(grid->model()->index(row, column)).adjusted(1, 1, -2, -2);
            const QImage image = grid->viewport()->grab().toImage().copy(r);
            QHash<QRgb, int> count;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
            QRgb most = 0;
            for (auto it = count.cbegin(); it != count.cend(); ++it)
                if (it.value() > count.value(most)) most = it.key();
            return most;
        };
        QCOMPARE(at(0, Codigo), QColor(10, 36, 106).rgb());         // the selected row
        const QColor current = QColor::fromRgb(at(0, Quantidade));  // the current cell: a faint focus tint
        QVERIFY2(std::abs(current.red() - 10) <= 2 && std::abs(current.green() - 36) <= 2 &&
                     std::abs(current.blue() - 106) <= 2,
                 qPrintable(current.name()));
        QCOMPARE(at(1, Codigo), QColor(0xF1, 0xF0, 0xED).rgb());  // odd row
        QCOMPARE(at(2, Codigo), QColor(Qt::white).rgb());         // even row
        QCOMPARE(at(1, Quantidade), yellow.rgb());                // the editable look
        QCOMPARE(at(2, Material), QColor(Qt::red).rgb());         // the hook
        grid->column(Quantidade).setReadOnly(true);
        QCOMPARE(at(1, Quantidade), grey.rgb());  // the read-only look, switched at run time
        grid->column(Quantidade).setReadOnly(false);
        QCOMPARE(at(1, Quantidade), yellow.rgb());

        // The hook paints over the selection; the rest of the selected row stays dark blue with
        // white text.
        q->setCurrentRow(2);
        QCOMPARE(at(2, Material), QColor(Qt::red).rgb());
        QCOMPARE(at(2, Codigo), QColor(10, 36, 106).rgb());
        const QRect name = grid->visualRect(grid->model()->index(2, Unidade));
        const QImage image = grid->viewport()->grab().toImage().copy(name);
        bool whiteText = false;
        for (int y = 0; y < image.height() && !whiteText; ++y)
            for (int x = 0; x < image.width() && !whiteText; ++x) {
                const QColor c = image.pixelColor(x, y);
                whiteText = c.red() > 230 && c.green() > 230 && c.blue() > 230;
            }
        QVERIFY(whiteText);
    }

    // --- bands

    void bandHeaderSpansItsColumns() {
        auto q = openItems(false);
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        addItemColumns(*grid);
        grid->setDataSet(q.get());
        showAndActivate(window);
        BandedHeader* header = grid->bandedHeader();
        const int plainHeight = header->height();
        QCOMPARE(header->bandRowHeight(), 0);

        const int ordem = grid->addBand(QStringLiteral("Ordem de Compra"));
        const int etiqueta = grid->addBand(QStringLiteral("Etiqueta"));
        for (int c : {Codigo, Material, Unidade}) grid->column(c).setBand(ordem);
        grid->column(Imprimir).setBand(etiqueta);  // Quantidade stays under no band
        QTRY_COMPARE(header->height(), 2 * plainHeight);
        QCOMPARE(grid->bandCaption(etiqueta), QStringLiteral("Etiqueta"));
        const int h = header->bandRowHeight();
        QCOMPARE(h, plainHeight);
        auto span = [&](int first, int last) {
            const int left = header->sectionViewportPosition(first);
            return QRect(left, 0, header->sectionViewportPosition(last) + header->sectionSize(last) - left,
                         h);
        };
        QCOMPARE(header->bandRect(ordem), span(Codigo, Unidade));
        QCOMPARE(header->bandRect(etiqueta), span(Imprimir, Imprimir));
        QCOMPARE(header->bandAt(QPoint(header->sectionViewportPosition(Material) + 2, 2)), ordem);
        QCOMPARE(header->bandAt(QPoint(header->sectionViewportPosition(Quantidade) + 2, 2)), -1);
        QCOMPARE(header->bandAt(QPoint(header->sectionViewportPosition(Material) + 2, h + 2)),
                 -1);  // the caption row

        // The band follows its columns: a wider column, a hidden one, horizontal scrolling.
        grid->column(Material).setWidth(300);
        QCOMPARE(header->bandRect(ordem), span(Codigo, Unidade));
        QCOMPARE(header->bandRect(ordem).width(),
                 header->sectionSize(Codigo) + 300 + header->sectionSize(Unidade));
        grid->column(Unidade).setVisible(false);
        QCOMPARE(header->bandRect(ordem), span(Codigo, Material));
        grid->column(Imprimir).setWidth(500);
        QTRY_VERIFY(grid->horizontalScrollBar()->maximum() > 0);
        const QRect before = header->bandRect(etiqueta);
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        QVERIFY(header->bandRect(etiqueta).left() < before.left());
        QCOMPARE(header->bandRect(etiqueta), span(Imprimir, Imprimir));

        // The caption is painted over its span.
        grid->horizontalScrollBar()->setValue(0);
        const QRect area = header->bandRect(ordem);
        const QImage with = header->viewport()->grab().toImage().copy(area);
        grid->setBandCaption(ordem, QString());
        const QImage without = header->viewport()->grab().toImage().copy(area);
        QVERIFY(with != without);
    }

    // --- footer

    void footerShowsTheRowCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "Total:0";
        QTest::newRow("some") << 3 << "Total:3";
        QTest::newRow("thousands") << 1234 << "Total:1.234";
    }
    void footerShowsTheRowCount() {
        QFETCH(int, rows);
        QFETCH(QString, text);
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral(
            "SELECT g AS CODIGO_EMPRESA, 'x' || g AS DESCRICAO FROM generate_series(1, :n) g ORDER BY g")});
        q.paramByName(QStringLiteral("n")).setAsInteger(rows);
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"));
        grid->addColumn(QStringLiteral("Descrição"), QStringLiteral("DESCRICAO"));
        grid->setFooterSummary(0, QStringLiteral("Total:,0"));
        grid->setDataSet(&q);
        showAndActivate(window);
        QCOMPARE(grid->footerText(0), QStringLiteral("Total:0"));  // closed
        q.open();
        QCOMPARE(grid->footerText(0), text);
        QCOMPARE(grid->footerText(1), QString());
        QVERIFY(grid->footerVisible());
        QVERIFY(grid->footer()->isVisible());
        // Under the records, across the grid's width.
        const QRect records = grid->viewport()->geometry();
        QCOMPARE(grid->footer()->geometry().top(), records.bottom() + 1);
        QCOMPARE(grid->footer()->geometry().width(), records.width());
        grid->setFooterSummary(0, QString());
        QVERIFY(!grid->footerVisible());
        QTRY_VERIFY(!grid->footer()->isVisible());
    }

    void lastRowStaysReachableAboveTheFooter() {
        // Whatever the number of rows, scrolling to the end shows the last row whole above the footer.
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral("SELECT g AS N FROM generate_series(1, :n) g ORDER BY g")});
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("N"), QStringLiteral("N"));
        grid->setFooterSummary(0, QStringLiteral("Total:,0"));
        grid->setDataSet(&q);
        showAndActivate(window);
        window.resize(300, 220);
        for (int n = 1; n <= 14; ++n) {
            q.close();
            q.paramByName(QStringLiteral("n")).setAsInteger(n);
            q.open();
            QCoreApplication::processEvents();
            grid->scrollToBottom();
            QCoreApplication::processEvents();
            const QRect last = grid->visualRect(grid->model()->index(n - 1, 0));
            QVERIFY2(last.top() >= 0 && last.bottom() < grid->viewport()->height(),
                     qPrintable(QStringLiteral("%1 rows: last row at %2..%3, viewport %4")
                                    .arg(n)
                                    .arg(last.top())
                                    .arg(last.bottom())
                                    .arg(grid->viewport()->height())));
            QCOMPARE(grid->footer()->geometry().top(), grid->viewport()->geometry().bottom() + 1);
        }
    }

    void numberFormats_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("count") << "Total:,0" << 1234.0 << "pt_BR"
                               << "Total:1.234";
        QTest::newRow("millions") << "Total:,0" << 1234567.0 << "pt_BR"
                                  << "Total:1.234.567";
        QTest::newRow("zero") << "Total:,0" << 0.0 << "pt_BR"
                              << "Total:0";
        QTest::newRow("point as decimal separator") << "Total:,0" << 1234.0 << "C"
                                                    << "Total:1,234";
        QTest::newRow("leading zeros") << "0000" << 12.0 << "pt_BR"
                                       << "0012";
        QTest::newRow("decimals") << "#,##0.00" << 1234.5 << "pt_BR"
                                  << "1.234,50";
        QTest::newRow("optional decimals") << "0.##" << 2.5 << "pt_BR"
                                           << "2,5";
        QTest::newRow("quoted text and suffix") << "'Itens: '0' un.'" << 5.0 << "pt_BR"
                                                << "Itens: 5 un.";
        QTest::newRow("negative") << ",0" << -4321.0 << "pt_BR"
                                  << "-4.321";
    }
    void numberFormats() {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        FormatSettings::setNumberLocale(QLocale(locale));
        QCOMPARE(formatNumber(format, value), text);
    }

    // A date-time at midnight shows as a date; no column of a grid fitted to its width cuts its text
    // (a share too small for the text gives way to the text, and the grid scrolls sideways when the
    // texts alone are wider than it).
    void columnsNeverCutTheirText() {
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral(
            "SELECT * FROM (VALUES (1, TIMESTAMP '2026-12-07 00:00:00', 'Sal'),"
            " (2, TIMESTAMP '2026-12-07 09:15:00', 'Embalagens Paraná Indústria e Comércio S.A.'))"
            " AS t(n, emissao, fornecedor) ORDER BY 1")});
        q.open();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Número"), QStringLiteral("N")).setWidth(100);
        grid->addColumn(QStringLiteral("Emissão"), QStringLiteral("EMISSAO")).setWidth(5);
        grid->addColumn(QStringLiteral("Fornecedor"), QStringLiteral("FORNECEDOR")).setWidth(300);
        grid->fitColumnsToWidth(true);
        grid->setDataSet(&q);
        showAndActivate(window);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("07/12/2026"));
        QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("07/12/2026 09:15:00"));
        auto fits = [grid](int row, int column) {
            const QString text = grid->model()->index(row, column).data().toString();
            return grid->columnWidth(column) >= grid->fontMetrics().horizontalAdvance(text);
        };
        window.resize(900, 300);
        QTRY_COMPARE(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2),
                     grid->viewport()->width());
        QVERIFY(fits(1, 1));
        QVERIFY(grid->columnWidth(2) > 2 * grid->columnWidth(0));  // the others still share by weight
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        window.resize(220, 300);
        QTRY_VERIFY(grid->horizontalScrollBar()->maximum() > 0);
        for (int c = 0; c < 3; ++c) QVERIFY2(fits(1, c), qPrintable(QString::number(c)));
    }

    // Only the rows in view are measured: a long text far down the list does not widen its column
    // (the user cannot see it), until it scrolls into view; then the column takes its width and
    // keeps it while the user scrolls on, so that the list does not jump under the mouse. A new
    // search measures afresh.
    void columnsFitTheRowsInView_data() {
        QTest::addColumn<int>("longRow");  // 1-based row of the long name
        QTest::addRow("long name in the first rows") << 2;
        QTest::addRow("long name far down") << 2500;
    }
    void columnsFitTheRowsInView() {
        QFETCH(int, longRow);
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral(
            "SELECT n AS N, CASE WHEN n = :longo THEN repeat('Fornecedor de nome comprido ', 8)"
            " ELSE 'Sal' END AS NOME FROM generate_series(1, 3000) n ORDER BY n")});
        q.paramByName(QStringLiteral("longo")).setAsInteger(longRow);
        q.open();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Número"), QStringLiteral("N")).setWidth(100);
        grid->addColumn(QStringLiteral("Nome"), QStringLiteral("NOME")).setWidth(100);
        grid->fitColumnsToWidth(true);
        grid->setDataSet(&q);
        showAndActivate(window);
        const int longWidth = grid->fontMetrics().horizontalAdvance(q.cell(longRow - 1, 1).toString());
        auto fitsTheLongName = [&] { return grid->columnWidth(1) >= longWidth; };
        if (longRow <= 10) {
            QTRY_VERIFY(fitsTheLongName());
            QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
            return;
        }
        QTRY_COMPARE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
        QVERIFY(!fitsTheLongName());
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        grid->scrollTo(grid->model()->index(longRow - 1, 1));
        QTRY_VERIFY(fitsTheLongName());
        QTRY_VERIFY(grid->horizontalScrollBar()->maximum() > 0);
        grid->scrollToTop();
        QApplication::processEvents();
        QVERIFY(fitsTheLongName());
        q.close();
        q.open();
        QTRY_VERIFY(!fitsTheLongName());
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    }

    // A list read in packets grows in its grid: the rows, the record count of the footer and the
    // scroll range, with the current row staying where it was.
    void gridGrowsWithThePackets() {
        Query q(QStringLiteral("Data_Base"));
        q.setSql(
            {QStringLiteral("SELECT n AS N, 'Sal' AS NOME FROM (SELECT generate_series(1, 20000) AS n) s")});
        q.setPacketRows(200);
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Número"), QStringLiteral("N")).setWidth(100);
        grid->addColumn(QStringLiteral("Nome"), QStringLiteral("NOME")).setWidth(100);
        grid->setFooterSummary(0, QStringLiteral("Total:,0"));
        grid->fitColumnsToWidth(true);
        grid->setDataSet(&q);
        showAndActivate(window);
        QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
        q.open();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(grid->model()->rowCount(), 200);
        QCOMPARE(grid->footerText(0), QStringLiteral("Total:200"));
        QVERIFY(q.fetching());
        grid->setCurrentIndex(grid->model()->index(5, 0));
        QCOMPARE(q.recNo(), 6);
        const int rangeAtOpen = grid->verticalScrollBar()->maximum();
        QTRY_VERIFY_WITH_TIMEOUT(!q.fetching(), 120000);
        QCOMPARE(resets.count(), 1);  // inserted rows, never a reset that would lose the place
        QCOMPARE(grid->model()->rowCount(), 20000);
        QCOMPARE(grid->footerText(0), QStringLiteral("Total:20.000"));
        QTRY_VERIFY(grid->verticalScrollBar()->maximum() > rangeAtOpen);
        QCOMPARE(grid->currentIndex().row(), 5);
        QCOMPARE(q.recNo(), 6);
        QCOMPARE(grid->model()->index(19999, 0).data().toString(), QStringLiteral("20000"));
        QVERIFY(errors.isEmpty());
    }

    // The grid kit's own text of an empty grid, replaced by a localiser.
    void emptyGridShowsItsOwnText() {
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral("SELECT 1 AS N WHERE false")});
        q.open();
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Número"), QStringLiteral("N"));
        grid->setDataSet(&q);
        showAndActivate(window);
        QCOMPARE(grid->noDataText(), QStringLiteral("<Nenhum registro para exibir>"));
        QStringList asked;
        GridTexts::setTranslator([&](const QString& id, const QString& builtIn) {
            asked << id;
            return id == QLatin1String("scxGridNoDataInfoText") ? QStringLiteral("<Sem dados>") : builtIn;
        });
        auto restore = qScopeGuard([] { GridTexts::setTranslator({}); });
        QCOMPARE(grid->noDataText(), QStringLiteral("<Sem dados>"));
        asked.clear();
        grid->grab();  // painted with the translated text
        QVERIFY(asked.contains(QStringLiteral("scxGridNoDataInfoText")));
        GridTexts::setTranslator({});
        QCOMPARE(grid->noDataText(), QStringLiteral("<Nenhum registro para exibir>"));
    }

    void columnsFitTheWidth() {
        auto q = openItems(false);
        QWidget window;
        auto* grid = new DBGrid(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(grid);
        grid->addColumn(QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL")).setWidth(100);
        grid->addColumn(QStringLiteral("Nome"), QStringLiteral("MATERIAL")).setWidth(300);
        grid->addColumn(QStringLiteral("Unidade"), QStringLiteral("CODIGO_UNIDADE_MEDIDA"))
            .setWidth(200)
            .setVisible(false);
        grid->fitColumnsToWidth(true);
        grid->setDataSet(q.get());
        showAndActivate(window);
        for (const int width : {640, 900, 333}) {
            window.resize(width, 300);
            QTRY_COMPARE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
            QVERIFY(std::abs(grid->columnWidth(1) - 3 * grid->columnWidth(0)) <= 3);
            QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        }
    }

    // --- data-aware controls

    void dbTextFollowsTheCurrentRow() {
        auto q = openItems();
        DBText name;
        name.setDataSet(q.get());
        name.setFieldName(QStringLiteral("material"));
        DBText date;
        date.setFieldName(QStringLiteral("DATA_ENTRADA"));
        date.setDataSet(q.get());
        QCOMPARE(name.text(), QStringLiteral("Parafuso"));
        QCOMPARE(date.text(), QStringLiteral("05/03/2024"));
        q->next();
        QCOMPARE(name.text(), QStringLiteral("Porca"));
        q->edit();
        q->fieldByName(QStringLiteral("MATERIAL")).setAsString(QStringLiteral("Porca sextavada"));
        QCOMPARE(name.text(), QStringLiteral("Porca sextavada"));
        q->cancel();
        QCOMPARE(name.text(), QStringLiteral("Porca"));
        q->last();
        QCOMPARE(date.text(), QString());  // NULL
        q->close();
        QCOMPARE(name.text(), QString());
        q->open();
        QCOMPARE(name.text(), QStringLiteral("Parafuso"));
    }

    void dbEditPostSeesTheTypedText_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("posted");
        QTest::newRow("text") << "SERIE"
                              << "AB1"
                              << "AB1";
        QTest::newRow("number") << "NUMERO_NOTA_ENTRADA"
                                << "4711"
                                << "4711";
        QTest::newRow("number with decimals") << "NUMERO_NOTA_ENTRADA"
                                              << "12,5"
                                              << "12,5";
        QTest::newRow("erased number is NULL") << "NUMERO_NOTA_ENTRADA"
                                               << ""
                                               << "";
    }
    void dbEditPostSeesTheTypedText() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, posted);
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral("SELECT 100::numeric AS NUMERO_NOTA_ENTRADA, 'A'::varchar(3) AS SERIE")});
        q.setCachedUpdates(true);
        q.open();
        QWidget window;
        auto* edit = new DBEdit(&window);
        auto* other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setDataSet(&q);
        edit->setFieldName(field);
        showAndActivate(window);
        QCOMPARE(edit->text(), q.fieldByName(field).displayText());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QCOMPARE(q.state(), DataSetState::Edit);
        q.post();  // a toolbar button: the edit keeps the focus
        QCOMPARE(q.fieldByName(field).displayText(), posted);
        QCOMPARE(q.updateStatus(), UpdateStatus::Modified);
        QVERIFY(errors.isEmpty());
    }

    void dbEditShowsValuesAndReportsBadText() {
        Query q(QStringLiteral("Data_Base"));
        q.setSql({QStringLiteral("SELECT 100::numeric AS NUMERO_NOTA_ENTRADA, 'A'::varchar(3) AS SERIE")});
        q.setCachedUpdates(true);
        q.open();
        QWidget window;
        auto* number = new DBEdit(&window);
        auto* serie = new DBEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(number);
        layout->addWidget(serie);
        number->setDataSet(&q);
        number->setFieldName(QStringLiteral("NUMERO_NOTA_ENTRADA"));
        serie->setDataSet(&q);
        serie->setFieldName(QStringLiteral("SERIE"));
        showAndActivate(window);
        QCOMPARE(serie->maxLength(), 3);  // the field's size
        // A value written by code shows.
        q.edit();
        q.fieldByName(QStringLiteral("SERIE")).setAsString(QStringLiteral("XY"));
        QCOMPARE(serie->text(), QStringLiteral("XY"));
        q.cancel();
        QCOMPARE(serie->text(), QStringLiteral("A"));
        // Text the field refuses: the edit keeps it as typed (also while another field of the row
        // changes), its warning shows when editing finishes, and every post is refused until it is
        // corrected; the error dialog never sees it.
        Boxes boxes;
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("12a"));
        QVERIFY(boxes.seen.isEmpty());
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(boxes.seen, QStringList{"Aviso|'12a' não é um valor numérico válido."});
        QCOMPARE(number->text(), QStringLiteral("12a"));  // left for the user to correct
        serie->setFocus();
        QTest::keyClicks(serie, QStringLiteral("B"));
        QCOMPARE(number->text(), QStringLiteral("12a"));
        guarded(&window, [&] { q.post(); });  // a toolbar button
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen.last(), boxes.seen.first());
        QCOMPARE(q.state(), DataSetState::Edit);
        QCOMPARE(q.updateStatus(), UpdateStatus::Unmodified);  // nothing posted
        number->setFocus();
        number->end(false);
        QTest::keyClick(number, Qt::Key_Backspace);
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(boxes.seen.size(), 2);
        q.post();
        QCOMPARE(q.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asInteger(), 12);
        QCOMPARE(q.fieldByName(QStringLiteral("SERIE")).asString(), QStringLiteral("AB"));
        QVERIFY(errors.isEmpty());
        // Typing into a dataset that cannot be edited: the error once, the field's text back.
        Query readOnly(QStringLiteral("Data_Base"));
        readOnly.setSql({QStringLiteral("SELECT 'A'::varchar(3) AS SERIE")});
        readOnly.open();
        serie->setDataSet(&readOnly);
        serie->setFocus();
        QTest::keyClick(serie, Qt::Key_B);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(serie->text(), QStringLiteral("A"));
    }

    void dateEditGivesWholeDays() {
        DBDateEdit edit;
        QCOMPARE(edit.displayFormat(), QStringLiteral("dd/MM/yyyy"));
        QVERIFY(edit.calendarPopup());
        const TDateTime day = toTDateTime(QDate(2024, 3, 5));
        edit.setDateValue(day + 0.75);  // 18:00 is dropped
        QCOMPARE(edit.dateValue(), day);
        QCOMPARE(edit.text(), QStringLiteral("05/03/2024"));
        edit.setDate(QDate(1899, 12, 29));
        QCOMPARE(edit.dateValue(), -1.0);
    }

    void lookupComboKeyRoundTrip() {
        Query companies(QStringLiteral("Data_Base"));
        companies.setSql(
            {QStringLiteral("SELECT * FROM (VALUES (1, '(01) Matriz'), (2, '(02) Filial'), (3, '(03) "
                            "Outra')) AS e(codigo_empresa, razao_social)"
                            " ORDER BY 2")});
        DBLookupCombo combo;
        QSignalSpy changed(&combo, &DBLookupCombo::keyValueChanged);
        QVERIFY(!combo.setKeyValue(Value::fromInt(2)));  // before the list opens: chosen when it opens
        combo.setListSource(&companies, QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("RAZAO_SOCIAL"));
        QCOMPARE(combo.count(), 0);
        QVERIFY(combo.keyValue().isNull());
        companies.open();
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.currentText(), QStringLiteral("(02) Filial"));
        QCOMPARE(combo.keyValue().toInt(), 2);
        QVERIFY(combo.setKeyValue(Value::fromInt(3)));
        QCOMPARE(combo.currentText(), QStringLiteral("(03) Outra"));
        QVERIFY(combo.keyValue() == Value::fromInt(3));
        QVERIFY(combo.setKeyValue(Value::fromDouble(1.0)));  // numbers compare by value
        QCOMPARE(combo.currentIndex(), 0);
        QVERIFY(combo.setKeyValue(Value::fromString(QStringLiteral("2"))));
        QCOMPARE(combo.keyValue().toInt(), 2);
        QVERIFY(!combo.setKeyValue(Value::fromInt(99)));  // not among the rows: no choice shown
        QVERIFY(combo.keyValue().isNull());
        QCOMPARE(combo.currentText(), QString());
        QVERIFY(changed.count() >= 5);
        // The user's choice.
        const int before = changed.count();
        combo.setCurrentIndex(2);
        QCOMPARE(combo.keyValue().toInt(), 3);
        QCOMPARE(changed.count(), before + 1);
        // Reopened, the list keeps the choice.
        companies.close();
        QCOMPARE(combo.count(), 0);
        companies.open();
        QCOMPARE(combo.keyValue().toInt(), 3);
        // A list without the chosen key shows no choice (never its first row instead); a list that
        // has it again shows it again.
        const QStringList sql = companies.sql();
        companies.setSql({QStringLiteral("SELECT 7 AS CODIGO_EMPRESA, '(07) Nova' AS RAZAO_SOCIAL")});
        companies.open();
        QCOMPARE(combo.count(), 1);
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(combo.keyValue().isNull());
        companies.setSql(sql);
        companies.open();
        QCOMPARE(combo.keyValue().toInt(), 3);
        // A combo told no key chooses none.
        DBLookupCombo fresh;
        fresh.setListSource(&companies, QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("RAZAO_SOCIAL"));
        QCOMPARE(fresh.count(), 3);
        QCOMPARE(fresh.currentIndex(), -1);
        QVERIFY(fresh.keyValue().isNull());
    }

    // --- disabled controls

    void disabledControlsFollowNothingUntilEnabled() {
        auto q = openItems();
        QWidget window;
        auto* grid = new DBGrid(&window);
        auto* name = new DBText(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(name);
        addItemColumns(*grid);
        grid->setFooterSummary(Codigo, QStringLiteral("Total:,0"));
        grid->setDataSet(q.get());
        name->setDataSet(q.get());
        name->setFieldName(QStringLiteral("MATERIAL"));
        showAndActivate(window);
        QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);

        q->disableControls();
        q->last();
        q->edit();
        q->fieldByName(QStringLiteral("MATERIAL")).setAsString(QStringLiteral("Arruela lisa"));
        q->post();
        q->append();
        q->fieldByName(QStringLiteral("MATERIAL")).setAsString(QStringLiteral("Bucha"));
        q->post();
        grid->viewport()->grab();  // a repaint meanwhile reads nothing out of range
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(name->text(), QStringLiteral("Parafuso"));
        QCOMPARE(grid->footerText(Codigo), QStringLiteral("Total:3"));
        QCOMPARE(resets.count(), 0);

        q->enableControls();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(grid->currentIndex().row(), 3);
        QCOMPARE(name->text(), QStringLiteral("Bucha"));
        QCOMPARE(grid->model()->index(2, Material).data().toString(), QStringLiteral("Arruela lisa"));
        QCOMPARE(grid->footerText(Codigo), QStringLiteral("Total:4"));
        QVERIFY(errors.isEmpty());
    }
};

QTEST_MAIN(TstUi)
#include "tst_ui.moc"
