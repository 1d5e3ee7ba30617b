#pragma once

#include <memory>

#include "forms_framework/base_forms.h"
#include "platform/db/dataset.h"

class QPrinter;

namespace Ui {
class TF_ProcessarContabilizacaoInconsistencia;
}

// The list of online-accounting inconsistencies, with its printed report.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    platform::Query* Q_Inconsistencia;
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void FormCreate() override;
    void FormShow() override;
    void B_ImprimeClick();
    void RelatorioBeforePrint();

    // The report on a printer (the system's default printer for B_ImprimeClick).
    void imprimeRelatorio(QPrinter& printer);

    QString pplbEmpresa = QStringLiteral("-");
    QString pplbPeriodo = QStringLiteral("-");

    Ui::TF_ProcessarContabilizacaoInconsistencia* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TF_ProcessarContabilizacaoInconsistencia> ui;
};
