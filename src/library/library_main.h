#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class TF_ConferenciaFisicaRedespacho;

// The library's application object: owns the six singletons from their creation (at the first
// DBSync, explicitly and in their order) to LibExit, and the check screens it creates, which LibExit
// (or the unloading of the library) destroys.
class LibraryApplication : public QObject {
    Q_OBJECT
public:
    static LibraryApplication& instance();
    ~LibraryApplication() override;

    // Creates the singletons in their order, once; needs a QApplication.
    void criaSingletons();
    bool singletonsCriados() const { return criados_; }
    // Releases the singletons in the order of their creation, clearing each reference first.
    void liberaSingletons();
    // The application window (created by DBSync).
    void criaJanela();
    QWidget* janela() const { return janela_; }
    void adotaTela(QWidget* tela);
    // Destroys the check screens still alive.
    void fechaTelas();

private:
    LibraryApplication() = default;
    bool criados_ = false;
    QPointer<QWidget> janela_;
    QList<QPointer<QWidget>> telas_;
};

extern QPointer<TF_ConferenciaFisicaRedespacho> F_ConferenciaFisicaRedespacho;

// True when the server clock and the workstation clock (day counts) differ by more than three
// hours (0.125 day; both bounds accepted).
bool RelogiosDivergentes(double servidor, double local);
