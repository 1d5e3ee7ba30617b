/*
 * Prints box labels for the materials of one purchase check, previews them and prints second
 * copies. The header query opens first and hands its key to the item query, in whose cached rows
 * the clerk ticks materials and sets pieces and label counts. MontarEtiquetaItem joins the current
 * row with the company's layout into one request, used by printing, preview and second copies
 * alike. Requests go to fila_, whose signals add and update the rows of the queue tree; a row's
 * position there equals its entry's position in fila_, and several methods depend on that.
 */
#include "supply_check/conferencia_fisica_redespacho_imprime_etiqueta.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

#include "host_interface/shared_routines.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "label_engine/visualizar_etiqueta.h"
#include "platform/db/errors.h"
#include "platform/db/number_format.h"
#include "platform/db/statements.h"
#include "platform/ui/data_widgets.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/message_box.h"
#include "supply_check/codigo_lido.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "supply_check/detalhe_comum.h"
#include "supply_check/segunda_via_etiqueta.h"
#include "supply_check/visualizar_etiqueta_dialogo.h"
#include "ui_TF_ConferenciaFisicaRedespacho.h"
#include "ui_TF_ConferenciaFisicaRedespachoImprimeEtiqueta.h"

using namespace platform;

namespace {

const QColor kAmareloClaro(0xFF, 0xFF, 0x80);
const QColor kLinhaImpar(0xF1, 0xF0, 0xED);
// Shared by the layout refusals in MontarEtiquetaItem, to tell the clerk where the layout is set
// up.
const QString kOndeInformado =
    QStringLiteral(" informado nos \"Parâmetros de Materiais -> aba Geral -> Layout Etiqueta Material\"");

// --- The classic conversion between RGB and hue, luminance, saturation on the 0..240 scale.
constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;

// Works in whole numbers, adding half of each divisor before dividing so that results round
// instead of truncating. The light yellow of the headers (255, 255, 128) gives h 40, l 180 and s
// 240.
void rgbParaHls(const QColor& cor, int& h, int& l, int& s) {
    const int r = cor.red(), g = cor.green(), b = cor.blue();
    const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
    l = (((cMax + cMin) * HLSMAX) + RGBMAX) / (2 * RGBMAX);
    // A grey has no hue: 160 is only a filler, which hlsParaRgb ignores when s is 0. Leaving here
    // also keeps the divisions below from dividing by zero.
    if (cMax == cMin) {
        s = 0;
        h = HLSMAX * 2 / 3;
        return;
    }
    if (l <= HLSMAX / 2)
        s = (((cMax - cMin) * HLSMAX) + ((cMax + cMin) / 2)) / (cMax + cMin);
    else
        s = (((cMax - cMin) * HLSMAX) + ((2 * RGBMAX - cMax - cMin) / 2)) / (2 * RGBMAX - cMax - cMin);
    // Each delta runs from 0 to 40, a sixth of the scale, and says how far the channel lies below
    // the strongest one. For (255, 255, 128) red and green give 0 and blue gives 40.
    const int rDelta = (((cMax - r) * (HLSMAX / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
    const int gDelta = (((cMax - g) * (HLSMAX / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
    const int bDelta = (((cMax - b) * (HLSMAX / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
    // The strongest channel picks the base of the hue: 0 for red, 80 for green, 160 for blue. The
    // other two deltas move it by up to 40 to either side.
    if (r == cMax)
        h = bDelta - gDelta;
    else if (g == cMax)
        h = (HLSMAX / 3) + rDelta - bDelta;
    else
        h = ((2 * HLSMAX) / 3) + gDelta - rDelta;
    // Reds leaning to blue come out negative: (255, 0, 128) gives 20 - 40 = -20, which wraps to
    // 220.
    if (h < 0) h += HLSMAX;
    if (h > HLSMAX) h -= HLSMAX;
}

// Gives one channel's level between n1 and n2 from its place on the hue circle: rising up to 40,
// full up to 120, falling up to 160 and lowest from there on. Callers pass a hue shifted by at
// most 80, so a single wrap in either direction is enough.
int matizParaRgb(int n1, int n2, int matiz) {
    if (matiz < 0) matiz += HLSMAX;
    if (matiz > HLSMAX) matiz -= HLSMAX;
    if (matiz < HLSMAX / 6) return n1 + (((n2 - n1) * matiz + (HLSMAX / 12)) / (HLSMAX / 6));
    if (matiz < HLSMAX / 2) return n2;
    if (matiz < (HLSMAX * 2) / 3)
        return n1 + (((n2 - n1) * (((HLSMAX * 2) / 3) - matiz) + (HLSMAX / 12)) / (HLSMAX / 6));
    return n1;
}

// Reverses rgbParaHls. m1 and m2 are the lowest and highest channel levels on the 0..240 scale,
// and red, green and blue read the same curve a third of the circle apart.
QColor hlsParaRgb(int h, int l, int s) {
    if (s == 0) {
        // Without saturation all three channels are equal and the hue is not looked at: l 120
        // gives 127.
        const int v = (l * RGBMAX) / HLSMAX;
        return QColor(v, v, v);
    }
    const int m2 = l <= HLSMAX / 2 ? (l * (HLSMAX + s) + (HLSMAX / 2)) / HLSMAX
                                   : l + s - ((l * s) + (HLSMAX / 2)) / HLSMAX;
    const int m1 = 2 * l - m2;
    auto canal = [&](int matiz) {
        // Scales from 0..240 to 0..255 with rounding. The clamp keeps the channel valid for QColor
        // when the lightness passed in exceeds the scale.
        return std::clamp((matizParaRgb(m1, m2, matiz) * RGBMAX + (HLSMAX / 2)) / HLSMAX, 0, 255);
    };
    return QColor(canal(h + HLSMAX / 3), canal(h), canal(h - HLSMAX / 3));
}

}  // namespace

// Keeps the hue and saturation and replaces the lightness, so the result depends on percentual and
// not on how light the colour was. The header yellow becomes (255, 255, 232) at 90 and the deeper
// (255, 255, 204) at 85.
QColor TF_ConferenciaFisicaRedespachoImprimeEtiqueta::ClarearCor(const QColor& cor, int percentual) {
    percentual = std::clamp(percentual, 0, 100);
    int h = 0, l = 0, s = 0;
    rgbParaHls(cor, h, l, s);
    l = percentual * 255 / 100;
    return hlsParaRgb(h, l, s);
}

double TF_ConferenciaFisicaRedespachoImprimeEtiqueta::ArredondaQuantidade(double valor) {
    const double inteiro = std::trunc(valor);
    // A fraction of 0.1 written in decimal is a hair below it in binary (10.1 - 10): it counts.
    return valor - inteiro >= 0.1 - 1e-9 ? inteiro + 1 : inteiro;
}

TF_ConferenciaFisicaRedespachoImprimeEtiqueta::TF_ConferenciaFisicaRedespachoImprimeEtiqueta(
    TF_ConferenciaFisicaRedespacho* tela)
    : TF_Single_Form5(tela),
      Q_CabecalhoDetalhes(new Query(QStringLiteral("data_base"), this)),
      Q_ItemConferenciaFisica(new Query(kDataBase, this)),
      Q_Layout(new Query(kDataBase, this)),
      tela_(tela),
      fila_(new TFilaEtiquetas(this)),
      ui(std::make_unique<Ui::TF_ConferenciaFisicaRedespachoImprimeEtiqueta>()) {
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespachoImprimeEtiqueta"));
    setWindowTitle(QStringLiteral("Detalhes Conferência Física de Suprimentos"));
    resize(934, 545);
    auto* content = new QWidget;
    ui->setupUi(content);
    setContent(content);

    Q_CabecalhoDetalhes->setObjectName(QStringLiteral("Q_CabecalhoDetalhes"));
    Q_CabecalhoDetalhes->loadSql(QStringLiteral("supply_check/etiqueta_cabecalho"));
    Q_CabecalhoDetalhes->setCachedUpdates(true);
    Q_CabecalhoDetalhes->setUpdateObject(&UPD_CabecalhoDetalhes);
    Q_CabecalhoDetalhes->beforeOpen = [this](DataSet&) { Q_CabecalhoDetalhesBeforeOpen(); };

    // The grid's edits live only in this cache: nothing of them is written to the database.
    Q_ItemConferenciaFisica->setObjectName(QStringLiteral("Q_ItemConferenciaFisica"));
    Q_ItemConferenciaFisica->loadSql(QStringLiteral("supply_check/etiqueta_itens"));
    // The clerk's ticks, pieces and counts need editable rows, and the cache provides them.
    // Reopening the query, as FormShow does, starts them afresh.
    Q_ItemConferenciaFisica->setCachedUpdates(true);
    Q_ItemConferenciaFisica->setUpdateObject(&UPD_ItemConferenciaFisica);
    Q_ItemConferenciaFisica->beforeOpen = [this](DataSet&) { Q_ItemConferenciaFisicaBeforeOpen(); };

    Q_Layout->setObjectName(QStringLiteral("Q_Layout"));
    Q_Layout->loadSql(QStringLiteral("supply_check/etiqueta_layout"));

    LigaTextos(Q_CabecalhoDetalhes, {{ui->DBText1, "EMPRESA_DESTINO"},
                                     {ui->DBText2, "FORNECEDOR"},
                                     {ui->DBText3, "DATA_EMISSAO"},
                                     {ui->DBText4, "PREVISAO_ENTREGA"},
                                     {ui->DBText5, "DOCUMENTO_OC"},
                                     {ui->DBText6, "SITUACAO_DESCRICAO"}});
    ui->edtDocumento->setDataSet(Q_CabecalhoDetalhes);
    ui->edtDocumento->setFieldName(QStringLiteral("NUMERO_NOTA_ENTRADA"));
    ui->edtSerie->setDataSet(Q_CabecalhoDetalhes);
    ui->edtSerie->setFieldName(QStringLiteral("SERIE"));

    ui::DBGrid* grade = ui->grd_RecepcaoFisicaMaterial;
    grade->setDataSet(Q_ItemConferenciaFisica);
    const int recepcao = grade->addBand(QStringLiteral("Recepção Física de Material"));
    const int etiqueta = grade->addBand(QStringLiteral("Etiqueta"));
    // Adds one column and ties focus to editing, so that the cursor stops only on the cells the
    // clerk can change.
    auto coluna = [&](const QString& titulo, const char* campo, int banda, int largura,
                      bool editavel) -> ui::GridColumn& {
        ui::GridColumn& c = grade->addColumn(titulo, QString::fromLatin1(campo));
        c.setBand(banda).setWidth(largura).setReadOnly(!editavel).setFocusable(editavel);
        return c;
    };
    coluna(QStringLiteral("Material"), "CODIGO_MATERIAL", recepcao, 70, false);
    coluna(QStringLiteral("Nome"), "MATERIAL", recepcao, 260, false);
    coluna(QStringLiteral("Unidade"), "CODIGO_UNIDADE_MEDIDA", recepcao, 60, false);
    coluna(QStringLiteral("Conferido"), "QUANTIDADE_CONFERIDA", recepcao, 80, false);
    coluna(QString(), "ID_ITEM_CONFERENCIA_FISICA_OC", recepcao, 0, false).setVisible(false);
    ui::GridColumn& pecas = coluna(QStringLiteral("Peças"), "PECAS", etiqueta, 60, true);
    pecas.setHeaderColor(kAmareloClaro);
    // Typing in this column recalculates the label count of the same row through the handler.
    pecas.setEditValueChanged(
        [this](const QString& texto) { view_RecepcaoFisicaMaterialPECASPropertiesEditValueChanged(texto); });
    colunaPecas_ = pecas.index();
    coluna(QStringLiteral("Tipo"), "TIPO_CODIGO_BARRA_DESCRICAO", etiqueta, 80, false);
    coluna(QString(), "TIPO_CODIGO_BARRA", etiqueta, 0, false).setVisible(false);
    ui::GridColumn& quantidade = coluna(QStringLiteral("Quantidade"), "QTDE_IMPRESSAO", etiqueta, 80, true);
    quantidade.setHeaderColor(kAmareloClaro);
    colunaQuantidade_ = quantidade.index();
    ui::GridColumn& imprimir = coluna(QStringLiteral("Imprimir"), "IMPRIMIR", etiqueta, 60, true);
    imprimir.setCheckBox(true);
    // ContarSelecionados finds the tick column by this index, so it is taken from the column
    // itself and survives a change in the order of the columns.
    colunaImprimir_ = imprimir.index();
    grade->setRowColors(Qt::white, kLinhaImpar);
    grade->setCellColorHook(
        [this](int linha, int col) { return view_RecepcaoFisicaMaterialCustomDrawCell(linha, col); });
    grade->fitColumnsToWidth(true);

    connect(ui->B_Imprimir, &QToolButton::clicked, this,
            ui::guardedSlot(this, [this] { B_ImprimirClick(); }));
    connect(ui->B_Visualizar, &QToolButton::clicked, this,
            ui::guardedSlot(this, [this] { B_VisualizarClick(); }));

    // The print queue sits under the items in a splitter: the clerk enlarges it for a long run.
    ui->splFilaImpressao->setStretchFactor(0, 1);
    ui->splFilaImpressao->setStretchFactor(1, 0);
    ui->splFilaImpressao->setSizes({340, 140});
    // The port list highlights the port shown, typed or read from PORT.INI, when it is one of its own.
    connect(ui->cbPorta, &QComboBox::editTextChanged, this, [this](const QString& texto) {
        // MatchFixedString ignores case, so "lpt1" finds an entry "LPT1"; spaces around the text
        // are ignored as well.
        const int indice = ui->cbPorta->findText(texto.trimmed(), Qt::MatchFixedString);
        if (indice < 0 || indice == ui->cbPorta->currentIndex()) return;
        // Choosing the entry and restoring the text both change the edit text. Without the blocker
        // each change would call this same function again.
        const QSignalBlocker bloqueio(ui->cbPorta);
        QLineEdit* edicao = ui->cbPorta->lineEdit();
        // setCurrentIndex replaces the text with the entry's own and moves the cursor, which would
        // disturb someone in the middle of typing, so both are put back.
        const int cursor = edicao->cursorPosition();
        ui->cbPorta->setCurrentIndex(indice);
        edicao->setText(texto);  // what was typed stays as typed
        edicao->setCursorPosition(cursor);
    });

    QTreeWidget* fila = ui->tvFilaImpressao;
    fila->setColumnWidth(0, 320);
    fila->setColumnWidth(1, 80);
    fila->setColumnWidth(2, 140);
    fila->setUniformRowHeights(true);
    // The queue reports positions instead of objects, and the two slots turn them into tree rows
    // through linhasFila_.
    connect(fila_, &TFilaEtiquetas::adicionadas, this,
            [this](int primeira, int total) { linhasAdicionadas(primeira, total); });
    connect(fila_, &TFilaEtiquetas::atualizada, this, [this](int indice) { linhaAtualizada(indice); });
    // The labels of the queue that did not print go again with one click.
    reimprimir_ = new QPushButton(QStringLiteral("Reimprimir não impressas"), ui->gbFilaImpressao);
    reimprimir_->setObjectName(QStringLiteral("B_ReimprimirNaoImpressas"));
    // Stays disabled until linhaAtualizada learns of a label that did not print.
    reimprimir_->setEnabled(false);
    if (auto* layout = qobject_cast<QBoxLayout*>(ui->gbFilaImpressao->layout()))
        layout->addWidget(reimprimir_, 0, Qt::AlignRight);
    connect(reimprimir_, &QPushButton::clicked, this,
            ui::guardedSlot(this, [this] { B_ReimprimirNaoImpressasClick(); }));
    // A printed box's label again, as a second copy.
    segundaVia_ = new QPushButton(QStringLiteral("Segunda via"), ui->gbFilaImpressao);
    segundaVia_->setObjectName(QStringLiteral("B_SegundaVia"));
    segundaVia_->setToolTip(
        QStringLiteral("Imprime de novo a etiqueta de uma caixa já impressa (a da linha escolhida, "
                       "ou a caixa digitada ou lida da etiqueta)"));
    if (auto* layout = qobject_cast<QBoxLayout*>(ui->gbFilaImpressao->layout()))
        layout->addWidget(segundaVia_, 0, Qt::AlignRight);
    connect(segundaVia_, &QPushButton::clicked, this, ui::guardedSlot(this, [this] { B_SegundaViaClick(); }));
}

TF_ConferenciaFisicaRedespachoImprimeEtiqueta::~TF_ConferenciaFisicaRedespachoImprimeEtiqueta() = default;

ui::DBGrid* TF_ConferenciaFisicaRedespachoImprimeEtiqueta::view_RecepcaoFisicaMaterial() const {
    return ui->grd_RecepcaoFisicaMaterial;
}

QFrame* TF_ConferenciaFisicaRedespachoImprimeEtiqueta::pnlDocumento() const {
    return ui->pnlDocumento;
}

QTreeWidget* TF_ConferenciaFisicaRedespachoImprimeEtiqueta::filaImpressao() const {
    return ui->tvFilaImpressao;
}

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::FormShow() {
    TF_Single_Form5::FormShow();
    // The port chosen at this workstation: the first line of PORT.INI from its eighth character.
    QFile portas(QStringLiteral("PORT.INI"));
    if (portas.exists() && portas.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream leitura(&portas);
        const QString linha = leitura.readLine();
        ui->cbPorta->setCurrentText(linha.mid(7).trimmed());
    }
    // The header has to be open before the items, because their parameters are read from its row.
    // Closing first makes both read the database again each time the form is shown.
    Q_CabecalhoDetalhes->close();
    Q_CabecalhoDetalhes->open();
    Q_ItemConferenciaFisica->close();
    Q_ItemConferenciaFisica->open();
}

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::Q_CabecalhoDetalhesBeforeOpen() {
    // All three stay 0 when the purchase list is closed or has no row; the queries are still
    // opened, with a key of zeros.
    double id = 0, numero = 0, ano = 0;
    if (Redespacho == 1) {
        // From "Redespachos" the header is the order the caller handed over, with one check of it:
        // its latest closed one (else its latest), so that the items shown are always those of one
        // known check.
        numero = numero_ordem_compra;
        ano = ano_ordem_compra;
        // The caller hands over only the order, so the check's number is looked up here. An order
        // without a check keeps id 0.
        Query conferencia(kDataBase);
        conferencia.loadSql(QStringLiteral("supply_check/etiqueta_conferencia_redespacho"));
        conferencia.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
        conferencia.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        conferencia.open();
        if (!conferencia.isEmpty())
            id = conferencia.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
    } else {
        // In the other case the key is that of the purchase row current on the check screen at the
        // moment of opening.
        Query* compras = tela_->Qr_Compras;
        if (compras->active() && !compras->isEmpty()) {
            id = compras->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
            numero = compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
            ano = compras->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
        }
    }
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(id);
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("REDESPACHO")).setAsInteger(Redespacho);
}

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::Q_ItemConferenciaFisicaBeforeOpen() {
    // Reads the key from the open header, or 0 without a header row, so that the item query can
    // still be opened. The company is taken from the check screen's selection.
    auto campo = [this](const char* nome) {
        return Q_CabecalhoDetalhes->active() && !Q_CabecalhoDetalhes->isEmpty()
                   ? Q_CabecalhoDetalhes->fieldByName(QString::fromLatin1(nome)).asFloat()
                   : 0.0;
    };
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA"))
        .setAsFloat(campo("NUMERO_ORDEM_COMPRA"));
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("ANO_ORDEM_COMPRA"))
        .setAsFloat(campo("ANO_ORDEM_COMPRA"));
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC"))
        .setAsFloat(campo("ID_CONFERENCIA_FISICA_OC"));
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("CODIGO_EMPRESA"))
        .setAsFloat(tela_->form()->cmbEmpresa->keyValue().toDouble());
}

// Takes the pieces per box as typed and works out the row's number of labels. The result is posted
// to the item cache and replaces a label count typed earlier, so the clerk adjusts the count after
// the pieces.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::
    view_RecepcaoFisicaMaterialPECASPropertiesEditValueChanged(const QString& texto) {
    double pecas = 0;
    if (!FormatSettings::parseFloat(texto, &pecas)) return;  // not a number: nothing happens
    Query* itens = Q_ItemConferenciaFisica;
    // Type 0 is the simple label, which stands for one piece. The row goes back to 1 and the clerk
    // is told why.
    if (pecas > 1 && itens->fieldByName(QStringLiteral("TIPO_CODIGO_BARRA")).asFloat() == 0) {
        // The grid may already have the row in edit mode when this runs; edit() is called only
        // when it has not.
        if (itens->state() == DataSetState::Browse) itens->edit();
        itens->fieldByName(QStringLiteral("PECAS")).setAsFloat(1);
        itens->post();
        ui::showWarning(
            this,
            QStringLiteral("Atenção! Não é permitido informar mais do que uma Peça para Etiquetas Simples."));
        return;
    }
    // The label count divides by the pieces: a box holds at least one piece, and whole ones. The
    // row keeps what it had.
    if (pecas < 1 || pecas != std::trunc(pecas)) {
        ui::showWarning(this, QStringLiteral("Atenção! Informe um número inteiro de Peças maior que zero."));
        return;
    }
    if (itens->state() == DataSetState::Browse) itens->edit();
    itens->fieldByName(QStringLiteral("PECAS")).setAsFloat(pecas);
    // With 100 counted and 12 pieces to a box, 100 / 12 = 8.33 gives 9 labels.
    itens->fieldByName(QStringLiteral("QTDE_IMPRESSAO"))
        .setAsFloat(ArredondaQuantidade(itens->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat() /
                                        pecas));
    itens->post();
}

// Tints the cells of the columns that have a header colour, which are the two the clerk fills in
// with numbers. For the rest it returns nothing, leaving the grid's own row colours.
std::optional<QColor>
TF_ConferenciaFisicaRedespachoImprimeEtiqueta::view_RecepcaoFisicaMaterialCustomDrawCell(int linha,
                                                                                         int coluna) const {
    ui::DBGrid* grade = ui->grd_RecepcaoFisicaMaterial;
    if (coluna < 0 || coluna >= grade->columnCount()) return std::nullopt;
    const QColor cabecalho = grade->column(coluna).headerColor();
    if (!cabecalho.isValid()) return std::nullopt;
    // Odd rows have their own shade: the tint is darker there.
    return ClarearCor(cabecalho, linha % 2 == 1 ? 85 : 90);
}

// Reads the ticks through the grid's model, so that counting does not move the item query's
// current row.
int TF_ConferenciaFisicaRedespachoImprimeEtiqueta::ContarSelecionados() const {
    ui::DBGrid* grade = ui->grd_RecepcaoFisicaMaterial;
    int selecionados = 0;
    for (int r = 0; r < grade->model()->rowCount(); ++r)
        if (grade->model()->index(r, colunaImprimir_).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            ++selecionados;
    return selecionados;
}

// Adds up the labels of the ticked rows and stops at the first count that cannot be printed. It
// moves the item query's current row, so the caller disables the controls before and returns to
// the first row after success.
qint64 TF_ConferenciaFisicaRedespachoImprimeEtiqueta::ConferirQuantidades() {
    Query* itens = Q_ItemConferenciaFisica;
    qint64 total = 0;
    for (itens->first(); !itens->eof(); itens->next()) {
        if (itens->fieldByName(QStringLiteral("IMPRIMIR")).asFloat() != 1) continue;
        const Field& campo = itens->fieldByName(QStringLiteral("QTDE_IMPRESSAO"));
        const double quantidade = campo.isNull() ? 0 : campo.asFloat();
        // Written as a negated "all is well" so that a value that is not a number also fails,
        // since each comparison with it is false. An empty field counts as 0: both 0 and 2.5 are
        // refused.
        if (!(quantidade >= 1 && quantidade <= double(kMaximoEtiquetas) && quantidade == std::trunc(quantidade))) {
            // The row stays current, with what was typed, for the clerk to correct.
            const QString material =
                itens->fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString() + QStringLiteral(" - ") +
                itens->fieldByName(QStringLiteral("MATERIAL")).asString();
            const QString informado = campo.isNull() ? QStringLiteral("vazio")
                                                     : formatGeneral(quantidade, FormatSettings::decimalSeparator());
            itens->enableControls();
            ui->grd_RecepcaoFisicaMaterial->setFocus();
            ui::showWarning(this, QStringLiteral("Atenção! A quantidade de etiquetas do material ") + material +
                                      QStringLiteral(" não é válida (") + informado +
                                      QStringLiteral("): informe um número inteiro de etiquetas de 1 a ") +
                                      FormatSettings::numberLocale().toString(kMaximoEtiquetas) +
                                      QStringLiteral("."));
            throw SilentAbort();
        }
        // The limit holds for a single row, so the sum of many rows gets a 64-bit number.
        total += qint64(quantidade);
    }
    return total;
}

// Checks everything first and queues afterwards: port, ticks, counts, then the clerk's
// confirmation. Each refusal or "no" leaves by SilentAbort, before novaAcao and the first request.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::B_ImprimirClick() {
    ui::DBGrid* grade = ui->grd_RecepcaoFisicaMaterial;
    // The value still in the cell editor must reach the row before ticks and counts are read, or
    // the click would use the earlier value.
    grade->commitEditor();
    Q_ItemConferenciaFisica->checkBrowseMode();
    if (ui->cbPorta->currentText().isEmpty()) {
        ui::showWarning(this, QStringLiteral("A porta de impressão não foi selecionada!"));
        throw SilentAbort();
    }
    if (ContarSelecionados() == 0) {
        ui::showWarning(this, QStringLiteral("Nenhum Material foi selecionado para impressão!"));
        throw SilentAbort();
    }
    Query* itens = Q_ItemConferenciaFisica;
    // Every ticked item's count is read before anything is sent: a count that is no whole number of
    // labels stops the click with nothing sent.
    itens->disableControls();
    qint64 total = 0;
    try {
        total = ConferirQuantidades();
    } catch (...) {
        // No return to the first row here, unlike the sending loop below, so that the row with the
        // refused count stays selected.
        itens->enableControls();
        throw;
    }
    itens->first();
    itens->enableControls();
    if (!ui::askYesNo(this, QStringLiteral("Deseja enviar os dados para impressora?"))) throw SilentAbort();
    // A long run is confirmed a second time with its total, because a mistyped count is easy to
    // miss in the first question.
    if (total > kConfirmarEtiquetas &&
        !ui::askYesNo(this, QStringLiteral("Atenção! Serão impressas ") +
                                FormatSettings::numberLocale().toString(total) +
                                QStringLiteral(" etiquetas. Confirma a impressão de todas elas?")))
        throw SilentAbort();
    // The labels of this click are one action: a printer that cannot print stops the rest of them.
    fila_->novaAcao();
    itens->disableControls();
    try {
        // GerarEtiquetasItem works on the current row, so the walk itself chooses the item. A
        // layout can be refused at a later item only: with counts 1 and 5, the first needs no
        // quantity markers in the barcode and the second does.
        for (itens->first(); !itens->eof(); itens->next())
            if (itens->fieldByName(QStringLiteral("IMPRIMIR")).asFloat() == 1) GerarEtiquetasItem();
    } catch (...) {
        // The controls must be enabled again on this path too, or the grid would stay frozen after
        // a refused layout.
        itens->first();
        itens->enableControls();
        throw;
    }
    itens->first();
    itens->enableControls();
    ui::showInformation(this, QStringLiteral("Impressão enviada!"));
}

// Builds the request once per item and lets the queue repeat it as many times as the row asks for.
// The text passed along is what the queue shows for each label.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::GerarEtiquetasItem() {
    int etiquetas = 0;
    const TEtiqueta etiqueta = MontarEtiquetaItem(&etiquetas);
    const QString material =
        Q_ItemConferenciaFisica->fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString() +
        QStringLiteral(" - ") + Q_ItemConferenciaFisica->fieldByName(QStringLiteral("MATERIAL")).asString();
    // One run per label, each with its own copy of the request.
    fila_->enfileirar(etiqueta, etiquetas, material);
}

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::B_ReimprimirNaoImpressasClick() {
    // Counted at the click, so the question shows the current number; with nothing left to print
    // it ends without asking.
    const int naoImpressas = fila_->naoImpressas();
    if (naoImpressas == 0) return;
    if (!ui::askYesNo(this, QStringLiteral("Enviar novamente para a impressora as ") +
                                FormatSettings::numberLocale().toString(naoImpressas) +
                                QStringLiteral(" etiquetas não impressas?")))
        throw SilentAbort();
    fila_->reimprimirNaoImpressas();
}

// Adds one tree row per new queue entry: description, position such as "2 de 5", box number and
// state. The box number starts empty and is filled in by linhaAtualizada.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::linhasAdicionadas(int primeira, int quantidade) {
    QList<QTreeWidgetItem*> novas;
    novas.reserve(quantidade);
    const QString aguardando = TAcompanhamentoEtiquetas::textoEstado(TSituacaoEtiqueta::Estado::Aguardando);
    for (int i = primeira; i < primeira + quantidade; ++i) {
        const TFilaEtiquetas::Entrada& e = fila_->entradas().at(i);
        novas << new QTreeWidgetItem(
            {e.descricao, QStringLiteral("%1 de %2").arg(e.etiqueta).arg(e.total), QString(), aguardando});
    }
    // The first rows of a click come into view; the rest of a long click follows below them.
    const bool inicioDoClique = linhasFila_.size() == primeira &&
                                (primeira == 0 || fila_->entradas().at(primeira).acao !=
                                                      fila_->entradas().at(primeira - 1).acao);
    // Appended in the order of the queue's entries, because linhaAtualizada and B_SegundaViaClick
    // use the same index for both lists. It has to come after the test above, which compares the
    // size before the addition.
    linhasFila_ += novas;
    ui->tvFilaImpressao->addTopLevelItems(novas);
    if (!novas.isEmpty() && inicioDoClique) ui->tvFilaImpressao->scrollToItem(novas.constFirst());
}

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::linhaAtualizada(int indice) {
    // An index without a row yet gives a null pointer, and the update is ignored.
    QTreeWidgetItem* linha = linhasFila_.value(indice);
    if (!linha) return;
    const TFilaEtiquetas::Entrada& e = fila_->entradas().at(indice);
    linha->setText(2, e.numeroCaixa);
    QString texto = TAcompanhamentoEtiquetas::textoEstado(e.estado);
    if (!e.motivo.isEmpty()) texto += QStringLiteral(": ") + e.motivo;
    linha->setText(3, texto);
    linha->setToolTip(3, texto);
    // Keeps the state as a number beside its text, so that it can be read from the row without
    // interpreting the words.
    linha->setData(3, Qt::UserRole, static_cast<int>(e.estado));
    const bool falhou =
        e.estado == TSituacaoEtiqueta::Estado::Cancelada || e.estado == TSituacaoEtiqueta::Estado::NaoImpressa;
    // An empty brush gives the default colour back, so a label that failed and then printed does
    // not stay red.
    linha->setForeground(3, falhou ? QBrush(Qt::red) : QBrush());
    reimprimir_->setEnabled(fila_->naoImpressas() > 0);
}

// Previews the label of the current row, ticked or not. It needs no printer port and queues
// nothing; the label count returned by MontarEtiquetaItem is not used.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::B_VisualizarClick() {
    ui->grd_RecepcaoFisicaMaterial->commitEditor();
    Q_ItemConferenciaFisica->checkBrowseMode();
    if (!Q_ItemConferenciaFisica->active() || Q_ItemConferenciaFisica->isEmpty()) {
        ui::showWarning(this, QStringLiteral("Nenhum Material para visualizar a etiqueta!"));
        throw SilentAbort();
    }
    int etiquetas = 0;
    const TEtiqueta etiqueta = MontarEtiquetaItem(&etiquetas);
    TPreviaEtiqueta previa;
    try {
        previa = VisualizarEtiqueta(etiqueta);
    } catch (const Error& e) {
        ui::showWarning(this, e.message());
        throw SilentAbort();
    }
    // The layout's number and name come from Q_Layout, which MontarEtiquetaItem has left open on
    // the layout used.
    const QString titulo =
        QStringLiteral("Material ") +
        Q_ItemConferenciaFisica->fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString() +
        QStringLiteral(" - ") + Q_ItemConferenciaFisica->fieldByName(QStringLiteral("MATERIAL")).asString() +
        QStringLiteral(", layout ") + Q_Layout->fieldByName(QStringLiteral("id_Layout_exp")).asString() +
        QStringLiteral(" - ") + Q_Layout->fieldByName(QStringLiteral("descricao")).asString();
    TF_VisualizarEtiqueta dialogo(this, titulo, previa);
    dialogo.exec();
}

// Builds the request for the current item row, or warns and throws SilentAbort when the company's
// layout cannot be used. The layout is read again on each call, so a corrected one takes effect
// without reopening the form.
TEtiqueta TF_ConferenciaFisicaRedespachoImprimeEtiqueta::MontarEtiquetaItem(int* etiquetas) {
    Q_Layout->close();
    Q_Layout->paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(tela_->form()->cmbEmpresa->keyValue().toDouble());
    Q_Layout->open();
    const QString id =
        Q_Layout->isEmpty() ? QString() : Q_Layout->fieldByName(QStringLiteral("id_Layout_exp")).asString();
    const QString descricao =
        Q_Layout->isEmpty() ? QString() : Q_Layout->fieldByName(QStringLiteral("descricao")).asString();
    const QString layout = id + QStringLiteral(" - ") + descricao;
    // Does not return: it throws after the warning, so the lines after each test can rely on the
    // condition having been met.
    auto recusa = [this](const QString& texto) {
        ui::showWarning(this, texto);
        throw SilentAbort();
    };
    if (Q_Layout->isEmpty())
        recusa(QStringLiteral("Atenção! Verifique o Layout ") + layout + kOndeInformado +
               QStringLiteral(", ele não foi encontrado."));
    if (Q_Layout->fieldByName(QStringLiteral("ativo")).asFloat() == 0)
        recusa(QStringLiteral("Layout (") + layout + QStringLiteral(") encontra-se inativo!!"));
    const QString sql = Q_Layout->fieldByName(QStringLiteral("sql")).asString();
    // A plain text search: the parameter must be in capitals and followed by a space, so
    // ":QUANTIDADE)" alone does not satisfy it.
    if (!sql.contains(QStringLiteral(":QUANTIDADE ")))
        recusa(QStringLiteral("Atenção! Verifique o Layout ") + layout + kOndeInformado +
               QStringLiteral(", ele não possui o parâmetro \"QUANTIDADE\"."));

    const double quantidade =
        Q_ItemConferenciaFisica->fieldByName(QStringLiteral("QTDE_IMPRESSAO")).asFloat();
    QString codigoBarras;
    {
        // A trial run of the layout's statement.
        Query teste(kDataBase);
        // The refusal is given outside the try, so that one message covers a failure in the text,
        // in the parameters or in the opening itself.
        bool aberta = false;
        try {
            teste.setSqlText(sql);
            teste.paramByName(QStringLiteral("QUANTIDADE")).setAsFloat(1);
            // Layouts may leave this parameter out, in which case find gives null. When present it
            // is sent as a typed null, since the trial concerns no particular material.
            if (Param* produto = teste.params().find(QStringLiteral("codigo_produto"))) {
                produto->setDataType(FieldType::Float);
                produto->clear();
            }
            // A layout may print the box number in its barcode (so that a box can be told from
            // another when it is read): the trial has no box number yet.
            if (Param* caixa = teste.params().find(QStringLiteral("NUMERO_CAIXA"))) {
                caixa->setDataType(FieldType::String);
                caixa->clear();
            }
            teste.open();
            aberta = true;
        } catch (const Error&) {
        }
        if (!aberta)
            recusa(QStringLiteral("O Layout (") + layout + QStringLiteral(") encontra-se inválido!"));
        const Field* campo = teste.findField(QStringLiteral("codigo_barras"));
        if (!campo)
            recusa(QStringLiteral("Atenção! Verifique o Layout ") + layout + kOndeInformado +
                   QStringLiteral(", ele não possui o campo \"codigo_barras\"."));
        // A trial without rows leaves the barcode empty. That passes for a single label, but with
        // more than one the test below refuses it, as neither marker is found.
        codigoBarras = teste.isEmpty() ? QString() : campo->asString();
    }
    if (quantidade > 1 &&
        !(codigoBarras.contains(QStringLiteral("(2)")) && codigoBarras.contains(QStringLiteral("(Q)"))))
        recusa(QStringLiteral("Atenção! Verifique o Layout ") + layout + kOndeInformado +
               QStringLiteral(", ele no campo codigo_barras não possui os campos \"(2)\" e \"(Q)\"."));

    TEtiqueta etiqueta;
    etiqueta.imprimeTesteira = true;
    etiqueta.geraLoteEntrada = false;
    etiqueta.validaTesteira = false;
    etiqueta.atualizaPrateleira = false;
    etiqueta.usaSpoolImpressora = false;
    etiqueta.sqlFixaImpressao = QString();
    etiqueta.portaImpressora = ui->cbPorta->currentText().trimmed();
    etiqueta.idLayoutImpressao = Q_Layout->fieldByName(QStringLiteral("id_Layout_exp")).asFloat();
    etiqueta.idIdioma = Value::fromDouble(Q_Layout->fieldByName(QStringLiteral("id_idioma")).asFloat());
    etiqueta.codigoEmpresa = tela_->form()->cmbEmpresa->keyValue();
    // Remains 1 even for many labels: the number goes back through the etiquetas parameter and the
    // queue makes the copies, so five labels are five requests of one.
    etiqueta.qtdEtiquetas = 1;
    // The pieces held by one box, not the number of labels; PedidoDaCaixa replaces it with the
    // quantity read from an old label.
    etiqueta.qtdPC =
        static_cast<qint32>(Q_ItemConferenciaFisica->fieldByName(QStringLiteral("PECAS")).asFloat());
    etiqueta.codigoProduto =
        Q_ItemConferenciaFisica->fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString();
    *etiquetas = static_cast<int>(std::trunc(quantidade));
    return etiqueta;
}

// Queues one more copy of a printed box's label. The box comes from the selected queue row or from
// what is typed or scanned in the dialog, and PedidoDaCaixa finds the request to repeat.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::B_SegundaViaClick() {
    if (ui->cbPorta->currentText().trimmed().isEmpty()) {
        ui::showWarning(this, QStringLiteral("A porta de impressão não foi selecionada!"));
        throw SilentAbort();
    }
    // The row chosen in the queue, when its label was printed.
    QString escolhida;
    // Gives -1 without a selected row. Otherwise the tree position is also the entry's position in
    // the queue.
    const int linha = int(linhasFila_.indexOf(ui->tvFilaImpressao->currentItem()));
    if (linha >= 0 && linha < fila_->entradas().size() &&
        fila_->entradas().at(linha).estado == TSituacaoEtiqueta::Estado::Impressa)
        escolhida = fila_->entradas().at(linha).numeroCaixa;
    TF_SegundaVia dialogo(this, escolhida);
    TEtiqueta pedido;
    QString caixa, descricao;
    // The dialog's check fills the three variables by reference. The lines after exec use them, so
    // they need the dialog to accept only after this function has returned true.
    dialogo.confere = [&] { return PedidoDaCaixa(dialogo.caixa(), &pedido, &caixa, &descricao); };
    if (dialogo.exec() != QDialog::Accepted) return;
    TEtiqueta segundaVia = PedidoSegundaVia(pedido, caixa, dialogo.motivo());
    // Set again because the request may come from an earlier print, with the port chosen at that
    // time.
    segundaVia.portaImpressora = ui->cbPorta->currentText().trimmed();
    // An action of its own: a printer unable to print stops this label only.
    fila_->novaAcao();
    fila_->enfileirar(segundaVia, 1, descricao + QStringLiteral(" (segunda via)"));
}

// Finds the request for a box in two ways: among the labels printed by this form, or from the
// contents of a scanned label. False means the clerk has been warned; a refused layout leaves by
// SilentAbort instead.
bool TF_ConferenciaFisicaRedespachoImprimeEtiqueta::PedidoDaCaixa(const QString& lido, TEtiqueta* pedido,
                                                                  QString* caixa, QString* descricao) {
    // Text that is not read as a box label is taken as a typed box number, and that can only be
    // found in this form's queue.
    const TCodigoLido codigo = InterpretaCodigoLido(lido);
    const bool etiqueta = codigo.tipo == TCodigoLido::Tipo::Caixa;
    *caixa = etiqueta ? codigo.numeroCaixa : lido.trimmed();
    if (etiqueta && caixa->isEmpty()) {
        ui::showWarning(
            this, QStringLiteral("A etiqueta lida não traz o número da caixa: digite o número da caixa."));
        return false;
    }
    // A box this form printed goes again with the request it was printed with.
    for (const TFilaEtiquetas::Entrada& e : fila_->entradas()) {
        if (e.numeroCaixa != *caixa || e.estado != TSituacaoEtiqueta::Estado::Impressa) continue;
        *pedido = *e.pedido;
        *descricao = e.descricao;
        // The suffix has 14 characters, counting its leading space. The caller adds it again, so
        // without the cut a copy of a copy would show it twice.
        if (descricao->endsWith(QStringLiteral(" (segunda via)"))) descricao->chop(14);
        return true;
    }
    // A typed number alone says neither the material nor the quantity, so without a printed entry
    // there is nothing to build the label from.
    if (!etiqueta) {
        ui::showWarning(
            this, QStringLiteral("A caixa %1 não foi impressa nesta tela: leia a etiqueta da caixa para "
                                 "imprimir a segunda via.")
                      .arg(TrechoLegivel(*caixa)));
        return false;
    }
    // A box printed before: the label of its material, with the quantity its label says.
    Query* itens = Q_ItemConferenciaFisica;
    const int campo = itens->fieldByName(QStringLiteral("CODIGO_MATERIAL")).index();
    int linha = -1;
    // Searches through the cells without moving the current row, so a material that is not found
    // leaves the clerk's selection alone. The code is stored as a number and compared as
    // whole-number text: 123.0 matches "123".
    for (int r = 0; r < itens->recordCount() && linha < 0; ++r)
        if (QString::number(std::llround(itens->cell(r, campo).toDouble())) == codigo.material) linha = r;
    if (linha < 0) {
        ui::showWarning(this, QStringLiteral("O material %1 da caixa %2 não está nesta conferência.")
                                  .arg(TrechoLegivel(codigo.material), TrechoLegivel(*caixa)));
        return false;
    }
    // The quantity is held as an integer multiplied by kEscala; a remainder means a fraction of a
    // piece, which the whole-number qtdPC cannot carry.
    if (codigo.quantidade % TCodigoLido::kEscala != 0) {
        ui::showWarning(this, QStringLiteral("A quantidade %1 da caixa %2 não é um número inteiro de peças.")
                                  .arg(TextoQuantidade(codigo.quantidade), TrechoLegivel(*caixa)));
        return false;
    }
    // Settles a pending edit before the row changes. The row must then be made current, because
    // MontarEtiquetaItem reads its data from there.
    itens->checkBrowseMode();
    itens->setCurrentRow(linha);
    int etiquetas = 0;
    *pedido = MontarEtiquetaItem(&etiquetas);
    // The old label's quantity takes precedence over the pieces now in the row, so that the copy
    // states what the box was labelled with.
    pedido->qtdPC = qint32(codigo.quantidade / TCodigoLido::kEscala);
    *descricao = itens->fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString() + QStringLiteral(" - ") +
                 itens->fieldByName(QStringLiteral("MATERIAL")).asString();
    return true;
}
