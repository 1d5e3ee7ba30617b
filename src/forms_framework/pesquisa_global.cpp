#include "forms_framework/pesquisa_global.h"

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {
void setUp(QDialog* dialog, const char* name, int width, int height) {
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(QStringLiteral("Pesquisa "));
    dialog->resize(width, height);
}
}  // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : QDialog(parent) {
    setUp(this, "F_PesquisaGlobal", 426, 336);
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent) : QDialog(parent) {
    setUp(this, "F_PesquisaGlobal2", 705, 440);
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : QDialog(parent) {
    setUp(this, "F_PesquisaGlobal5", 540, 438);
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent) : QDialog(parent) {
    setUp(this, "F_PesquisaGlobal5Report", 540, 438);
}
