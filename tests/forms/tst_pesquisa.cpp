// The search dialogs driven as a user drives them: a table of names with accents, mixed case,
// quotes, "%", "_", "\" and ";", the modal windows answered from timers, the rows read from the
// grids the user sees.

// The generated form classes first: their setup code names the form after its singleton.
#include "ui_TF_PesquisaGlobal.h"
#include "ui_TF_PesquisaGlobal2.h"
#include "ui_TF_PesquisaGlobal5.h"
#include "ui_TF_PesquisaGlobal5Report.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "conferencia_fisica.h"
#include "forms_framework/erro.h"
#include "forms_framework/pesquisa_global.h"
#include "library/library_main.h"
#include "platform/db/dialect.h"
#include "platform/db/errors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "test_database.h"

using namespace platform;

namespace {

const QString kPessoas = QStringLiteral("SELECT codigo, nome, cidade FROM public.pessoa ORDER BY codigo");

// Runs pending events until `done` holds or the time is up.
bool esperaAte(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Answers the modal windows in the order the test announces them: a window (by object name) to act
// on, the error dialog, or a message box. The action of a step runs outside the timer that found the
// window, so the windows it opens in turn are answered too. A window nobody announced is closed and
// reported, and so is a step still waiting when the time is up.
class Roteiro : public QObject {
public:
    using Acao = std::function<void(QWidget*)>;

    Roteiro() {
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(10);
        relogio_.start();
    }

    Roteiro& janela(const QString& nome, Acao acao) {
        passos_.append({nome, std::move(acao)});
        return *this;
    }
    // The error dialog: its message goes to `erros`, then its "&OK".
    Roteiro& erro() {
        passos_.append({QStringLiteral("F_Erro"), [this](QWidget*) {
                            erros << F_Erro->mensagemExibida();
                            tecnicos << F_Erro->sMensagemTecnica;
                            F_Erro->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
                        }});
        return *this;
    }
    // A message box: "<icon>|<text>" goes to `caixas`, then its OK.
    Roteiro& caixa() {
        passos_.append({QStringLiteral("<caixa>"), [this](QWidget* w) {
                            auto* b = static_cast<QMessageBox*>(w);
                            caixas << QString::number(int(b->icon())) + QLatin1Char('|') + b->text();
                            b->button(QMessageBox::Ok)->click();
                        }});
        return *this;
    }

    // Waits until every step has been taken; false (with `problemas`) otherwise.
    bool terminou() {
        esperaAte(
            [this] { return (passos_.isEmpty() && !pendente_ && rodando_ == 0) || !problemas.isEmpty(); },
            limite_ + 1000);
        QCoreApplication::processEvents();
        timer_.stop();
        return passos_.isEmpty() && problemas.isEmpty();
    }
    QString relatorio() const { return problemas.join(QStringLiteral("; ")); }

    QStringList erros, tecnicos, caixas, problemas;

private:
    struct Passo {
        QString espera;
        Acao acao;
    };

    static bool ehCaixa(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }
    bool confere(const Passo& p, QWidget* w) const {
        return p.espera == QLatin1String("<caixa>") ? ehCaixa(w) : w->objectName() == p.espera;
    }
    static void dispensa(QWidget* w) {
        if (auto* b = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* botao = b->buttons().value(0)) botao->click();
        } else if (w == F_Erro) {
            F_Erro->SpeedButton1Click();
        } else {
            w->close();
        }
    }

    void tick() {
        if (pendente_) return;
        QWidget* w = QApplication::activeModalWidget();
        if (relogio_.elapsed() > limite_) {
            if (!passos_.isEmpty())
                problemas << QStringLiteral("tempo esgotado esperando %1").arg(passos_.first().espera);
            passos_.clear();
            if (w) dispensa(w);
            return;
        }
        if (!w) return;
        if (!passos_.isEmpty() && confere(passos_.first(), w)) {
            Passo p = passos_.takeFirst();
            pendente_ = true;
            QPointer<QWidget> alvo(w);
            QTimer::singleShot(0, this, [this, p, alvo] {
                pendente_ = false;
                if (!alvo) return;
                ++rodando_;
                try {
                    p.acao(alvo);
                } catch (const std::exception& e) {
                    problemas << p.espera + QStringLiteral(": ") + QString::fromUtf8(e.what());
                    passos_.clear();
                }
                --rodando_;
            });
            return;
        }
        if (ehCaixa(w) || w == F_Erro) {
            problemas << QStringLiteral("janela inesperada: %1")
                             .arg(ehCaixa(w) ? static_cast<QMessageBox*>(w)->text()
                                             : F_Erro->mensagemExibida());
            dispensa(w);
            return;
        }
        if (rodando_ > 0) return;
        if (passos_.isEmpty()) {
            problemas << QStringLiteral("%1 ficou aberta").arg(w->objectName());
            dispensa(w);
        }
    }

    QTimer timer_;
    QElapsedTimer relogio_;
    QList<Passo> passos_;
    int limite_ = 20000;
    bool pendente_ = false;
    int rodando_ = 0;
};

template <typename T>
T* filho(const QObject* pai, const QString& nome) {
    T* w = pai->findChild<T*>(nome);
    if (!w) throw std::runtime_error((QStringLiteral("sem o componente ") + nome).toStdString());
    return w;
}

// The value of a column of every row, as the grid shows it.
QStringList coluna(ui::DBGrid* grade, const QString& titulo) {
    int c = -1;
    for (int i = 0; i < grade->columnCount(); ++i)
        if (grade->column(i).caption() == titulo && !grade->isColumnHidden(i)) c = i;
    if (c < 0) throw std::runtime_error((QStringLiteral("sem a coluna ") + titulo).toStdString());
    QStringList r;
    for (int row = 0; row < grade->model()->rowCount(); ++row)
        r << grade->model()->index(row, c).data().toString();
    return r;
}

QString ordenados(QStringList codigos) {
    std::sort(codigos.begin(), codigos.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return codigos.join(QLatin1Char(','));
}

// Types into the word box as a user does (the old text selected first, then replaced).
void digita(QLineEdit* edit, const QString& texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : texto) {
        if (c.unicode() < 128) {
            QTest::keyClick(edit, static_cast<char>(c.unicode()));
            continue;
        }
        // A letter beyond ASCII, as a keyboard with that key sends it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

void escolhe(QComboBox* lista, const QString& texto) {
    const int i = lista->findText(texto);
    if (i < 0) throw std::runtime_error((QStringLiteral("a lista não tem ") + texto).toStdString());
    lista->setCurrentIndex(i);
}

// A click on a column title.
void clicaTitulo(ui::DBGrid* grade, const QString& titulo) {
    for (int i = 0; i < grade->columnCount(); ++i)
        if (grade->column(i).caption() == titulo) {
            QHeaderView* h = grade->horizontalHeader();
            const QPoint p(h->sectionViewportPosition(i) + h->sectionSize(i) / 2, h->height() / 2);
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
            return;
        }
    throw std::runtime_error((QStringLiteral("sem a coluna ") + titulo).toStdString());
}

void clicaLinha(ui::DBGrid* grade, int linha, int col, bool duplo = false) {
    const QRect r = grade->visualRect(grade->model()->index(linha, col));
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, r.center());
    if (duplo) QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, r.center());
}

// A click on the tick of a row, as a user ticks it.
void marcaLinha(ui::DBGrid* grade, int linha) {
    const QModelIndex cell = grade->model()->index(linha, 0);
    QStyleOptionViewItem opt;
    opt.initFrom(grade->viewport());
    opt.rect = grade->visualRect(cell);
    opt.features = QStyleOptionViewItem::HasCheckIndicator;
    opt.displayAlignment = cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    const QRect caixa = grade->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grade);
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, caixa.center());
}

QString pastaImagens() {
    const QString dir = QStringLiteral(CF_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QString radioDe(const QString& caixa) {
    if (caixa == QLatin1String("M")) return QStringLiteral("RadioMaiuscula");
    if (caixa == QLatin1String("m")) return QStringLiteral("RadioMinuscula");
    return QStringLiteral("RadioIdentico");
}

}  // namespace

class TstPesquisa : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    QSqlDatabase host;

private slots:
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        tdb->exec(QStringLiteral(
            "CREATE TABLE public.pessoa (codigo integer PRIMARY KEY, nome varchar(60), cidade varchar(40),"
            " ativo integer NOT NULL);"
            "INSERT INTO public.pessoa VALUES"
            " (1, 'Ação Social', 'Curitiba', 1), (2, 'AÇÃO GERAL', 'Londrina', 1),"
            " (3, 'acao simples', 'Curitiba', 0), (4, 'D''Ávila & Filhos', 'Maringá', 1),"
            " (5, 'Desconto 50% à vista', 'Curitiba', 1), (6, 'Desconto 50 reais', 'Cascavel', 0),"
            " (7, 'preco_unitario', 'Londrina', 1), (8, 'preco unitario', 'Londrina', 0),"
            " (9, 'x; DROP TABLE pessoa', 'Toledo', 1), (10, 'Mariana', 'Curitiba', 1),"
            " (11, 'MARIA', 'Toledo', 0), (12, NULL, 'Toledo', 1), (13, 'C:\\temp', 'Cascavel', 1);"
            "GRANT SELECT ON public.pessoa TO PUBLIC;"));
        host = tdb->open(QStringLiteral("host"));
        QSqlQuery(host).exec(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(1)"));
        LibraryApplication::instance().criaSingletons();
        DBSync(0, &host, 0);
    }
    void cleanup() {
        LibExit();
        host = QSqlDatabase();
        tdb.reset();
    }

    void locale() { QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(",")); }

    // --- The search word, by operator and letter-case rule, in the two dialogs that search by
    // column: the rows listed, or the only row, accepted at once.
    void pesquisaPorOperadorECaixa_data() {
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("caixa");  // M Maiúsculas, m Minúsculas, I Idêntico
        QTest::addColumn<QString>("palavra");
        QTest::addColumn<QString>("esperado");  // codes listed; one code: accepted at once
        struct Caso {
            const char* nome;
            const char* campo;
            const char* operador;
            const char* caixa;
            const char* palavra;
            const char* esperado;
        };
        const Caso casos[] = {
            // Upper case changes only a to z: the accented letters typed stay as they are.
            {"maiusculas acentos digitados", "NOME", "Contendo", "M", "ação", ""},
            {"maiusculas sem acento", "NOME", "Contendo", "M", "acao", "3"},
            {"maiusculas com acento maiusculo", "NOME", "Contendo", "M", "aÇÃo", "1,2"},
            {"minusculas acentos digitados", "NOME", "Contendo", "m", "AÇÃO", ""},
            {"minusculas com acento minusculo", "NOME", "Contendo", "m", "AçãO", "1,2"},
            {"identico", "NOME", "Contendo", "I", "Ação", "1"},
            {"iniciado", "NOME", "Iniciado", "M", "ma", "10,11"},
            {"iniciado identico", "NOME", "Iniciado", "I", "Ma", "10"},
            {"finalizado", "NOME", "Finalizado", "m", " IA ", "11"},
            {"aspas", "NOME", "Contendo", "I", "D'Ávila", "4"},
            {"percentual literal", "NOME", "Contendo", "M", "50%", "5"},
            {"sublinhado literal", "NOME", "Contendo", "m", "o_u", "7"},
            {"barra invertida literal", "NOME", "Contendo", "I", "\\t", "13"},
            {"ponto e virgula", "NOME", "Contendo", "I", "; DROP", "9"},
            {"vazio lista os nao nulos", "NOME", "Contendo", "M", "", "1,2,3,4,5,6,7,8,9,10,11,13"},
            {"igual", "NOME", "=", "M", "maria", "11"},
            {"igual identico", "NOME", "=", "I", "maria", ""},
            {"menor", "NOME", "<", "I", "B", "1,2"},
            {"menor ou igual", "NOME", "<=", "I", "AÇÃO GERAL", "2"},
            {"maior", "NOME", ">", "I", "preco_", "7,9"},
            {"maior ou igual", "NOME", ">=", "I", "x", "9"},
            {"diferente", "CIDADE", "<>", "m", "curitiba", "2,4,6,7,8,9,11,12,13"},
            {"numero como texto", "CODIGO", "Contendo", "M", "1", "1,10,11,12,13"},
            {"numero igual", "CODIGO", "=", "I", "7", "7"},
            {"numero maior", "CODIGO", ">", "I", "11", "12,13"},
        };
        for (const char* dialogo : {"F_PesquisaGlobal5", "F_PesquisaGlobal5Report"})
            for (const Caso& c : casos)
                QTest::addRow("%s: %s", dialogo, c.nome)
                    << QString::fromLatin1(dialogo) << QString::fromLatin1(c.campo)
                    << QString::fromUtf8(c.operador) << QString::fromLatin1(c.caixa)
                    << QString::fromUtf8(c.palavra) << QString::fromUtf8(c.esperado);
    }
    void pesquisaPorOperadorECaixa() {
        QFETCH(QString, dialogo);
        QFETCH(QString, campo);
        QFETCH(QString, operador);
        QFETCH(QString, caixa);
        QFETCH(QString, palavra);
        QFETCH(QString, esperado);
        const bool relatorio = dialogo == QLatin1String("F_PesquisaGlobal5Report");
        QDialog* janela = relatorio ? static_cast<QDialog*>(F_PesquisaGlobal5Report)
                                    : static_cast<QDialog*>(F_PesquisaGlobal5);
        auto* grade = filho<ui::DBGrid>(
            janela, relatorio ? QStringLiteral("cxGrid1DBTableView1") : QStringLiteral("DBGrid1"));
        QString listados = QStringLiteral("<fechou>");
        Roteiro r;
        r.janela(dialogo, [&](QWidget* w) {
            escolhe(filho<QComboBox>(w, QStringLiteral("ComboBox1")), campo);
            escolhe(filho<QComboBox>(w, QStringLiteral("ComboBox2")), operador);
            filho<QRadioButton>(w, radioDe(caixa))->click();
            auto* word = filho<QLineEdit>(w, QStringLiteral("Word_Search"));
            digita(word, palavra);
            QCOMPARE(word->text(), palavra);  // typed as it is
            QTest::keyClick(word, Qt::Key_Return);
            if (!w->isVisible()) return;
            listados = ordenados(coluna(grade, QStringLiteral("CODIGO")));
            filho<QToolButton>(w, QStringLiteral("B_Cancela"))->click();
        });
        QString devolvido;
        if (relatorio) {
            F_PesquisaGlobal5Report->parametrosPesquisa.Sql = kPessoas;
            F_PesquisaGlobal5Report->parametrosPesquisa.ResultField = 1;
            const std::optional<QStringList> lista = F_PesquisaGlobal5Report->Open();
            if (lista) devolvido = lista->join(QLatin1Char(','));
        } else {
            devolvido = F_PesquisaGlobal5->Open(kPessoas, 1, 2, 3, pgWordSearch, QString()).toString();
        }
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        if (esperado.contains(QLatin1Char(',')) || esperado.isEmpty()) {
            QCOMPARE(listados, esperado);
            QCOMPARE(devolvido, QString());
        } else {
            QCOMPARE(listados, QStringLiteral("<fechou>"));
            QCOMPARE(devolvido, esperado);
        }
    }

    // --- TF_PesquisaGlobal5

    void umaLinhaDevolveOValorNoTipoDaColuna() {
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [](QWidget* w) {
            QVERIFY(!filho<QToolButton>(w, QStringLiteral("B_Localiza"))->isEnabled());
            auto* word = filho<QLineEdit>(w, QStringLiteral("Word_Search"));
            QCOMPARE(QApplication::focusWidget(), word);
            QCOMPARE(F_PesquisaGlobal5->Tag, 1);
            digita(word, QStringLiteral("mariana"));
            QVERIFY(filho<QToolButton>(w, QStringLiteral("B_Localiza"))->isEnabled());
            filho<QToolButton>(w, QStringLiteral("B_Localiza"))->click();
        });
        const Value v = F_PesquisaGlobal5->Open(kPessoas, 1, 2, 3, pgWordSearch, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(v.type(), VarType::Integer);
        QCOMPARE(v.toInt(), 10);
        QCOMPARE(F_PesquisaGlobal5->Tag, 0);
        QVERIFY(!F_PesquisaGlobal5->Query->active());
    }

    void cancelarEAceitar_data() {
        QTest::addColumn<QString>("gesto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("Esc") << QStringLiteral("esc") << QString();
        QTest::newRow("Cancela") << QStringLiteral("cancela") << QString();
        QTest::newRow("menu Cancela") << QStringLiteral("menu cancela") << QString();
        QTest::newRow("duplo clique na terceira linha")
            << QStringLiteral("duplo") << QStringLiteral("Curitiba");
        QTest::newRow("Enter na grade, segunda linha")
            << QStringLiteral("enter") << QStringLiteral("Londrina");
        QTest::newRow("OK na primeira linha") << QStringLiteral("ok") << QStringLiteral("Curitiba");
    }
    void cancelarEAceitar() {
        QFETCH(QString, gesto);
        QFETCH(QString, esperado);
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* w) {
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            if (gesto == QLatin1String("esc")) {
                QTest::keyClick(grade, Qt::Key_Escape);
            } else if (gesto == QLatin1String("cancela")) {
                filho<QToolButton>(w, QStringLiteral("B_Cancela"))->click();
            } else if (gesto == QLatin1String("menu cancela")) {
                filho<QAction>(w, QStringLiteral("Cancela1"))->trigger();
            } else if (gesto == QLatin1String("duplo")) {
                clicaLinha(grade, 2, 1, true);
            } else if (gesto == QLatin1String("enter")) {
                clicaLinha(grade, 1, 1);
                QTest::keyClick(grade, Qt::Key_Return);
            } else {
                filho<QToolButton>(w, QStringLiteral("B_OK"))->click();
            }
        });
        const Value v = F_PesquisaGlobal5->Open(kPessoas, 3, 2, 3, pgWordSearch, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(v.isNull(), esperado.isEmpty());
        QCOMPARE(v.toString(), esperado);
    }

    void duasPesquisasUmaCondicaoEOTituloOrdenaOFiltrado() {
        QStringList linhasSql, depoisDoTitulo, depoisDoSegundo;
        int condicoes = -1;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* w) {
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            auto* word = filho<QLineEdit>(w, QStringLiteral("Word_Search"));
            escolhe(filho<QComboBox>(w, QStringLiteral("ComboBox1")), QStringLiteral("NOME"));
            digita(word, QStringLiteral("desconto"));
            QTest::keyClick(word, Qt::Key_Return);
            escolhe(filho<QComboBox>(w, QStringLiteral("ComboBox1")), QStringLiteral("CIDADE"));
            digita(word, QStringLiteral("curitiba"));
            QTest::keyClick(word, Qt::Key_Return);
            linhasSql = coluna(grade, QStringLiteral("CODIGO"));
            const QStringList sql = F_PesquisaGlobal5->Query->sql();
            condicoes = static_cast<int>(std::count_if(sql.begin(), sql.end(), [](const QString& l) {
                return l.startsWith(QLatin1String("WHERE"));
            }));
            clicaTitulo(grade, QStringLiteral("NOME"));
            depoisDoTitulo = coluna(grade, QStringLiteral("CODIGO"));
            clicaTitulo(grade, QStringLiteral("NOME"));  // this dialog does not reverse
            depoisDoSegundo = coluna(grade, QStringLiteral("CODIGO"));
            filho<QToolButton>(w, QStringLiteral("B_Cancela"))->click();
        });
        F_PesquisaGlobal5->Open(kPessoas, 1, 2, 3, pgWordSearch, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(condicoes, 1);
        QCOMPARE(linhasSql.join(QLatin1Char(',')), QStringLiteral("1,3,5,10"));
        // Byte order of the texts: "Ação...", "Desconto...", "Mariana", "acao..."
        QCOMPARE(depoisDoTitulo.join(QLatin1Char(',')), QStringLiteral("1,5,10,3"));
        QCOMPARE(depoisDoSegundo, depoisDoTitulo);
    }

    void ordemInicial_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("ordem");
        QTest::addColumn<QString>("esperado");
        const QString porCodigoDesc = QStringLiteral(
            "SELECT codigo, nome, cidade AS \"Cidade\" FROM public.pessoa WHERE codigo IN (2, 4, 9, 10)"
            " ORDER BY codigo DESC");
        QTest::newRow("a da consulta") << porCodigoDesc << QString() << QStringLiteral("10,9,4,2");
        QTest::newRow("por nome") << porCodigoDesc << QStringLiteral(" NOME ") << QStringLiteral("2,4,10,9");
        QTest::newRow("por nome entre aspas")
            << porCodigoDesc << QStringLiteral("Cidade") << QStringLiteral("10,2,4,9");
    }
    void ordemInicial() {
        QFETCH(QString, sql);
        QFETCH(QString, ordem);
        QFETCH(QString, esperado);
        QString visto;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* w) {
            visto = coluna(filho<ui::DBGrid>(w, QStringLiteral("DBGrid1")), QStringLiteral("CODIGO"))
                        .join(QLatin1Char(','));
            filho<QToolButton>(w, QStringLiteral("B_Cancela"))->click();
        });
        F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgWordSearch, ordem);
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(visto, esperado);
    }

    void rowidNaoAparece() {
        QStringList campos, visiveis;
        QString escolhido;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* w) {
            auto* lista = filho<QComboBox>(w, QStringLiteral("ComboBox1"));
            for (int i = 0; i < lista->count(); ++i) campos << lista->itemText(i);
            escolhido = lista->currentText();
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            for (int c = 0; c < grade->columnCount(); ++c)
                if (!grade->isColumnHidden(c)) visiveis << grade->column(c).caption();
            grade->grab().save(pastaImagens() + QStringLiteral("/pesquisa_global5_grade.png"));
            filho<QToolButton>(w, QStringLiteral("B_Cancela"))->click();
        });
        F_PesquisaGlobal5->Open(QStringLiteral("SELECT ctid::text AS rowid, codigo, nome FROM public.pessoa"),
                                2, 2, 3, pgWordSearch, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(campos, (QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME")}));
        QCOMPARE(escolhido, QStringLiteral("CODIGO"));
        QCOMPARE(visiveis, (QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME")}));
    }

    void semPainelDePesquisa() {
        bool painel = true, localiza = true, gradeFocada = false;
        int tag = -1;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* w) {
            painel = filho<QWidget>(w, QStringLiteral("Panel1"))->isVisible();
            localiza = filho<QWidget>(w, QStringLiteral("B_Localiza"))->isVisible();
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            gradeFocada = QApplication::focusWidget() == grade;
            tag = F_PesquisaGlobal5->Tag;
            QTest::keyClick(grade, Qt::Key_F3);  // no search in this style
            QTest::keyClick(grade, Qt::Key_Down);
            QTest::keyClick(grade, Qt::Key_Return);
        });
        const Value v = F_PesquisaGlobal5->Open(kPessoas, 2, 2, 3, pgSingle, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QVERIFY(!painel);
        QVERIFY(!localiza);
        QVERIFY(gradeFocada);
        QCOMPARE(tag, 0);
        QCOMPARE(v.toString(), QStringLiteral("AÇÃO GERAL"));
    }

    // A search the server refuses shows the error dialog once; the markers stay, so the next search
    // works in the same dialog.
    void pesquisaRecusadaDeixaODialogoUsavel() {
        QStringList marcas;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* w) {
            escolhe(filho<QComboBox>(w, QStringLiteral("ComboBox1")), QStringLiteral("CODIGO"));
            escolhe(filho<QComboBox>(w, QStringLiteral("ComboBox2")), QStringLiteral("="));
            filho<QRadioButton>(w, QStringLiteral("RadioIdentico"))->click();
            digita(filho<QLineEdit>(w, QStringLiteral("Word_Search")), QStringLiteral("sete"));
            filho<QToolButton>(w, QStringLiteral("B_Localiza"))->click();  // the error dialog, answered below
            for (const QString& l : F_PesquisaGlobal5->Query->sql())
                if (l.startsWith(QLatin1String("/*"))) marcas << l;
            digita(filho<QLineEdit>(w, QStringLiteral("Word_Search")), QStringLiteral("7"));
            filho<QToolButton>(w, QStringLiteral("B_Localiza"))->click();
        });
        r.erro();
        const Value v = F_PesquisaGlobal5->Open(kPessoas, 2, 2, 3, pgWordSearch, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(r.erros.size(), 1);
        QVERIFY2(r.tecnicos.value(0).contains(QLatin1String("sete")), qPrintable(r.tecnicos.value(0)));
        QCOMPARE(marcas, (QStringList{Dialect::searchWhereMarker(), Dialect::searchOrderMarker()}));
        QCOMPARE(v.toString(), QStringLiteral("preco_unitario"));
    }

    // The caller's statement fails: the error reaches the caller's handler (one error dialog) and the
    // dialog opens normally the next time.
    void consultaDoChamadorComErro() {
        Roteiro r;
        r.erro();
        r.janela(QStringLiteral("F_PesquisaGlobal5"),
                 [](QWidget* w) { filho<QToolButton>(w, QStringLiteral("B_OK"))->click(); });
        bool chegou = false;
        ui::guarded(nullptr, [&] {
            F_PesquisaGlobal5->Open(QStringLiteral("SELECT codigo, nome FROM public.nao_existe"), 1, 2, 3,
                                    pgWordSearch, QString());
            chegou = true;
        });
        QVERIFY(!chegou);
        const Value v = F_PesquisaGlobal5->Open(kPessoas, 1, 2, 3, pgWordSearch, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(r.erros.size(), 1);
        QVERIFY2(r.tecnicos.value(0).contains(QLatin1String("nao_existe")), qPrintable(r.tecnicos.value(0)));
        QCOMPARE(v.toInt(), 1);
    }

    void menusETeclas() {
        QStringList menu1, menu2;
        QString depoisF3;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* w) {
            for (QAction* a : F_PesquisaGlobal5->PopupMenu1->actions())
                menu1 << (a->isSeparator() ? QStringLiteral("-")
                                           : a->text() + QLatin1Char(' ') + a->shortcut().toString());
            for (QAction* a : F_PesquisaGlobal5->PopupMenu2->actions())
                menu2 << a->text() + QLatin1Char(' ') + a->shortcut().toString();
            auto* word = filho<QLineEdit>(w, QStringLiteral("Word_Search"));
            digita(word, QStringLiteral("preco"));
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            grade->setFocus();
            QTest::keyClick(grade, Qt::Key_F3);  // two rows: the first is current, the user chooses
            depoisF3 = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            w->grab().save(pastaImagens() + QStringLiteral("/pesquisa_global5.png"));
            filho<QAction>(w, QStringLiteral("OK1"))->trigger();
        });
        const Value v = F_PesquisaGlobal5->Open(kPessoas, 1, 2, 3, pgWordSearch, QString());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(menu1, (QStringList{QStringLiteral("&Localizar F3"), QStringLiteral("-"),
                                     QStringLiteral("OK Return"), QStringLiteral("Cancela Esc")}));
        QCOMPARE(menu2, QStringList{QStringLiteral("Localizar Return")});
        QCOMPARE(depoisF3, QStringLiteral("7,8"));
        QCOMPARE(v.toInt(), 7);
    }

    // --- TF_PesquisaGlobal2

    void pesquisaGlobal2NaoAceitaSozinha() {
        QString operadorInicial, linhas, ordenado;
        bool focoNaPalavra = false;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal2"), [&](QWidget* w) {
            auto* word = filho<QLineEdit>(w, QStringLiteral("Word_Search"));
            focoNaPalavra = QApplication::focusWidget() == word;
            operadorInicial = filho<QComboBox>(w, QStringLiteral("ComboBox2"))->currentText();
            filho<QRadioButton>(w, QStringLiteral("RadioMinuscula"))->click();
            digita(word, QStringLiteral("FILHOS"));
            filho<QToolButton>(w, QStringLiteral("B_Pesquisa"))->click();
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            linhas = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            escolhe(filho<QComboBox>(w, QStringLiteral("ComboBox2")), QStringLiteral("Iniciado"));
            digita(word, QStringLiteral("desconto"));
            QTest::keyClick(word, Qt::Key_Return);  // the grid gets the focus
            clicaTitulo(grade, QStringLiteral("NOME"));
            ordenado = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            w->grab().save(pastaImagens() + QStringLiteral("/pesquisa_global2.png"));
            QCOMPARE(QApplication::focusWidget(), grade);
            QTest::keyClick(grade, Qt::Key_Return);
        });
        const Value v = F_PesquisaGlobal2->Open(kPessoas, 1, 2, 1, pgWordSearch);
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QVERIFY(focoNaPalavra);
        QCOMPARE(operadorInicial, QStringLiteral("Contendo"));
        QCOMPARE(linhas, QStringLiteral("4"));      // one row, still open
        QCOMPARE(ordenado, QStringLiteral("6,5"));  // "Desconto 50 reais" < "Desconto 50% ..."
        QCOMPARE(v.toInt(), 6);
    }

    // --- TF_PesquisaGlobal

    void pesquisaGlobalPeloParametroDoChamador() {
        F_PesquisaGlobal->Query->setSql({QStringLiteral("SELECT codigo, nome FROM public.pessoa"),
                                         QStringLiteral("WHERE UPPER(nome) LIKE :WordSearch ESCAPE '\\'"),
                                         QStringLiteral("ORDER BY codigo")});
        F_PesquisaGlobal->WordSearch = true;
        F_PesquisaGlobal->ResultField = 2;
        QString inicial, palavraInicial, conteudo, iniciado, titulo1, titulo2, titulo3, sqlOrdenada;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal"), [&](QWidget* w) {
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            auto* word = filho<QLineEdit>(w, QStringLiteral("Word_Search"));
            palavraInicial = word->text();
            inicial = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            digita(word, QStringLiteral("50%"));
            QTest::keyClick(word, Qt::Key_Return);
            conteudo = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            filho<QRadioButton>(w, QStringLiteral("RadioIniciado"))->click();
            digita(word, QStringLiteral("ma"));
            filho<QToolButton>(w, QStringLiteral("B_Pesquisa"))->click();
            iniciado = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            filho<QRadioButton>(w, QStringLiteral("RadioConteudo"))->click();
            digita(word, QStringLiteral("a"));
            filho<QToolButton>(w, QStringLiteral("B_Pesquisa"))->click();
            clicaTitulo(grade, QStringLiteral("NOME"));
            titulo1 = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            clicaTitulo(grade, QStringLiteral("NOME"));
            titulo2 = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            sqlOrdenada = F_PesquisaGlobal->Query->sql().join(QLatin1Char(' '));
            clicaTitulo(grade, QStringLiteral("CODIGO"));
            titulo3 = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            w->grab().save(pastaImagens() + QStringLiteral("/pesquisa_global.png"));
            clicaLinha(grade, 2, 0, true);
        });
        const Value v = F_PesquisaGlobal->Open();
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(palavraInicial, QString());
        QCOMPARE(inicial, QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,13"));
        QCOMPARE(conteudo, QStringLiteral("5"));
        QCOMPARE(iniciado, QStringLiteral("10,11"));
        QCOMPARE(titulo1, QStringLiteral("2,1,4,6,5,11,10,3,8,7,9"));
        QCOMPARE(titulo2, QStringLiteral("9,7,8,3,10,11,5,6,4,1,2"));
        QVERIFY2(sqlOrdenada.contains(QLatin1String("LIKE :WordSearch")), qPrintable(sqlOrdenada));
        QCOMPARE(titulo3, QStringLiteral("1,2,3,4,5,6,7,8,9,10,11"));
        QCOMPARE(v.toString(), QStringLiteral("acao simples"));
        QCOMPARE(F_PesquisaGlobal->GetResults(1).toInt(), 3);
        QCOMPARE(F_PesquisaGlobal->GetResults(2).toString(), QStringLiteral("acao simples"));
        QVERIFY(F_PesquisaGlobal->GetResults(3).isNull());

        // Cancelling keeps the row of the last acceptance.
        Roteiro r2;
        r2.janela(QStringLiteral("F_PesquisaGlobal"), [](QWidget* w) {
            QTest::keyClick(filho<ui::DBGrid>(w, QStringLiteral("DBGrid1")), Qt::Key_Escape);
        });
        QVERIFY(F_PesquisaGlobal->Open().isNull());
        QVERIFY2(r2.terminou(), qPrintable(r2.relatorio()));
        QCOMPARE(F_PesquisaGlobal->GetResults(1).toInt(), 3);
    }

    // A sort the server refuses: "Erro no filtro!", and the previous statement comes back.
    void ordenacaoRecusadaVoltaAoAnterior() {
        F_PesquisaGlobal->Query->setSql(
            {QStringLiteral("SELECT codigo, nome, cidade AS nome FROM public.pessoa"),
             QStringLiteral("WHERE codigo < 4 ORDER BY codigo DESC")});
        F_PesquisaGlobal->WordSearch = false;
        F_PesquisaGlobal->ResultField = 1;
        QString antes, depois;
        QStringList sqlAntes, sqlDepois;
        bool painel = true;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal"), [&](QWidget* w) {
            auto* grade = filho<ui::DBGrid>(w, QStringLiteral("DBGrid1"));
            painel = filho<QWidget>(w, QStringLiteral("Panel1"))->isVisible();
            antes = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            sqlAntes = F_PesquisaGlobal->Query->sql();
            clicaTitulo(grade, QStringLiteral("NOME_1"));
            depois = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            sqlDepois = F_PesquisaGlobal->Query->sql();
            filho<QToolButton>(w, QStringLiteral("B_OK"))->click();
        });
        r.caixa();
        const Value v = F_PesquisaGlobal->Open();
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QVERIFY(!painel);
        QCOMPARE(r.caixas, QStringList{QStringLiteral("%1|Erro no filtro!").arg(int(QMessageBox::Critical))});
        QCOMPARE(antes, QStringLiteral("3,2,1"));
        QCOMPARE(depois, antes);
        QCOMPARE(sqlDepois.join(QLatin1Char('\n')), sqlAntes.join(QLatin1Char('\n')));
        QCOMPARE(v.toInt(), 3);
    }

    // --- TF_PesquisaGlobal5Report

    void multiplaSelecaoDevolveOsMarcados() {
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        p.Sql =
            QStringLiteral("SELECT 0 AS sel, codigo, nome, cidade, ativo FROM public.pessoa ORDER BY codigo");
        p.ResultField = 2;  // NOME: SEL is column 0
        p.utilizaMultiplasSelecao = true;
        QString inicial, inativos, soInativos, titulos, campos, vermelhas;
        bool painelAtivo = false, painelMultipla = false;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget* w) {
            ui::DBGrid* grade = F_PesquisaGlobal5Report->grade();
            QVERIFY(esperaAte([&] { return grade->model()->rowCount() > 0; }));
            painelAtivo = filho<QWidget>(w, QStringLiteral("pnlAtivo"))->isVisible();
            painelMultipla = filho<QWidget>(w, QStringLiteral("pnlMultiplasSelecao"))->isVisible();
            inicial = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            QStringList t;
            for (int c = 0; c < grade->columnCount(); ++c)
                if (!grade->isColumnHidden(c)) t << grade->column(c).caption();
            titulos = t.join(QLatin1Char('|'));
            auto* lista = filho<QComboBox>(w, QStringLiteral("ComboBox1"));
            QStringList cs;
            for (int i = 0; i < lista->count(); ++i) cs << lista->itemText(i);
            campos = cs.join(QLatin1Char(',')) + QLatin1Char(':') + lista->currentText();
            filho<QCheckBox>(w, QStringLiteral("chkInativos"))->click();
            inativos = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            QStringList vs;
            for (int row = 0; row < grade->model()->rowCount(); ++row)
                if (grade->textColor(row) == QColor(Qt::red))
                    vs << grade->model()->index(row, 1).data().toString();
            vermelhas = vs.join(QLatin1Char(','));
            w->grab().save(pastaImagens() + QStringLiteral("/pesquisa_global5_report.png"));
            filho<QCheckBox>(w, QStringLiteral("chkAtivos"))->click();
            soInativos = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));  // 3, 6, 8, 11
            // ticks: all, then invert (none), then the second and fourth rows by clicking
            filho<QToolButton>(w, QStringLiteral("b_SelecionarTodos"))->click();
            filho<QToolButton>(w, QStringLiteral("b_InverterSelecao"))->click();
            marcaLinha(grade, 3);
            marcaLinha(grade, 1);
            filho<QToolButton>(w, QStringLiteral("B_OK"))->click();
        });
        const std::optional<QStringList> lista = F_PesquisaGlobal5Report->Open();
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QVERIFY(painelAtivo);
        QVERIFY(painelMultipla);
        QCOMPARE(inicial, QStringLiteral("1,2,4,5,7,9,10,13"));
        QCOMPARE(titulos, QStringLiteral(" |CODIGO|NOME|CIDADE"));
        QCOMPARE(campos, QStringLiteral("CODIGO,NOME,CIDADE:NOME"));
        QCOMPARE(inativos, QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,13"));
        QCOMPARE(vermelhas, QStringLiteral("3,6,8,11"));
        QCOMPARE(soInativos, QStringLiteral("3,6,8,11"));
        QVERIFY(lista.has_value());
        QCOMPARE(*lista, (QStringList{QStringLiteral("Desconto 50 reais"), QStringLiteral("MARIA")}));
        // Reset for the next caller.
        QCOMPARE(F_PesquisaGlobal5Report->parametrosPesquisa.Sql, QString());
        QCOMPARE(F_PesquisaGlobal5Report->parametrosPesquisa.ResultField, 1);
        QCOMPARE(F_PesquisaGlobal5Report->parametrosPesquisa.DefaultField, 2);
        QCOMPARE(F_PesquisaGlobal5Report->parametrosPesquisa.DefaultOperator, 3);
        QVERIFY(!F_PesquisaGlobal5Report->parametrosPesquisa.utilizaMultiplasSelecao);
        QVERIFY(F_PesquisaGlobal5Report->parametrosPesquisa.nomeCampoAtivo.isEmpty());
    }

    void duploCliqueMarcaEAceita() {
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        p.Sql = QStringLiteral(
            "SELECT 0 AS sel, codigo, nome FROM public.pessoa WHERE cidade = 'Londrina' ORDER BY codigo");
        p.ResultField = 1;
        p.utilizaMultiplasSelecao = true;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget*) {
            ui::DBGrid* grade = F_PesquisaGlobal5Report->grade();
            QVERIFY(esperaAte([&] { return grade->model()->rowCount() == 3; }));
            marcaLinha(grade, 0);
            clicaLinha(grade, 2, 2, true);
        });
        const std::optional<QStringList> lista = F_PesquisaGlobal5Report->Open();
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(lista.value_or(QStringList{QStringLiteral("<nada>")}),
                 (QStringList{QStringLiteral("2"), QStringLiteral("8")}));
    }

    void resultadoDoRelatorio_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("multipla");
        QTest::addColumn<int>("campo");
        QTest::addColumn<QString>("gesto");
        QTest::addColumn<QString>("esperado");  // "<nada>" for no list
        QTest::newRow("simples OK") << QStringLiteral(
                                           "SELECT codigo, nome FROM public.pessoa WHERE codigo IN (4, 9)")
                                    << false << 2 << QStringLiteral("ok")
                                    << QStringLiteral("D'Ávila & Filhos");
        QTest::newRow("simples Esc") << QStringLiteral(
                                            "SELECT codigo, nome FROM public.pessoa WHERE codigo IN (4, 9)")
                                     << false << 2 << QStringLiteral("esc") << QStringLiteral("<nada>");
        QTest::newRow("simples vazia OK")
            << QStringLiteral("SELECT codigo, nome FROM public.pessoa WHERE codigo > 99") << false << 1
            << QStringLiteral("ok") << QString();
        QTest::newRow("multipla vazia OK")
            << QStringLiteral("SELECT 0 AS sel, codigo, nome FROM public.pessoa WHERE codigo > 99") << true
            << 1 << QStringLiteral("ok") << QStringLiteral("<vazia>");
        QTest::newRow("multipla sem marcas OK")
            << QStringLiteral("SELECT 0 AS sel, codigo, nome FROM public.pessoa WHERE codigo IN (4, 9)")
            << true << 1 << QStringLiteral("ok") << QStringLiteral("<vazia>");
        // One row: the first search accepts it at once, ticked or not.
        QTest::newRow("multipla uma linha")
            << QStringLiteral("SELECT 0 AS sel, codigo, nome FROM public.pessoa WHERE codigo = 9") << true
            << 2 << QStringLiteral("nada") << QStringLiteral("x; DROP TABLE pessoa");
        QTest::newRow("nulo vira texto vazio")
            << QStringLiteral("SELECT 0 AS sel, codigo, nome FROM public.pessoa WHERE codigo IN (12, 13)")
            << true << 2 << QStringLiteral("todos") << QStringLiteral(",C:\\temp");
    }
    void resultadoDoRelatorio() {
        QFETCH(QString, sql);
        QFETCH(bool, multipla);
        QFETCH(int, campo);
        QFETCH(QString, gesto);
        QFETCH(QString, esperado);
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        p.Sql = sql;
        p.ResultField = campo;
        p.DefaultField = 1;
        p.utilizaMultiplasSelecao = multipla;
        Roteiro r;
        if (gesto != QLatin1String("nada"))
            r.janela(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget* w) {
                QVERIFY(esperaAte([] { return F_PesquisaGlobal5Report->Query->active(); }));
                if (gesto == QLatin1String("esc")) {
                    QTest::keyClick(F_PesquisaGlobal5Report->grade(), Qt::Key_Escape);
                    return;
                }
                if (gesto == QLatin1String("todos"))
                    filho<QToolButton>(w, QStringLiteral("b_SelecionarTodos"))->click();
                filho<QToolButton>(w, QStringLiteral("B_OK"))->click();
            });
        const std::optional<QStringList> lista = F_PesquisaGlobal5Report->Open();
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        const QString visto = !lista             ? QStringLiteral("<nada>")
                              : lista->isEmpty() ? QStringLiteral("<vazia>")
                                                 : lista->join(QLatin1Char(','));
        QCOMPARE(visto, esperado);
    }

    void nenhumaSituacaoAvisa() {
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        p.Sql = QStringLiteral("SELECT codigo, nome, ativo FROM public.pessoa WHERE codigo < 5");
        QString antes, depois;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget* w) {
            ui::DBGrid* grade = F_PesquisaGlobal5Report->grade();
            QVERIFY(esperaAte([&] { return grade->model()->rowCount() > 0; }));
            antes = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            filho<QCheckBox>(w, QStringLiteral("chkAtivos"))->click();
            depois = coluna(grade, QStringLiteral("CODIGO")).join(QLatin1Char(','));
            filho<QToolButton>(w, QStringLiteral("B_Cancela"))->click();
        });
        r.caixa();
        QVERIFY(!F_PesquisaGlobal5Report->Open().has_value());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(r.caixas,
                 QStringList{QStringLiteral("%1|Informe uma das situações, \"Ativo\" ou \"Inativo\" !")
                                 .arg(int(QMessageBox::Information))});
        QCOMPARE(antes, QStringLiteral("1,2,4"));
        QCOMPARE(depois, antes);
    }

    // Without the letters ATIVO there is no active panel and every row is black; with them in another
    // word ("INATIVO") the panel shows and the search fails on the missing column (error dialog once).
    void semColunaAtivo() {
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        p.Sql = QStringLiteral("SELECT codigo, nome FROM public.pessoa WHERE codigo IN (3, 4, 11)");
        bool painel = true;
        QStringList cores;
        Roteiro r;
        r.janela(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget* w) {
            ui::DBGrid* grade = F_PesquisaGlobal5Report->grade();
            QVERIFY(esperaAte([&] { return grade->model()->rowCount() == 3; }));
            painel = filho<QWidget>(w, QStringLiteral("pnlAtivo"))->isVisible();
            for (int row = 0; row < 3; ++row) cores << grade->textColor(row).value_or(QColor()).name();
            QTest::keyClick(grade, Qt::Key_Escape);
        });
        F_PesquisaGlobal5Report->Open();
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QVERIFY(!painel);
        QCOMPARE(cores, (QStringList{QStringLiteral("#000000"), QStringLiteral("#000000"),
                                     QStringLiteral("#000000")}));

        p.Sql = QStringLiteral("SELECT codigo, nome AS nome_inativo FROM public.pessoa");
        bool painel2 = false;
        Roteiro r2;
        r2.erro();
        r2.janela(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget* w) {
            painel2 = filho<QWidget>(w, QStringLiteral("pnlAtivo"))->isVisible();
            filho<QToolButton>(w, QStringLiteral("B_Cancela"))->click();
        });
        QVERIFY(!F_PesquisaGlobal5Report->Open().has_value());
        QVERIFY2(r2.terminou(), qPrintable(r2.relatorio()));
        QVERIFY(painel2);
        QCOMPARE(r2.erros.size(), 1);
        QVERIFY2(r2.tecnicos.value(0).contains(QLatin1String("ATIVO")), qPrintable(r2.tecnicos.value(0)));
    }

    // The caller's statement fails: the error dialog once, nothing returned, the parameters reset,
    // and the next call works.
    void relatorioComConsultaComErro() {
        F_PesquisaGlobal5Report->parametrosPesquisa.Sql = QStringLiteral("SELECT x FROM public.nao_existe");
        F_PesquisaGlobal5Report->parametrosPesquisa.ResultField = 4;
        Roteiro r;
        r.erro();
        QVERIFY(!F_PesquisaGlobal5Report->Open().has_value());
        QVERIFY2(r.terminou(), qPrintable(r.relatorio()));
        QCOMPARE(r.erros.size(), 1);
        QCOMPARE(F_PesquisaGlobal5Report->parametrosPesquisa.Sql, QString());
        QCOMPARE(F_PesquisaGlobal5Report->parametrosPesquisa.ResultField, 1);

        F_PesquisaGlobal5Report->parametrosPesquisa.Sql = kPessoas;
        Roteiro r2;
        r2.janela(QStringLiteral("F_PesquisaGlobal5Report"), [](QWidget* w) {
            digita(filho<QLineEdit>(w, QStringLiteral("Word_Search")), QStringLiteral("d'"));
            QTest::keyClick(filho<QLineEdit>(w, QStringLiteral("Word_Search")), Qt::Key_Return);
        });
        QCOMPARE(F_PesquisaGlobal5Report->Open().value_or(QStringList()), QStringList{QStringLiteral("4")});
        QVERIFY2(r2.terminou(), qPrintable(r2.relatorio()));
    }

    // --- What the dialects build (the PostgreSQL texts run in every test above; the Oracle texts
    // are checked here as text).
    void dialetos_data() {
        QTest::addColumn<QString>("dialeto");
        QTest::addColumn<QString>("obtido");
        QTest::addColumn<QString>("esperado");
        const Dialect& ora = Dialect::oracle();
        const Dialect& pg = Dialect::postgres();
        const QStringList sql{QStringLiteral("SELECT A FROM T")};
        QTest::newRow("oracle envolve")
            << QStringLiteral("oracle")
            << ora.searchStatement(sql, SearchWrapping::Plain).join(QLatin1Char('|'))
            << QStringLiteral(
                   "SELECT * FROM (|SELECT A FROM T|)|/* Clausula WHERE */|/* "
                   "Clausula ORDER BY */");
        QTest::newRow("oracle envolve com T")
            << QStringLiteral("oracle")
            << ora.searchStatement(sql, SearchWrapping::Aliased).join(QLatin1Char('|'))
            << QStringLiteral(
                   "SELECT T.*  FROM (|SELECT A FROM T|) T |/* Clausula WHERE */|/* Clausula ORDER BY */");
        QTest::newRow("postgresql envolve")
            << QStringLiteral("postgresql")
            << pg.searchStatement(sql, SearchWrapping::Plain).join(QLatin1Char('|'))
            << QStringLiteral(
                   "SELECT * FROM (|SELECT A FROM T|) PESQUISA|/* Clausula WHERE */|/* Clausula ORDER BY */");
        QTest::newRow("oracle maiusculas contendo")
            << QStringLiteral("oracle")
            << Dialect::searchConditionLine(
                   ora.searchColumn(QStringLiteral("NO\"ME"), LetterCase::Upper, SearchOperator::Contains),
                   Dialect::searchPredicate(SearchOperator::Contains, QStringLiteral("P")))
            << QStringLiteral("WHERE UPPER(\"NO\"\"ME\") LIKE :P ESCAPE '\\'");
        QTest::newRow("oracle identico maior")
            << QStringLiteral("oracle")
            << ora.searchColumn(QStringLiteral("CODIGO"), LetterCase::AsIs, SearchOperator::Greater) +
                   QLatin1Char(' ') + Dialect::searchPredicate(SearchOperator::Greater, QStringLiteral("P"))
            << QStringLiteral("\"CODIGO\" > :P");
        QTest::newRow("postgresql minusculas")
            << QStringLiteral("postgresql")
            << pg.searchColumn(QStringLiteral("nome"), LetterCase::Lower, SearchOperator::Equal)
            << QStringLiteral("LOWER(CAST(\"nome\" AS text))");
        QTest::newRow("postgresql identico contendo")
            << QStringLiteral("postgresql")
            << pg.searchColumn(QStringLiteral("codigo"), LetterCase::AsIs, SearchOperator::Contains)
            << QStringLiteral("CAST(\"codigo\" AS text)");
        QTest::newRow("oracle ativo")
            << QStringLiteral("oracle") << ora.flagConditionLine(QStringLiteral("ATIVO"), true)
            << QStringLiteral("AND \"ATIVO\" = 1");
        QTest::newRow("oracle inativo")
            << QStringLiteral("oracle") << ora.flagConditionLine(QStringLiteral("ATIVO"), false)
            << QStringLiteral("AND \"ATIVO\" = 0");
        QTest::newRow("valor contendo")
            << QString() << Dialect::searchValue(SearchOperator::Contains, QStringLiteral("5_0%\\"))
            << QStringLiteral("%5\\_0\\%\\\\%");
        QTest::newRow("valor igual") << QString()
                                     << Dialect::searchValue(SearchOperator::Equal, QStringLiteral("5_0%"))
                                     << QStringLiteral("5_0%");
        QTest::newRow("ordem") << QString() << Dialect::searchOrderLine(QStringLiteral("Cidade"))
                               << QStringLiteral("ORDER BY \"Cidade\"");
        const Dialect::StatementParts partes =
            Dialect::splitWhereOrder(QStringLiteral("select a from t WHERE b = :x\norder by \"a\" ASC\n"));
        QTest::newRow("partes") << QString()
                                << partes.before + QLatin1Char('|') + partes.condition + QLatin1Char('|') +
                                       partes.order
                                << QStringLiteral("select a from t |b = :x\n|\"a\" ASC");
        QTest::newRow("reordena")
            << QString()
            << Dialect::joinWhereOrder(partes.before, partes.condition,
                                       Dialect::sortClause(QStringLiteral("a"), SortDirection::Descending))
            << QStringLiteral("select a from t  where b = :x order by \"a\" DESC /* ORDER DESC */");
    }
    void dialetos() {
        QFETCH(QString, obtido);
        QFETCH(QString, esperado);
        QCOMPARE(obtido, esperado);
    }
};

int main(int argc, char** argv) {
    // Screens run with the workstation's Brazilian settings.
    qputenv("LC_ALL", "pt_BR.UTF-8");
    qputenv("LANG", "pt_BR.UTF-8");
    QApplication app(argc, argv);
    TstPesquisa tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_pesquisa.moc"
