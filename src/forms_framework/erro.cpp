/*
 * Turns a caught database error into something the clerk can read, in a frameless modal dialog
 * that one object can show many times. Translate is the entry: an error whose text carries
 * CTB_ONLINE goes to ramoContabil, which opens another form instead of this dialog, and any other
 * gets its wording from a database query, or from the error itself when that query fails. The
 * technical text is gathered in sMensagemTecnica along the way, to be copied to the clipboard on
 * request. The flag closing_ ties the closing handlers together, so that reject() passes only
 * after SpeedButton1Click.
 */
#include "forms_framework/erro.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "forms_framework/processar_contabilizacao_inconsistencia.h"
#include "host_interface/shared_routines.h"
#include "platform/db/dataset.h"
#include "platform/db/log.h"
#include "platform/ui/guard.h"
#include "platform/ui/worker.h"
#include "ui_TF_Erro.h"

using namespace platform;

TF_Erro* F_Erro = nullptr;

namespace {

// The window has no system frame, so this picture supplies the border and a 24-pixel caption
// strip.
QPixmap fundo(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(235, 241, 250));
    g.setColorAt(1, Qt::white);
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(10, 36, 106), 2));
    p.drawRect(pm.rect().adjusted(1, 1, -1, -1));
    p.fillRect(QRect(0, 0, size.width(), 24), QColor(10, 36, 106));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(10, 0, size.width() - 20, 24), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Mensagem"));
    return pm;
}

QPixmap icone(const QSize& size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(size.width() / 2.0, 3);
    triangle.lineTo(size.width() - 3, size.height() - 5);
    triangle.lineTo(3, size.height() - 5);
    triangle.closeSubpath();
    p.fillPath(triangle, QColor(240, 180, 0));
    p.setPen(QPen(QColor(120, 80, 0), 2));
    p.drawPath(triangle);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(size.height() / 2);
    p.setFont(f);
    p.setPen(Qt::black);
    // The text box ends on the triangle's base: for a height of 32 it starts at 8 and is 24 - 5 =
    // 19 high, ending at 27, which is also 32 - 5.
    p.drawText(QRect(0, size.height() / 4, size.width(), size.height() * 3 / 4 - 5), Qt::AlignCenter,
               QStringLiteral("!"));
    return pm;
}

}  // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TF_Erro>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Erro"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui->Image1->setPixmap(fundo(ui->Image1->size()));
    ui->Image2->setPixmap(icone(ui->Image2->size()));
    // The background must lie beneath its sibling controls, or it would cover them.
    ui->Image1->lower();
    ui->Memo1->addAction(ui->Fechar1);
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            ui::guardedSlot(this, [this] { SpeedButton1Click(); }));
    connect(ui->Fechar1, &QAction::triggered, this, ui::guardedSlot(this, [this] { SpeedButton1Click(); }));
    connect(ui->Copiarinformaestcnicas1, &QAction::triggered, this,
            ui::guardedSlot(this, [this] { Copiarinformaestcnicas1Click(); }));
    // The position arrives in Memo1's own coordinates, hence mapToGlobal. The menu can live on the
    // stack because exec() blocks until it closes.
    connect(ui->Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(ui->Memo1);
        menu.setObjectName(QStringLiteral("PopupMenu1"));
        menu.addAction(ui->Copiarinformaestcnicas1);
        menu.addAction(ui->Fechar1);
        menu.exec(ui->Memo1->mapToGlobal(pos));
    });
}

TF_Erro::~TF_Erro() = default;

QString TF_Erro::mensagemExibida() const {
    return ui->Memo1->toPlainText();
}

// Must run on the UI thread. It blocks until the dialog, or the form of the CTB_ONLINE branch, is
// closed; an error raised in that branch goes on to the caller.
void TF_Erro::Translate(QObject* sender, const Error& error) {
    platform::ui::requireUiThread("The error dialog");
    const QString text = error.message();
    if (text.contains(QLatin1String("CTB_ONLINE"))) {
        ramoContabil();
        return;
    }
    // Set before the query runs, because a failure there appends its own technical text to this
    // one.
    sMensagemTecnica = error.technicalText();
    QString mensagem;
    try {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("forms_framework/mensagem_erro"));
        // An error of the connection itself (closed, lost) has no server text with its code: the
        // code goes with the text, so that the database's message for it applies.
        const QString& codigo = error.sqlState();
        // With code 08006 and text "connection lost" the parameter is "08006: connection lost"; a
        // text that already holds the code goes unchanged, so the code is not repeated.
        q.paramByName(QStringLiteral("1"))
            .setAsString(codigo.isEmpty() || text.contains(codigo) ? text : codigo + QStringLiteral(": ") + text);
        q.open();
        mensagem = q.fieldByName(QStringLiteral("mensagem")).asString();
    } catch (const Error& composing) {
        // The database cannot compose the message (the connection is lost, the library is not
        // connected): the clerk still learns what happened, in the error's own words.
        mensagem = QStringLiteral("Não foi possível obter a mensagem do banco de dados. O erro foi:") +
                   QLatin1Char('\n') + text;
        sMensagemTecnica += QStringLiteral("\nAo compor a mensagem: ") + composing.technicalText();
    }
    // Support finds the error and what led to it in the library's log.
    if (const QString log = platform::log::filePath(); !log.isEmpty())
        sMensagemTecnica += QStringLiteral("\nLog: ") + log;
    // The pairs go first: replacing lone CRs first would turn each CRLF into two line breaks.
    mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui->Memo1->setPlainText(mensagem);
    ui->Memo1->setFocus();
    // An earlier showing leaves the flag true, which would let reject() close this one.
    closing_ = false;
    QWidget* janela = qobject_cast<QWidget*>(sender);
    if (janela && janela->window() != this && janela->window()->isVisible()) {
        // The sender's visible window becomes the parent only while the dialog runs; afterwards it
        // is detached, so that destroying that window does not delete this reusable dialog. The
        // flags are passed along because setParent without them would make it an embedded child
        // widget.
        setParent(janela->window(), windowFlags());
        exec();
        setParent(nullptr, windowFlags());
    } else {
        exec();
    }
}

void TF_Erro::SpeedButton1Click() {
    // The flag is set first so that a reject() arriving during the close is let through; done()
    // itself does not depend on it.
    closing_ = true;
    done(QDialog::Accepted);
}

// QDialog also calls this when the window system asks a visible dialog to close, so that request
// is ignored too.
void TF_Erro::reject() {
    // Esc does not close the dialog: only "&OK", "Fechar" and Enter do.
    if (closing_) QDialog::reject();
}

void TF_Erro::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_Erro::Copiarinformaestcnicas1Click() {
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("****** Mensagem Exibida ******") + crlf;
    const QStringList lines = ui->Memo1->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) text += line + crlf;
    text += crlf;
    text += QStringLiteral("****** Mensagem Técnica ******") + crlf;
    text += sMensagemTecnica + crlf;
    QApplication::clipboard()->setText(text);
}

// The inconsistency is recorded first, the form is shown only if its query finds rows, and the
// reset statement then runs whether the form succeeded or threw. If the recording itself fails,
// the reset is not reached.
void TF_Erro::ramoContabil() {
    {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("forms_framework/grava_inconsistencia"));
        q.execSQL();
    }
    TF_ProcessarContabilizacaoInconsistencia* form = nullptr;
    // Captures the pointer by reference because the form is created later; if its constructor
    // throws, the pointer is still null and only the SQL runs.
    auto reset = [&form] {
        if (form) form->deleteLater();
        form = nullptr;
        Query q(kDataBase);
        q.loadSql(QStringLiteral("forms_framework/zera_inconsistencia"));
        q.execSQL();
    };
    try {
        form = new TF_ProcessarContabilizacaoInconsistencia(nullptr);
        form->Q_Inconsistencia->close();
        form->Q_Inconsistencia->open();
        if (!form->Q_Inconsistencia->isEmpty()) form->exec();
    } catch (...) {
        reset();
        throw;
    }
    reset();
}
