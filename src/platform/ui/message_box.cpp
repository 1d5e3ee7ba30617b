#include "platform/ui/message_box.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <utility>

#include "platform/ui/translations.h"
#include "platform/ui/worker.h"

namespace platform::ui {

namespace {

// The control that had the keyboard before a message gets it back afterwards (the message's window
// took it, and a cell editor hands its focus to its grid when its window loses the keyboard); after
// a warning about what was typed there, its text is selected, so that the next keys replace it.
void giveFocusBack(const QPointer<QWidget>& focus, bool selectText) {
    if (!focus || !focus->isVisible() || !focus->isEnabled()) return;
    QWidget* window = focus->window();
    if (window && !window->isActiveWindow()) window->activateWindow();
    focus->setFocus(Qt::OtherFocusReason);
    if (!selectText) return;
    if (auto* edit = qobject_cast<QLineEdit*>(focus.data()))
        edit->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus.data()))
        spin->selectAll();
}

int run(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    requireUiThread("A message box");
    const QPointer<QWidget> focus = QApplication::focusWidget();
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
    const int answer = box.exec();
    giveFocusBack(focus, icon == QMessageBox::Warning);
    return answer;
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
