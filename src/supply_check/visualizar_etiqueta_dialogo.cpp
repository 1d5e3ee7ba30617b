#include "supply_check/visualizar_etiqueta_dialogo.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/print/ansi_encoding.h"
#include "platform/print/zpl_renderer.h"

namespace {

constexpr double kPassoZoom = 1.25;
constexpr double kZoomMinimo = 0.05;
constexpr double kZoomMaximo = 16.0;

QToolButton* botao(QWidget* pai, const char* nome, const QString& texto, const QString& dica,
                   const QKeySequence& atalho = {}) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QLatin1String(nome));
    b->setText(texto);
    b->setToolTip(dica);
    if (!atalho.isEmpty()) b->setShortcut(atalho);
    return b;
}

// The bytes as lines of 16, each in hexadecimal and, beside, as characters ("." for a control).
QString hexadecimal(const QByteArray& bytes) {
    QStringList linhas;
    for (int i = 0; i < bytes.size(); i += 16) {
        const QByteArray parte = bytes.mid(i, 16);
        QString hexa, texto;
        for (const char c : parte) {
            const auto b = static_cast<unsigned char>(c);
            hexa += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
            texto += b >= 0x20 && b < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
        }
        linhas << QStringLiteral("%1  %2 %3").arg(i, 6, 16, QLatin1Char('0')).arg(hexa, -48).arg(texto);
    }
    return linhas.join(QLatin1Char('\n'));
}

}  // namespace

TF_VisualizarEtiqueta::TF_VisualizarEtiqueta(QWidget* parent, const QString& titulo,
                                             const TPreviaEtiqueta& previa)
    : QDialog(parent) {
    setObjectName(QStringLiteral("F_VisualizarEtiqueta"));
    setWindowTitle(QStringLiteral("Visualizar Etiqueta"));
    setSizeGripEnabled(true);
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
            etiqueta_ = zpl.image;
            dpiImpressora_ = zpl.dpi > 0 ? zpl.dpi : 203;

            auto* barra = new QHBoxLayout;
            QToolButton* ajustar = botao(this, "B_Ajustar", QStringLiteral("Ajustar à janela"),
                                         QStringLiteral("A etiqueta inteira na janela, nas suas proporções"));
            QToolButton* real = botao(this, "B_TamanhoReal", QStringLiteral("1:1"),
                                      QStringLiteral("Um ponto da impressora por pixel da tela"));
            QToolButton* papel = botao(this, "B_TamanhoPapel", QStringLiteral("Tamanho no papel"),
                                       QStringLiteral("A etiqueta do tamanho que terá no papel"));
            QToolButton* reduzir =
                botao(this, "B_Reduzir", QStringLiteral("−"), QStringLiteral("Reduzir (Ctrl+-)"),
                      QKeySequence(QKeySequence::ZoomOut));
            QToolButton* ampliar =
                botao(this, "B_Ampliar", QStringLiteral("+"), QStringLiteral("Ampliar (Ctrl++)"),
                      QKeySequence(QKeySequence::ZoomIn));
            zoom_ = new QLabel(this);
            zoom_->setObjectName(QStringLiteral("lblZoom"));
            for (QWidget* w : {static_cast<QWidget*>(ajustar), static_cast<QWidget*>(real),
                               static_cast<QWidget*>(papel), static_cast<QWidget*>(reduzir),
                               static_cast<QWidget*>(ampliar), static_cast<QWidget*>(zoom_)})
                barra->addWidget(w);
            barra->addStretch(1);
            layout->addLayout(barra);
            connect(ajustar, &QToolButton::clicked, this, [this] { mostraEscala(Escala::Ajustar); });
            connect(real, &QToolButton::clicked, this, [this] { mostraEscala(Escala::Real); });
            connect(papel, &QToolButton::clicked, this, [this] { mostraEscala(Escala::Papel); });
            connect(ampliar, &QToolButton::clicked, this,
                    [this] { mostraEscala(Escala::Livre, escala_ * kPassoZoom); });
            connect(reduzir, &QToolButton::clicked, this,
                    [this] { mostraEscala(Escala::Livre, escala_ / kPassoZoom); });

            imagem_ = new QLabel;
            imagem_->setObjectName(QStringLiteral("imgEtiqueta"));
            imagem_->setFrameShape(QFrame::Box);
            imagem_->setLineWidth(1);
            rolagem_ = new QScrollArea(this);
            rolagem_->setObjectName(QStringLiteral("rolEtiqueta"));
            rolagem_->setWidget(imagem_);
            rolagem_->setAlignment(Qt::AlignCenter);
            rolagem_->setMinimumSize(320, 200);
            layout->addWidget(rolagem_, 1);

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
            // A window that holds the label on paper when the screen has room for it.
            const QSize tela = screen() ? screen()->availableGeometry().size() * 0.8 : QSize(900, 600);
            const double papelEscala = (screen() ? screen()->logicalDotsPerInch() : 96.0) / dpiImpressora_;
            resize(
                std::clamp(int(etiqueta_.width() * papelEscala) + 60, 480, std::max(480, tela.width())),
                std::clamp(int(etiqueta_.height() * papelEscala) + 220, 360, std::max(360, tela.height())));
            mostraEscala(Escala::Ajustar);
        }
    } else {
        const QFont fixa = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QString enviadoTexto;
        try {
            enviadoTexto = platform::print::decodeAnsi(previa.bytesPorta, previa.codificacao);
        } catch (...) {
            enviadoTexto = QString::fromLatin1(previa.bytesPorta);
        }
        // The line breaks are written out: a screen font has no picture for them.
        enviadoTexto.replace(QLatin1Char('\r'), QStringLiteral("<CR>"))
            .replace(QLatin1Char('\n'), QStringLiteral("<LF>"));
        texto += QStringLiteral(
                     "\nO que a porta da impressora recebe (%1 bytes, %2): as linhas do arquivo de "
                     "impressão juntas numa linha, com uma quebra de linha (CR LF) no fim:")
                     .arg(previa.bytesPorta.size())
                     .arg(previa.codificacao.isEmpty() ? QStringLiteral("windows-1252") : previa.codificacao);
        enviado_ = new QPlainTextEdit(this);
        enviado_->setObjectName(QStringLiteral("txtEnviado"));
        enviado_->setReadOnly(true);
        enviado_->setLineWrapMode(QPlainTextEdit::NoWrap);
        enviado_->setFont(fixa);
        enviado_->setPlainText(enviadoTexto);
        enviado_->setMaximumHeight(enviado_->fontMetrics().lineSpacing() * 2 + 24);
        layout->addWidget(enviado_);

        auto* hexa = new QPlainTextEdit(this);
        hexa->setObjectName(QStringLiteral("txtHexadecimal"));
        hexa->setReadOnly(true);
        hexa->setLineWrapMode(QPlainTextEdit::NoWrap);
        hexa->setFont(fixa);
        hexa->setPlainText(hexadecimal(previa.bytesPorta));
        layout->addWidget(hexa, 1);

        auto* registros =
            new QLabel(QStringLiteral("Registros do layout de exportação que formam o arquivo (%1 linhas):")
                           .arg(previa.linhas.size()),
                       this);
        registros->setObjectName(QStringLiteral("lblRegistros"));
        layout->addWidget(registros);
        linhas_ = new QPlainTextEdit(this);
        linhas_->setObjectName(QStringLiteral("txtLinhas"));
        linhas_->setReadOnly(true);
        linhas_->setLineWrapMode(QPlainTextEdit::NoWrap);
        linhas_->setFont(fixa);
        linhas_->setPlainText(previa.linhas.join(QLatin1Char('\n')));
        linhas_->setMinimumSize(640, 160);
        layout->addWidget(linhas_, 1);
    }
    cabecalho->setText(texto);

    auto* botoes = new QDialogButtonBox(this);
    QPushButton* fechar = botoes->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    fechar->setObjectName(QStringLiteral("B_Fechar"));
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botoes);
}

void TF_VisualizarEtiqueta::mostraEscala(Escala modo, double fator) {
    modo_ = modo;
    switch (modo) {
        case Escala::Real:
            escala_ = 1.0;
            break;
        case Escala::Papel:
            escala_ =
                (screen() ? screen()->logicalDotsPerInch() : 96.0) * devicePixelRatioF() / dpiImpressora_;
            break;
        case Escala::Livre:
            escala_ = std::clamp(fator, kZoomMinimo, kZoomMaximo);
            break;
        case Escala::Ajustar:
            break;  // from the window's size, in desenha()
    }
    desenha();
}

void TF_VisualizarEtiqueta::desenha() {
    if (!imagem_ || etiqueta_.isNull()) return;
    if (modo_ == Escala::Ajustar) {
        // The whole label in the visible area, its proportions kept (the frame's two pixels aside).
        const QSize area = (rolagem_->viewport()->size() - QSize(4, 4)) * devicePixelRatioF();
        escala_ = std::clamp(
            std::min(double(area.width()) / etiqueta_.width(), double(area.height()) / etiqueta_.height()),
            kZoomMinimo, kZoomMaximo);
    }
    const QSize tamanho(std::max(1, int(std::lround(etiqueta_.width() * escala_))),
                        std::max(1, int(std::lround(etiqueta_.height() * escala_))));
    // Enlarged, each dot becomes a block of whole pixels (bars keep sharp edges); at 1:1 the
    // picture is shown as drawn; reduced, it is smoothed.
    QImage imagem = tamanho == etiqueta_.size() ? etiqueta_
                    : escala_ >= 1.0
                        ? etiqueta_.scaled(tamanho, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        : etiqueta_.scaled(tamanho, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The scale counts the screen's own pixels: on a screen of several pixels per point the
    // picture keeps one printer dot per pixel at 1:1.
    QPixmap figura = QPixmap::fromImage(imagem);
    figura.setDevicePixelRatio(devicePixelRatioF());
    imagem_->setPixmap(figura);
    imagem_->resize(imagem_->sizeHint());
    if (zoom_) zoom_->setText(QStringLiteral("%1%").arg(std::lround(escala_ * 100)));
}

void TF_VisualizarEtiqueta::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (modo_ == Escala::Ajustar) desenha();
}

void TF_VisualizarEtiqueta::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (modo_ == Escala::Ajustar) desenha();
}

QStringList TF_VisualizarEtiqueta::textosAvisos() const {
    QStringList out;
    if (!avisos_) return out;
    for (int i = 0; i < avisos_->count(); ++i) out << avisos_->item(i)->text();
    return out;
}
