#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TF_MensagemPadrao;
}

// A large, always-on-top message for operators on the factory floor, optionally with the error
// sound.
class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* parent = nullptr);
    ~TF_MensagemPadrao() override;

    bool DisparaSomErro = false;
    Ui::TF_MensagemPadrao* form() const { return ui.get(); }

    void FormShow();

    // The error sound file: the setting "error_sound", by default Erro.wav in the library's folder
    // of settings ("c:\work\Erro.wav" on Windows).
    static QString arquivoSomErro();
    // How many times the default beep has sounded in this process.
    static int beepsTocados();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void tocaSomErro();
    std::unique_ptr<Ui::TF_MensagemPadrao> ui;
    bool fechando_ = false;
};

// Shows the standard operator message modally: text trimmed, font size in points, error sound.
void MostraMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro);
