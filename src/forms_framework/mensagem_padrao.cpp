/*
 * Runs a modal operator message that ends through its own buttons. Each button handler raises
 * fechando_ before calling done(), while Escape is swallowed and reject() is ignored until that
 * flag is set. MostraMensagemPadrao fills in one form, shows only the OK button, blocks in exec()
 * and then frees the form.
 */
#include "forms_framework/mensagem_padrao.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

#include "forms_framework/sons.h"
#include "platform/ui/message_box.h"
#include "ui_TF_MensagemPadrao.h"

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TF_MensagemPadrao>()) {
    ui->setupUi(this);
    // CustomizeWindowHint turns off the default title-bar controls, so the title is shown without
    // a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    connect(ui->btnOk, &QPushButton::clicked, this, [this] {
        fechando_ = true;
        done(QDialog::Accepted);
    });
    connect(ui->btnSim, &QPushButton::clicked, this, [this] {
        fechando_ = true;
        done(int(QMessageBox::Yes));
    });
    connect(ui->btnNao, &QPushButton::clicked, this, [this] {
        fechando_ = true;
        done(int(QMessageBox::No));
    });
}

TF_MensagemPadrao::~TF_MensagemPadrao() = default;

QString TF_MensagemPadrao::arquivoSomErro() {
    return ArquivoSom(TSom::Erro);
}

int TF_MensagemPadrao::beepsTocados() {
    return BeepsTocados();
}

void TF_MensagemPadrao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising, and
    // must not sound the error again.
    if (!event->spontaneous()) FormShow();
}

void TF_MensagemPadrao::FormShow() {
    if (DisparaSomErro) tocaSomErro();
}

void TF_MensagemPadrao::tocaSomErro() {
    TocaSom(this, TSom::Erro);
}

void TF_MensagemPadrao::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_MensagemPadrao::reject() {
    // QDialog turns a request to close the window into reject(), so ignoring it here keeps the
    // message open until a button is pressed.
    if (fechando_) QDialog::reject();
}

void MostraMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro) {
    auto* form = new TF_MensagemPadrao(nullptr);
    try {
        QFont fonte = form->form()->lblMsg->font();
        fonte.setPointSize(tamanhoFonte);
        form->form()->lblMsg->setFont(fonte);
        // A carriage return inside a message is a line break.
        form->form()->lblMsg->setText(platform::ui::messageText(texto.trimmed()));
        form->DisparaSomErro = somErro;
        form->form()->btnSim->hide();
        form->form()->btnNao->hide();
        form->form()->btnOk->show();
        form->exec();
    } catch (...) {
        // The form has no parent to free it, so both ways out schedule its deletion.
        form->deleteLater();
        throw;
    }
    form->deleteLater();
}
