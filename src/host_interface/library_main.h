#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class TF_ConferenciaFisicaRedespacho;

// The library's application object: owns the six singletons from their creation (when the library
// is loaded, or at the first DBSync when the host had no QApplication yet) to LibExit, and the
// check screens it creates, which it destroys when the library is unloaded.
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
