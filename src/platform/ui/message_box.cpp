#include "platform/ui/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "platform/ui/translations.h"
#include "platform/ui/worker.h"

namespace platform::ui {

namespace {

int run(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    requireUiThread("A message box");
    QMessageBox box(icon, title, messageText(text), buttons, parent);
    box.setTextFormat(Qt::PlainText);  // messages are plain text, whatever characters they hold
    box.setDefaultButton(defaultButton);
    // The buttons speak the clerk's language whatever translations the workstation has.
    const std::pair<QMessageBox::StandardButton, QString> captions[] = {
        {QMessageBox::Yes, captionYes()},
        {QMessageBox::No, captionNo()},
        {QMessageBox::Ok, captionOk()},
        {QMessageBox::Cancel, captionCancel()}};
    for (const auto& [button, caption] : captions)
        if (QAbstractButton* b = box.button(button)) b->setText(caption);
    if (buttons.testFlag(QMessageBox::No)) box.setEscapeButton(QMessageBox::No);
    return box.exec();
}

}  // namespace

QString messageText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

void showWarning(QWidget* parent, const QString& text) {
    run(parent, QMessageBox::Warning, QStringLiteral("Aviso"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void showInformation(QWidget* parent, const QString& text) {
    run(parent, QMessageBox::Information, QStringLiteral("Informação"), text, QMessageBox::Ok,
        QMessageBox::Ok);
}

bool askYesNo(QWidget* parent, const QString& text) {
    return run(parent, QMessageBox::Question, QStringLiteral("Confirmação"), text,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void showError(QWidget* parent, const QString& text) {
    run(parent, QMessageBox::Critical, QStringLiteral("Erro"), text, QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace platform::ui
