#include "supply_check/visualizar_etiqueta_dialogo.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "platform/print/zpl_renderer.h"

TF_VisualizarEtiqueta::TF_VisualizarEtiqueta(QWidget* parent, const QString& titulo,
                                             const TPreviaEtiqueta& previa)
    : QDialog(parent) {
    setObjectName(QStringLiteral("F_VisualizarEtiqueta"));
    setWindowTitle(QStringLiteral("Visualizar Etiqueta"));
    auto* layout = new QVBoxLayout(this);

    auto* cabecalho = new QLabel(this);
    cabecalho->setObjectName(QStringLiteral("lblCabecalho"));
    cabecalho->setWordWrap(true);
    layout->addWidget(cabecalho);
    QString texto = titulo;
    if (!previa.numeroCaixa.isEmpty())
        texto += QStringLiteral("\nCaixa de exemplo: %1 (o número de cada caixa é tirado na impressão)")
                     .arg(previa.numeroCaixa);

    if (previa.codigoImpressora) {
        if (previa.texto.trimmed().isEmpty()) {
            texto += QStringLiteral(
                "\nO layout não gerou código de impressão para esta etiqueta (sem linhas no "
                "comando SQL ou sem código ZPL para a resolução desta estação).");
        } else {
            const platform::print::ZplImage zpl = platform::print::renderZpl(previa.texto, previa.dpi);
            texto += QStringLiteral("\nResolução da impressora: %1 dpi").arg(zpl.dpi);
            // On paper the label has its printer's size: one printer dot is dpi-th of an inch.
            const qreal dpiTela = screen() ? screen()->logicalDotsPerInch() : 96.0;
            const qreal escala = dpiTela / zpl.dpi;
            const QSize tamanho(std::max(1, qRound(zpl.image.width() * escala)),
                                std::max(1, qRound(zpl.image.height() * escala)));
            imagem_ = new QLabel;
            imagem_->setObjectName(QStringLiteral("imgEtiqueta"));
            imagem_->setPixmap(QPixmap::fromImage(
                zpl.image.scaled(tamanho, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            imagem_->setFrameShape(QFrame::Box);
            auto* rolagem = new QScrollArea(this);
            rolagem->setWidget(imagem_);
            rolagem->setAlignment(Qt::AlignCenter);
            rolagem->setMinimumSize(std::min(tamanho.width() + 24, 900),
                                    std::min(tamanho.height() + 24, 600));
            layout->addWidget(rolagem, 1);

            avisos_ = new QListWidget(this);
            avisos_->setObjectName(QStringLiteral("lstAvisos"));
            for (const platform::print::ZplUnknownCommand& c : zpl.unknownCommands)
                avisos_->addItem(QStringLiteral("Comando não desenhado: %1 (linha %2, coluna %3)")
                                     .arg(c.command)
                                     .arg(c.line)
                                     .arg(c.column));
            for (const QString& nota : zpl.notes) avisos_->addItem(nota);
            if (avisos_->count() > 0) {
                auto* rotulo = new QLabel(QStringLiteral("Avisos do desenho:"), this);
                layout->addWidget(rotulo);
                avisos_->setMaximumHeight(120);
                layout->addWidget(avisos_);
            } else {
                avisos_->hide();
            }
        }
    } else {
        texto += QStringLiteral("\nArquivo de impressão do layout de exportação (%1 linhas):")
                     .arg(previa.linhas.size());
        linhas_ = new QPlainTextEdit(this);
        linhas_->setObjectName(QStringLiteral("txtLinhas"));
        linhas_->setReadOnly(true);
        linhas_->setLineWrapMode(QPlainTextEdit::NoWrap);
        linhas_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        linhas_->setPlainText(previa.linhas.join(QLatin1Char('\n')));
        linhas_->setMinimumSize(640, 300);
        layout->addWidget(linhas_, 1);
    }
    cabecalho->setText(texto);

    auto* botoes = new QDialogButtonBox(this);
    QPushButton* fechar = botoes->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    fechar->setObjectName(QStringLiteral("B_Fechar"));
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botoes);
}

QStringList TF_VisualizarEtiqueta::textosAvisos() const {
    QStringList out;
    if (!avisos_) return out;
    for (int i = 0; i < avisos_->count(); ++i) out << avisos_->item(i)->text();
    return out;
}
