/*
 * Compares the counted quantities of a dataset with what an order still expects and, when they
 * differ, asks in a modal dialog whether to go on. RevisaConferencia() gathers the order's
 * quantities and the tolerance, and its result tells the caller whether to continue. The dialog's
 * constructor fills the table and collects the items beyond tolerance; if there are any,
 * B_ConfirmarClick() accepts only after RegistraConfirmacao() has signed in the typed user on a
 * second connection, checked the permission and committed a record for each of them. Quantities
 * are compared as whole ten-thousandths, so rounding in doubles cannot pass for a difference.
 */
#include "supply_check/revisao_conferencia.h"

#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

#include "host_interface/datamodule_library.h"
#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/ui/guard.h"
#include "platform/ui/message_box.h"
#include "supply_check/codigo_lido.h"
#include "ui_TF_RevisaoConferencia.h"

using namespace platform;

namespace {

const QColor kFalta(0xC0, 0x00, 0x00);
const QColor kExcesso(0x00, 0x00, 0xC0);

// An empty value counts as 0, so an item nobody counted shows as wholly missing.
qint64 decimosMilesimos(const Value& valor) {
    return valor.isNullOrEmpty() ? 0 : std::llround(valor.toDouble() * double(TCodigoLido::kEscala));
}

// Only a surplus gets its sign here; zero stays bare.
QString comSinal(qint64 valor) {
    return (valor > 0 ? QStringLiteral("+") : QString()) + TextoQuantidade(valor);
}

// The refusal of a confirmation: the clerk is told, the review stays open.
struct ConfirmacaoRecusada {
    QString texto;
};

}  // namespace

// Multiplied out in integers so that the limit is exact. With 100 to receive (1000000) and 5%
// (500), a count of 105 gives 1050000 * 10000 = 1000000 * 10500 and is still within; one
// ten-thousandth more is over. The products can pass 64 bits, hence __int128. When nothing is left
// to receive, any positive count is over, whatever the tolerance.
bool TItemRevisado::acimaDaTolerancia(qint64 toleranciaCentesimos) const {
    // counted > to receive * (1 + tolerance / 100), the tolerance in hundredths of a percent
    return __int128(conferida) * 10000 > __int128(aReceber()) * (10000 + toleranciaCentesimos);
}

TF_RevisaoConferencia::TF_RevisaoConferencia(QWidget* parent, const TPedidoConferido& pedido,
                                             QList<TItemRevisado> itens, qint64 toleranciaCentesimos)
    : QDialog(parent),
      ui(std::make_unique<Ui::TF_RevisaoConferencia>()),
      pedido_(pedido),
      itens_(std::move(itens)),
      tolerancia_(toleranciaCentesimos) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QTableWidget* tabela = ui->tbItens;
    tabela->setRowCount(int(itens_.size()));
    for (int linha = 0; linha < itens_.size(); ++linha) {
        const TItemRevisado& item = itens_.at(linha);
        const QStringList textos{item.material,
                                 item.nome,
                                 item.unidade,
                                 TextoQuantidade(item.pedida),
                                 TextoQuantidade(item.recebida),
                                 TextoQuantidade(item.conferida),
                                 comSinal(item.diferenca())};
        for (int coluna = 0; coluna < textos.size(); ++coluna) {
            auto* celula = new QTableWidgetItem(textos.at(coluna));
            // The columns from the fourth on hold quantities and are aligned to the right.
            if (coluna >= 3) celula->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (item.diferenca() < 0) celula->setForeground(kFalta);
            if (item.diferenca() > 0) celula->setForeground(kExcesso);
            // The table takes ownership of the cell.
            tabela->setItem(linha, coluna, celula);
        }
        // Collected once, with the tolerance the dialog was opened with; the same list later
        // decides whether a sign-in is needed and what is recorded.
        if (item.acimaDaTolerancia(tolerancia_)) excessos_ << item;
    }
    // The name column takes the spare width, while the others are fitted to their contents.
    tabela->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tabela->resizeColumnsToContents();
    tabela->verticalHeader()->hide();

    // Differences within the tolerance, and shortages of whatever size, need no second sign-in, so
    // the panel is hidden for them.
    ui->pnlAutorizacao->setVisible(!excessos_.isEmpty());
    if (!excessos_.isEmpty()) {
        QStringList nomes;
        for (const TItemRevisado& item : std::as_const(excessos_))
            nomes << item.material + QStringLiteral(" - ") + item.nome;
        ui->lblExcesso->setText(
            QStringLiteral(
                "Recebimento acima da tolerância de %1% em %2: o fechamento precisa ser confirmado por um "
                "usuário com permissão, com a sua senha.")
                .arg(FormatSettings::formatFloat(double(tolerancia_) / 100.0),
                     nomes.join(QStringLiteral(", "))));
        // Only a starting value: the click reads the field again, so another user can be typed
        // over it.
        ui->edtUsuario->setText(UsuarioBanco());
    }
    // Closing the window rejects the dialog as well, so it has the same effect as asking to
    // recount.
    connect(ui->B_Recontar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->B_Confirmar, &QPushButton::clicked, this,
            ui::guardedSlot(this, [this] { B_ConfirmarClick(); }));
}

TF_RevisaoConferencia::~TF_RevisaoConferencia() = default;

// accept() is reached only without excesses or after their confirmation is committed. A refusal
// returns with the dialog open; other exceptions also leave before accept(), so an unrecorded
// excess cannot close the review.
void TF_RevisaoConferencia::B_ConfirmarClick() {
    if (!excessos_.isEmpty()) {
        const QString usuario = ui->edtUsuario->text().trimmed();
        try {
            if (usuario.isEmpty())
                throw ConfirmacaoRecusada{
                    QStringLiteral("Informe o usuário que confirma o recebimento acima da tolerância.")};
            RegistraConfirmacao(usuario, ui->edtSenha->text());
        } catch (const ConfirmacaoRecusada& r) {
            ui->edtSenha->clear();
            ui::showWarning(this, r.texto);
            // The focus goes to the user field when it was empty, else to the password, which was
            // just cleared and must be typed again.
            QLineEdit* campo = usuario.isEmpty() ? ui->edtUsuario : ui->edtSenha;
            campo->setFocus();
            campo->selectAll();
            return;
        }
        ui->edtSenha->clear();
    }
    accept();
}

// Returns normally only when every item over the tolerance is recorded; otherwise it throws. The
// order matters: the role is set before the permission is queried and the records are written,
// since all of these run in the one session opened here.
void TF_RevisaoConferencia::RegistraConfirmacao(const QString& usuario, const QString& senha) {
    // The user proves who it is to the database itself: a connection of its own, signed in with
    // the user and password typed here (held in memory only), set up with the library's role.
    ConnectionParams parametros = DataModule_Library->ParametrosConexaoAtuais();
    // parametros is a copy, so the connection the program works on keeps its own user; the
    // remaining settings are shared.
    parametros.userName = usuario;
    parametros.password = senha;
    // The queries below find this second connection by its alias; one built with kDataBase would
    // run as the user already signed in.
    const QString alias = QStringLiteral("kavro_confirmacao_excesso");
    Database banco;
    banco.setDatabaseName(alias);
    banco.setConnectionParams(parametros);
    try {
        banco.open();
    } catch (const Error&) {
        throw ConfirmacaoRecusada{
            QStringLiteral("Não foi possível entrar como %1: usuário ou senha não conferem.").arg(usuario)};
    }
    const auto semPermissao = [&] {
        return ConfirmacaoRecusada{
            QStringLiteral("O usuário %1 não tem permissão para confirmar recebimento acima da tolerância.")
                .arg(usuario)};
    };
    try {
        Query papel(alias);
        papel.setSql(banco.dialect().setRoleSql(QStringLiteral("KAVRO_USER"),
                                                LibrarySettings::value(QStringLiteral("role_password"))));
        // A user who cannot take on the role is refused in the same words as one without the
        // permission.
        papel.execSQL();
    } catch (const Error&) {
        throw semPermissao();
    }
    {
        // The inner block ends this query before the transaction starts.
        Query permissao(alias);
        permissao.loadSql(QStringLiteral("supply_check/permissao_excesso_recebimento"));
        permissao.open();
        // No row and a value below 1 both mean that the permission is not granted.
        if (permissao.isEmpty() || permissao.fieldByName(QStringLiteral("PERMITIDO")).asFloat() < 1)
            throw semPermissao();
    }
    // Every item over the tolerance, or none.
    TransactionGuard transacao(banco);
    for (const TItemRevisado& item : std::as_const(excessos_)) {
        Query q(alias);
        q.loadSql(QStringLiteral("supply_check/registra_excesso_recebimento"));
        q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(pedido_.ano);
        q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(pedido_.numero);
        Param& conferencia = q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC"));
        // The type is set explicitly because the value is null for a redispatch and a null carries
        // no type of its own.
        conferencia.setDataType(FieldType::Float);
        conferencia.setValue(pedido_.idConferencia ? Value::fromDouble(*pedido_.idConferencia)
                                                   : Value::null());
        q.paramByName(QStringLiteral("CODIGO_MATERIAL")).setAsFloat(item.material.toDouble());
        // Brings the whole number back to the column's decimal: 125000 is sent as 12.5.
        const auto quantidade = [&q](const char* nome, qint64 valor) {
            q.paramByName(QLatin1String(nome)).setAsFloat(double(valor) / double(TCodigoLido::kEscala));
        };
        quantidade("QUANTIDADE_PEDIDA", item.pedida);
        quantidade("QUANTIDADE_RECEBIDA", item.recebida);
        quantidade("QUANTIDADE_CONFERIDA", item.conferida);
        q.paramByName(QStringLiteral("TOLERANCIA_EXCESSO")).setAsFloat(double(tolerancia_) / 100.0);
        q.execSQL();
    }
    // An exception from one of the statements skips this line, so a partial confirmation is never
    // committed.
    transacao.commit();
    banco.close();
}

// True means go on, whether the clerk confirmed or no review was needed; false comes only from a
// dialog that was not accepted. It reads the posted cells, so an edit still open would be compared
// with its old value.
bool RevisaConferencia(QWidget* form, const Query& itens, const TPedidoConferido& pedido) {
    if (!itens.active() || itens.isEmpty()) return true;
    QHash<qint64, QPair<qint64, qint64>> doPedido;  // material -> ordered, received
    {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("supply_check/revisao_pedido"));
        q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(pedido.ano);
        q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(pedido.numero);
        q.open();
        // insert() replaces an earlier entry for the same material, so the query has to return one
        // row for each, with its order lines already summed.
        for (q.first(); !q.eof(); q.next())
            doPedido.insert(std::llround(q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asFloat()),
                            {decimosMilesimos(q.fieldByName(QStringLiteral("QUANTIDADE_PEDIDA")).value()),
                             decimosMilesimos(q.fieldByName(QStringLiteral("QUANTIDADE_RECEBIDA")).value())});
    }
    const int material = itens.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index();
    const int nome = itens.fieldByName(QStringLiteral("MATERIAL")).index();
    const int unidade = itens.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).index();
    const int conferida = itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
    QList<TItemRevisado> revisados;
    bool difere = false;
    bool contado = false;
    for (int linha = 0; linha < itens.recordCount(); ++linha) {
        TItemRevisado item;
        const qint64 codigo = std::llround(itens.cell(linha, material).toDouble());
        item.material = QString::number(codigo);
        item.nome = itens.cell(linha, nome).toString();
        item.unidade = itens.cell(linha, unidade).toString();
        // A material missing from the order yields 0 and 0, so whatever was counted of it is
        // surplus.
        item.pedida = doPedido.value(codigo).first;
        item.recebida = doPedido.value(codigo).second;
        item.conferida = decimosMilesimos(itens.cell(linha, conferida));
        difere = difere || item.diferenca() != 0;
        contado = contado || item.conferida != 0;
        revisados << item;
    }
    // With nothing counted, each outstanding item would differ; contado keeps that case from
    // opening a review full of shortages.
    if (!difere || !contado) return true;
    qint64 tolerancia = 0;
    {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("supply_check/tolerancia_recebimento"));
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(pedido.empresa);
        q.open();
        // Without a row the tolerance stays 0 and the smallest surplus needs confirmation. A
        // stored 5.25 percent becomes 525.
        if (!q.isEmpty())
            tolerancia = std::llround(q.fieldByName(QStringLiteral("TOLERANCIA_EXCESSO")).asFloat() * 100.0);
    }
    TF_RevisaoConferencia revisao(form, pedido, revisados, tolerancia);
    return revisao.exec() == QDialog::Accepted;
}
