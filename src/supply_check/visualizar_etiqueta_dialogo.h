#pragma once

#include <QDialog>
#include <QStringList>

#include "label_engine/visualizar_etiqueta.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;

// A label as it would print: the picture of its printer code at the size it has on paper (the
// workstation's resolution against the printer's), with the commands the picture does not draw and
// what it draws only approximately listed under it; an export layout shows the lines of its print
// file. Nothing here prints.
class TF_VisualizarEtiqueta : public QDialog {
    Q_OBJECT
public:
    TF_VisualizarEtiqueta(QWidget* parent, const QString& titulo, const TPreviaEtiqueta& previa);

    QLabel* imagem() const { return imagem_; }
    QListWidget* avisos() const { return avisos_; }
    QPlainTextEdit* linhas() const { return linhas_; }
    // What the picture left out or approximated, one line each ("Comando não desenhado: ^MM
    // (linha 3, coluna 1)", notes of the drawing).
    QStringList textosAvisos() const;

private:
    QLabel* imagem_ = nullptr;
    QListWidget* avisos_ = nullptr;
    QPlainTextEdit* linhas_ = nullptr;
};
