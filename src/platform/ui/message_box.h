#pragma once

#include <QString>

class QWidget;

namespace platform::ui {

// The standard message dialogs: real modal QMessageBoxes, shown with exec().
// A single carriage return inside a text is a line break (as are "\r\n" and "\n").

// Warning icon, one OK button, title "Aviso".
void showWarning(QWidget* parent, const QString& text);
// Information icon, one OK button, title "Informação".
void showInformation(QWidget* parent, const QString& text);
// Question icon, Yes and No buttons (Yes is the default, Esc answers No), title "Confirmação".
// True only when the answer is Yes.
bool askYesNo(QWidget* parent, const QString& text);
// Critical icon, one OK button, title "Erro".
void showError(QWidget* parent, const QString& text);

// The text as the dialogs show it: carriage returns turned into line breaks.
QString messageText(const QString& text);

}  // namespace platform::ui
