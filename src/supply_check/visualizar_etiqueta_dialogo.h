#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>

#include "label_engine/visualizar_etiqueta.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;

// A label as it would print. A printer code label shows its picture (one pixel per printer dot as
// drawn), fitted to the window keeping its proportions, at one printer dot per screen pixel (1:1,
// where a bar code reads as on paper), at the size it has on paper, or zoomed in and out; the
// commands the picture does not draw and what it draws only approximately are listed under it. An
// export layout shows the bytes a printer port receives (the print file's lines joined on one line
// with one CR LF at the end, in the print encoding) and, below them, the records they came from.
// Nothing here prints.
class TF_VisualizarEtiqueta : public QDialog {
    Q_OBJECT
public:
    TF_VisualizarEtiqueta(QWidget* parent, const QString& titulo, const TPreviaEtiqueta& previa);

    enum class Escala { Ajustar, Real, Papel, Livre };

    QLabel* imagem() const { return imagem_; }
    QListWidget* avisos() const { return avisos_; }
    QPlainTextEdit* linhas() const { return linhas_; }
    QPlainTextEdit* enviado() const { return enviado_; }
    // What the picture left out or approximated, one line each ("Comando não desenhado: ^MM
    // (linha 3, coluna 1)", notes of the drawing).
    QStringList textosAvisos() const;
    // Screen pixels per printer dot of the picture shown now.
    double escala() const { return escala_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void mostraEscala(Escala modo, double fator = 1.0);
    void desenha();

    QImage etiqueta_;
    double dpiImpressora_ = 203;
    Escala modo_ = Escala::Ajustar;
    double escala_ = 1.0;
    QScrollArea* rolagem_ = nullptr;
    QLabel* imagem_ = nullptr;
    QLabel* zoom_ = nullptr;
    QListWidget* avisos_ = nullptr;
    QPlainTextEdit* linhas_ = nullptr;
    QPlainTextEdit* enviado_ = nullptr;
};
