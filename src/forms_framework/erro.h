#pragma once

#include <QDialog>

#include "platform/db/errors.h"

class QPlainTextEdit;
class QToolButton;
class QMenu;

namespace Ui {
class TF_Erro;
}

// The error dialog: shows the user's message for an error, as the database composes it, and keeps
// the technical text for support staff. Its Translate is the application-wide exception handler.
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    QString sMensagemTecnica;

    void Translate(QObject* sender, const platform::Error& error);
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    // The message shown (the lines of Memo1).
    QString mensagemExibida() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void ramoContabil();
    std::unique_ptr<Ui::TF_Erro> ui;
    bool closing_ = false;
};

extern TF_Erro* F_Erro;
