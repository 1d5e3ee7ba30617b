#include "forms_framework/processar_contabilizacao_inconsistencia.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolButton>

#include "host_interface/shared_routines.h"
#include "platform/db/errors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "ui_TF_ProcessarContabilizacaoInconsistencia.h"

using namespace platform;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent),
      Q_Inconsistencia(new Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_ProcessarContabilizacaoInconsistencia>()) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(885, 560 + 37);
    auto* content = new QWidget;
    ui->setupUi(content);
    setContent(content);

    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->loadSql(QStringLiteral("forms_framework/inconsistencias"));
    auto* grid = ui->cxGrid1;
    grid->setDataSet(Q_Inconsistencia);
    grid->addColumn(QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA")).setWidth(60);
    grid->addColumn(QStringLiteral("Data"), QStringLiteral("DATA")).setWidth(120);
    grid->addColumn(QStringLiteral("Chave"), QStringLiteral("CHAVE")).setWidth(70);
    grid->addColumn(QStringLiteral("Espécie"), QStringLiteral("ESPECIE")).setWidth(60);
    grid->addColumn(QStringLiteral("Documento"), QStringLiteral("DOCUMENTO")).setWidth(100);
    grid->addColumn(QStringLiteral("Descrição"), QStringLiteral("DESCRICAO")).setWidth(450);
    grid->fitColumnsToWidth(true);
    grid->setFooterSummary(0, QStringLiteral("Total:,0"));
    grid->setReadOnly(true);
    grid->setHeaderAlignment(Qt::AlignCenter);

    connect(ui->B_Imprime, &QToolButton::clicked, this, ui::guardedSlot(this, [this] { B_ImprimeClick(); }));
    FormCreate();
    Q_Inconsistencia->open();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
    sEmpresaContabil = BuscaNomeEmpresa(EmpresaAtual().toDouble());
    sPeriodoContabil = FormatSettings::formatDate(DataHoraServidor()) + QStringLiteral(" a ") +
                       FormatSettings::formatDate(DataHoraServidor());
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow() {
    TF_Single_Form5::FormShow();
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint() {
    pplbEmpresa = sEmpresaContabil;
    pplbPeriodo = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    const QPrinterInfo padrao = QPrinterInfo::defaultPrinter();
    if (padrao.isNull()) throw Error(QStringLiteral("Nenhuma impressora padrão está configurada."));
    QPrinter printer(padrao, QPrinter::HighResolution);
    imprimeRelatorio(printer);
}

void TF_ProcessarContabilizacaoInconsistencia::imprimeRelatorio(QPrinter& printer) {
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(6.35, 6.35, 6.35, 19.05), QPageLayout::Millimeter));
    printer.setDocName(QStringLiteral("Relação Inconsistências Contabilização"));
    RelatorioBeforePrint();

    QPainter p;
    if (!p.begin(&printer)) throw Error(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    const double mm = printer.resolution() / 25.4;
    const int width = area.width();
    auto X = [&](double v) { return static_cast<int>(v * mm); };
    auto font = [](int size, bool bold = false, bool italic = false) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(size);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    };
    struct Coluna {
        const char* titulo;
        const char* campo;
        double x0, x1;
        Qt::Alignment align;
    };
    const Coluna colunas[] = {
        {"Empresa", "CODIGO_EMPRESA", 0, 14, Qt::AlignRight},
        {"Espécie", "ESPECIE", 16, 40, Qt::AlignLeft},
        {"Documento", "DOCUMENTO", 42, 66, Qt::AlignLeft},
        {"Descrição", "DESCRICAO_ERRO", 68, 140, Qt::AlignLeft},
        {"Data", "DATA", 142, 172, Qt::AlignLeft},
        {"Chave", "CHAVE", 174, 197, Qt::AlignRight},
    };
    const QString emissao = FormatSettings::formatDate(toTDateTime(QDate::currentDate()));
    const int rodape = X(8);
    int pagina = 0;
    int y = 0;

    auto cabecalho = [&] {
        ++pagina;
        p.setFont(font(14, true));
        p.drawText(QRect(0, 0, width, X(8)), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Relação Inconsistências Contabilização"));
        p.drawLine(0, X(9), width, X(9));
        p.setFont(font(9, false, true));
        p.drawText(QRect(0, X(10), X(20), X(5)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Empresa:"));
        p.drawText(QRect(X(20), X(10), width - X(20), X(5)), Qt::AlignLeft | Qt::AlignVCenter, pplbEmpresa);
        p.drawText(QRect(0, X(15), X(20), X(5)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Período:"));
        p.drawText(QRect(X(20), X(15), width - X(20), X(5)), Qt::AlignLeft | Qt::AlignVCenter, pplbPeriodo);
        p.drawLine(0, X(21), width, X(21));
        p.setFont(font(8));
        for (const Coluna& c : colunas)
            p.drawText(QRect(X(c.x0), X(21.5), X(c.x1 - c.x0), X(4)), c.align | Qt::AlignVCenter,
                       QString::fromUtf8(c.titulo));
        p.drawLine(0, X(26), width, X(26));
        y = X(27);
    };
    auto rodapeDaPagina = [&] {
        const int top = area.height() - rodape;
        p.setFont(font(9));
        p.drawLine(0, top, width, top);
        const QRect linha(0, top + X(1), width, rodape - X(1));
        p.drawText(linha, Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Kavro ERP - Conferência Física de Suprimentos"));
        p.drawText(QRect(X(120), top + X(1), X(45), rodape - X(1)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Emissão: ") + emissao);
        p.drawText(linha, Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Pag.: ") + QString::number(pagina));
    };

    cabecalho();
    Q_Inconsistencia->disableControls();
    const auto marca = Q_Inconsistencia->bookmark();
    try {
        p.setFont(font(8));
        for (Q_Inconsistencia->first(); !Q_Inconsistencia->eof(); Q_Inconsistencia->next()) {
            int altura = X(4);
            QList<QPair<QRect, QString>> celulas;
            for (const Coluna& c : colunas) {
                const Field* f = Q_Inconsistencia->findField(QString::fromLatin1(c.campo));
                const QString texto = f ? f->displayText() : QString();
                const QRect caixa(X(c.x0), 0, X(c.x1 - c.x0), 100000);
                const QRect medida = p.boundingRect(caixa, c.align | Qt::TextWordWrap, texto);
                altura = std::max(altura, medida.height());
                celulas.append({QRect(X(c.x0), 0, X(c.x1 - c.x0), 0), texto});
            }
            if (y + altura > area.height() - rodape - X(1)) {
                rodapeDaPagina();
                printer.newPage();
                cabecalho();
                p.setFont(font(8));
            }
            for (int i = 0; i < celulas.size(); ++i) {
                QRect r = celulas.at(i).first;
                r.moveTop(y);
                r.setHeight(altura);
                p.drawText(r, colunas[i].align | Qt::AlignTop | Qt::TextWordWrap, celulas.at(i).second);
            }
            y += altura + X(1);
        }
        rodapeDaPagina();
    } catch (...) {
        p.end();
        Q_Inconsistencia->enableControls();
        throw;
    }
    p.end();
    if (Q_Inconsistencia->bookmarkValid(marca)) Q_Inconsistencia->gotoBookmark(marca);
    Q_Inconsistencia->enableControls();
}
