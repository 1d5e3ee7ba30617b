#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <functional>

#include "engine_fixture.h"
#include "forms_framework/mensagem_padrao.h"
#include "host_interface/shared_routines.h"
#include "label_engine/rastreabilidade.h"

// The production steps of a label: its validation against the production order (with the
// traceability rules), its entry lot, its slaughter lots and its shelf, each in the run of labels,
// and the promise that no stock record stands for a box whose label did not print.

using namespace platform;
using namespace engine;
using supply::sqlText;

// A change to the request of a case.
using Ajuste = std::function<void(TEtiqueta&)>;
Q_DECLARE_METATYPE(Ajuste)

namespace {

// A run that is not started: its steps work on the calling thread's "data_base".
std::unique_ptr<TGeraEtiquetaTesteira> passos(const TEtiqueta& e) {
    auto run = std::make_unique<TGeraEtiquetaTesteira>(e, false, ConnectionParams{}, nullptr);
    run->validouEtq = true;
    return run;
}

// The operator at the scale: reads every standard message ("font|text") and closes it with OK.
class Operador : public QObject {
public:
    Operador() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* msg = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget());
            if (!msg || msg == ultima_) return;
            ultima_ = msg;
            const QLabel* texto = msg->findChild<QLabel*>(QStringLiteral("lblMsg"));
            // the message as composed: its line breaks are the carriage returns it was written with
            mensagens << QString::number(texto->font().pointSize()) + QLatin1Char('|') +
                             QString(texto->text()).replace(QLatin1Char('\n'), QLatin1Char('\r'));
            msg->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        timer_.start(10);
    }
    QStringList mensagens;

private:
    QTimer timer_;
    QPointer<TF_MensagemPadrao> ultima_;
};

TDateTime dia(const QDate& data, int hora = 0, int minuto = 0) {
    return toTDateTime(QDateTime(data, QTime(hora, minuto)));
}

// Expected messages: an entry ending in "*" matches any message that begins with the rest.
bool confere(const QStringList& vistas, const QStringList& esperadas) {
    if (vistas.size() != esperadas.size()) return false;
    for (int i = 0; i < vistas.size(); ++i) {
        const QString& e = esperadas[i];
        if (e.endsWith(QLatin1Char('*')) ? !vistas[i].startsWith(e.chopped(1)) : vistas[i] != e) return false;
    }
    return true;
}

TListaLoteAbate* lotesAbate(const QList<QPair<Value, Value>>& lotes) {
    auto* lista = new TListaLoteAbate;
    for (const auto& [lote, pecas] : lotes) lista->append({lote.toString(), new TLoteAbate{lote, pecas}});
    return lista;
}

const QString kReprovaFabrica = QStringLiteral(
    "20|É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => 5");
const QString kSemOrdem = QStringLiteral("24|Ordem de Produção não informada!\rÉ necessário Informar!");
const QString kNaoIniciada = QStringLiteral("25|Ordem de Produção não Iniciada pelo Controle de Produção!");

}  // namespace

class TstProductionSteps : public QObject {
    Q_OBJECT

    EngineFixture f;
    std::unique_ptr<PrinterListener> printer;

    // Rows of a statement on the fixture's connection, each as its columns joined by "|" (NULL: "-").
    QStringList linhas(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("cf_fixture")));
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        QStringList out;
        while (q.next()) {
            QStringList colunas;
            for (int c = 0; c < q.record().count(); ++c)
                colunas << (q.value(c).isNull() ? QStringLiteral("-") : q.value(c).toString());
            out << colunas.join(QLatin1Char('|'));
        }
        return out;
    }
    QString d(int dias) const { return f.today.addDays(dias).toString(QStringLiteral("dd/MM/yyyy")); }

    // The plant the steps read: a deboning line, a product with its order item, lot and language,
    // the materials parameters, five heads deboned under the order, a raw-material return balance
    // of 8 kg, a traced reception with 8 kg left, and two product shelves and a loose one.
    void planta() {
        f.exec(
            QStringLiteral(
                "INSERT INTO kavro_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa,"
                "  codigo_fabrica, tipo_processo) VALUES (5, 'Desossa 1', 1, '7', 'D');"
                "INSERT INTO kavro_mat.almoxarifado VALUES (1, 'Câmara fria 1', 1);"
                "UPDATE kavro_mat.material SET codigo_almoxarifado = 1;"
                "INSERT INTO kavro_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) VALUES (1, "
                "0);"
                "INSERT INTO kavro_pcp.familia VALUES (1, 'Bovinos');"
                "INSERT INTO kavro_pcp.grupo VALUES (10, 'Cortes do traseiro', 1);"
                "INSERT INTO kavro_pcp.familia_materia_prima VALUES (1, 502);"
                "INSERT INTO kavro_ven.produto (sequencial_produto, codigo_produto, descricao,"
                "  codigo_unidade_medida, codigo_material, codigo_almoxarifado, id_grupo, tipo_peca) VALUES"
                "  (100, '501', 'Picanha resfriada', 'KG', 501, 1, 10, 'PC'),"
                "  (101, '502', 'Traseiro serrote', 'kg', 502, 1, 10, 'TRS'),"
                "  (103, '504', 'Maminha resfriada', 'KG', 501, 1, 10, 'PC');"
                "INSERT INTO kavro_ven.produto_pcp VALUES (100, 1, 'Picanha resfriada');"
                "INSERT INTO kavro_pcp.tabela_pcp VALUES (1, 1, 5, %1);"
                "INSERT INTO kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
                "sequencial_produto,"
                "  situacao, quantidade_produzir, tolerancia, quantidade_produzida,"
                "  fator_rastreabilidade_desossa) VALUES (11, 1, 100, 'A', 1000, 0, 0, 2),"
                "  (12, 1, 103, 'A', 1000, 0, 0, 4);"
                "INSERT INTO kavro_pcp.parametro_lote VALUES (1, 7, 'Lote 7', 1);"
                "INSERT INTO kavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_hora, evento)"
                "  VALUES (1, kavro.sysdate() - interval '2 hours', 'I');"
                "INSERT INTO kavro_pcp.ordem_producao VALUES (21, 1);"
                "INSERT INTO kavro_pcp.grupo_materia_prima VALUES (10, 101);"
                "INSERT INTO kavro_pec.pesagem_desossa SELECT 300 + n, 21, 101, 2 FROM generate_series(1, 5) "
                "n;"
                "INSERT INTO kavro_pcp.parametros VALUES (1, 1);"
                "INSERT INTO kavro_pcp.parametros_produto_retorno VALUES (1, 100, 'TRS');"
                "INSERT INTO kavro_pec.entrada_desossa_retorno VALUES (1, 21, 2);"
                "INSERT INTO kavro_ven.recepcao_produto VALUES (31, %2, 'GTA', '123');"
                "INSERT INTO kavro_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado,"
                "  id_recepcao_produto, sequencial_produto) VALUES (41, 31, 101);"
                "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso,"
                "  quantidade, id_rastreio_origem, id_item_recepcao_produto, id_tabela_pcp) VALUES"
                "  (1, 'R1', 101, 20, 1, 41, 1, NULL), (2, 'R2', 101, 12, 1, 41, NULL, 2);"
                "INSERT INTO kavro_pcp.prateleira VALUES (1, 1, 100, 'A'), (2, 2, 100, 'A'), (9, 9, NULL, "
                "'C');"
                "INSERT INTO kavro_pcp.item_prateleira SELECT 100 + n, 1, n, NULL FROM generate_series(1, "
                "10) n;"
                "INSERT INTO kavro_pcp.item_prateleira SELECT 200 + n, 2, n, NULL FROM generate_series(1, "
                "10) n;"
                "INSERT INTO kavro_pcp.item_prateleira SELECT 900 + n, 9, n, NULL FROM generate_series(1, 3) "
                "n;"
                "SELECT setval('kavro_pcp.sq_numero_caixa', 41);"
                "SELECT setval('kavro_pcp.sq_lote_entrada', 499);")
                .arg(f.day(), f.day(-10)));
    }

    // A label that passes every rule it asks for: product 501 of order 1, item 11, lot 7.
    TEtiqueta etiquetaValida() const {
        TEtiqueta e;
        e.validaTesteira = true;
        e.idTabelaPcp = Value::fromInt(1);
        e.idItemTabelaPcp = Value::fromInt(11);
        e.numeroLote = 7;
        e.codigoProduto = QStringLiteral("501");
        e.sequencialProduto = 100;
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.qtdPC = 10;
        e.qtdEtiquetas = 1;
        e.pesoLiquido = 12.345;
        e.idLinhaProducao = 5;
        e.codigoEmpresa = Value::fromInt(1);
        e.idIdioma = Value::fromInt(1);
        e.dataProducao = dia(f.today);
        e.dataValidade = dia(f.today.addDays(30));
        return e;
    }

    // A label with every step: validation, entry lot, two slaughter lots, product shelf, printed
    // through a template layout that prints the box number.
    TEtiqueta completa() {
        f.templateLayout(10, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO FROM kavro.dual"),
                         QStringLiteral("CX:<<NUMERO>>"));
        TEtiqueta e = etiquetaValida();
        e.imprimeTesteira = true;
        e.idLayoutImpressao = 10;
        e.portaImpressora = printer->deviceUri();
        e.geraLoteEntrada = true;
        e.atualizaLoteAbate = 1;
        e.listaLoteAbate =
            lotesAbate({{Value::fromInt(71), Value::fromInt(3)}, {Value::fromInt(72), Value::fromInt(2)}});
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        return e;
    }

    // The table-driven check of one group of validation rules.
    void validar() {
        QFETCH(QString, sql);
        QFETCH(Ajuste, ajuste);
        QFETCH(QStringList, mensagens);
        QFETCH(bool, aceita);
        if (!sql.isEmpty()) f.exec(sql);
        TEtiqueta e = etiquetaValida();
        ajuste(e);
        auto run = passos(e);
        Operador operador;
        run->ValidarEtiqueta();
        QVERIFY2(confere(operador.mensagens, mensagens),
                 qPrintable(operador.mensagens.join(QStringLiteral(" // "))));
        QCOMPARE(run->validouEtq, aceita);
    }
    static void colunasValidacao() {
        QTest::addColumn<QString>("sql");  // changes to the plant
        QTest::addColumn<Ajuste>("ajuste");
        QTest::addColumn<QStringList>("mensagens");  // "font|text"
        QTest::addColumn<bool>("aceita");
    }
    static void caso(const char* nome, const Ajuste& ajuste, const QStringList& mensagens,
                     const QString& sql = {}) {
        QTest::newRow(nome) << sql << ajuste << mensagens << mensagens.isEmpty();
    }
    // A label rejected without any message.
    static void casoSilencioso(const char* nome, const Ajuste& ajuste) {
        QTest::newRow(nome) << QString() << ajuste << QStringList() << false;
    }

    // The links of an entry lot: "slaughter lot:pieces".
    QString links(const QString& lote) {
        return f.column(
            QStringLiteral("SELECT id_lote_abate || ':' || quantidade_peca FROM"
                           " kavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = %1 ORDER BY 1")
                .arg(lote));
    }
    // The shelf positions taken by boxes of this test: "shelf:order".
    QString posicoes() {
        return f.column(QStringLiteral(
            "SELECT p.numero_prateleira || ':' || i.ordem FROM kavro_pcp.item_prateleira i"
            " JOIN kavro_pcp.prateleira p USING (id_prateleira) WHERE i.id_lote_entrada >= 500 ORDER BY 1"));
    }

private slots:
    void initTestCase() {
        qputenv("KAVRO_ERROR_SOUND", QByteArray("/nonexistent/Erro.wav"));
        FormatSettings::setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void cleanupTestCase() { FormatSettings::useSystemNumberLocale(); }
    void init() {
        f.start();
        printer = std::make_unique<PrinterListener>();
        planta();
    }
    void cleanup() {
        QVERIFY(runsEnded());
        printer.reset();
        f.stop();
    }

    // ----- Validation ------------------------------------------------------------------------

    // Pieces, weights and tare: the first rule that fails decides the message.
    void validationPiecesWeightsTare_data() {
        colunasValidacao();
        caso("valid", [](TEtiqueta&) {}, {});
        caso("no product", [](TEtiqueta& e) { e.codigoProduto = QStringLiteral("  "); },
             {QStringLiteral("35|Informe o Produto!")});
        caso("no pieces", [](TEtiqueta& e) { e.qtdPC = 0; },
             {QStringLiteral("35|Informe a Quantidade de Peças!")});
        caso("no pieces and a negative tare: the first rule decides",
             [](TEtiqueta& e) {
                 e.qtdPC = 0;
                 e.validaTara = true;
                 e.tara = -1;
             },
             {QStringLiteral("35|Informe a Quantidade de Peças!")});
        caso("tare 0",
             [](TEtiqueta& e) {
                 e.validaTara = true;
                 e.tara = 0;
             },
             {});
        caso("tare -0.001",
             [](TEtiqueta& e) {
                 e.validaTara = true;
                 e.tara = -0.001;
             },
             {QStringLiteral("30|Tara inválida, não pode ser negativa!")});
        caso("negative tare not checked", [](TEtiqueta& e) { e.tara = -1; }, {});
        caso("zero weight",
             [](TEtiqueta& e) {
                 e.validaPeso = true;
                 e.pesoLiquido = 0;
             },
             {QStringLiteral("30|Peso inválido!\rPeso 0(zerado)!")});
        caso("zero weight not checked", [](TEtiqueta& e) { e.pesoLiquido = 0; }, {});
        caso("minimum 10, 10 pieces",
             [](TEtiqueta& e) {
                 e.validaQtdMinima = true;
                 e.qtdPcMinima = 10;
             },
             {});
        caso("minimum 10, 9 pieces",
             [](TEtiqueta& e) {
                 e.validaQtdMinima = true;
                 e.qtdPcMinima = 10;
                 e.qtdPC = 9;
             },
             {QStringLiteral(
                 "20|Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 10 )")});
        caso("maximum 12, 13 pieces",
             [](TEtiqueta& e) {
                 e.validaQtdMaxima = true;
                 e.qtdPcMaxima = 12;
                 e.qtdPC = 13;
             },
             {QStringLiteral(
                 "20|Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 12 )")});
        caso("range 10 to 20, weight 20",
             [](TEtiqueta& e) {
                 e.validaPesoMinimoMaximo = true;
                 e.pesoMinimo = 10;
                 e.pesoMaximo = 20;
                 e.pesoLiquido = 20;
             },
             {});
        caso("range 10 to 20, weight 20.0001",
             [](TEtiqueta& e) {
                 e.validaPesoMinimoMaximo = true;
                 e.pesoMinimo = 10;
                 e.pesoMaximo = 20;
                 e.pesoLiquido = 20.0001;
             },
             {QStringLiteral("23|Peso inválido!\rDeve estar entre 10,000 Kg e 20,000 Kg")});
        caso("range 10.5 to 20, weight 10.4",
             [](TEtiqueta& e) {
                 e.validaPesoMinimoMaximo = true;
                 e.pesoMinimo = 10.5;
                 e.pesoMaximo = 20;
                 e.pesoLiquido = 10.4;
             },
             {QStringLiteral("23|Peso inválido!\rDeve estar entre 10,500 Kg e 20,000 Kg")});
    }
    void validationPiecesWeightsTare() { validar(); }

    // Production date horizon and validity date.
    void validationDates_data() {
        colunasValidacao();
        caso("validity today at 00:00", [this](TEtiqueta& e) { e.dataValidade = dia(f.today); },
             {QStringLiteral("20|Data de Validade(%1) inválida!!").arg(d(0))});
        caso("no validity date", [](TEtiqueta& e) { e.dataValidade = 0; },
             {QStringLiteral("20|Data de Validade(30/12/1899) inválida!!")});
        caso("validity tomorrow", [this](TEtiqueta& e) { e.dataValidade = dia(f.today.addDays(1)); }, {});
        caso("horizon of 0 days, production tomorrow",
             [this](TEtiqueta& e) {
                 e.validarDataValidade = true;
                 e.dataProducao = dia(f.today.addDays(1));
             },
             {QStringLiteral(
                  "20|Data de Produção(%1) inválida!!\rA maior data possível setada nos parâmetros de "
                  "Materiais (parâmetro \"Dias Futuro Estoque\") é %2.\rAltere o parâmetro ou modifique a "
                  "data de produção na Ordem de Produção.")
                  .arg(d(1), d(0))});
        caso("horizon of 0 days, production today at 23:59",
             [this](TEtiqueta& e) {
                 e.validarDataValidade = true;
                 e.dataProducao = dia(f.today, 23, 59);
             },
             {});
        caso(
            "horizon of 5 days, production in 5 days",
            [this](TEtiqueta& e) {
                e.validarDataValidade = true;
                e.dataProducao = dia(f.today.addDays(5));
            },
            {}, QStringLiteral("UPDATE kavro_mat.parametro_materiais SET dias_futuros_estoque = 5"));
        caso(
            "horizon of 5 days, production in 6 days",
            [this](TEtiqueta& e) {
                e.validarDataValidade = true;
                e.dataProducao = dia(f.today.addDays(6), 8);
            },
            {QStringLiteral(
                 "20|Data de Produção(%1) inválida!!\rA maior data possível setada nos parâmetros de "
                 "Materiais (parâmetro \"Dias Futuro Estoque\") é %2.\rAltere o parâmetro ou modifique a "
                 "data de produção na Ordem de Produção.")
                 .arg(d(6), d(5))},
            QStringLiteral("UPDATE kavro_mat.parametro_materiais SET dias_futuros_estoque = 5"));
        caso("horizon not asked", [this](TEtiqueta& e) { e.dataProducao = dia(f.today.addDays(9)); }, {});
        caso("production date in range, validity past: the validity decides",
             [this](TEtiqueta& e) {
                 e.validarDataValidade = true;
                 e.dataValidade = dia(f.today.addDays(-1));
             },
             {QStringLiteral("20|Data de Validade(%1) inválida!!").arg(d(-1))});
    }
    void validationDates() { validar(); }

    // The order, the lot and the product's language must exist.
    void validationOrderLotLanguage_data() {
        colunasValidacao();
        caso("no production order", [](TEtiqueta& e) { e.idTabelaPcp = Value(); }, {kSemOrdem});
        caso("unknown production order", [](TEtiqueta& e) { e.idTabelaPcp = Value::fromInt(999); },
             {kSemOrdem});
        caso("order that is no number",
             [](TEtiqueta& e) { e.idTabelaPcp = Value::fromString(QStringLiteral("OP1")); }, {kSemOrdem});
        caso("unknown lot", [](TEtiqueta& e) { e.numeroLote = 8; }, {QStringLiteral("35|Informe o Lote!")});
        caso("no order, no lot, no pieces: the order decides",
             [](TEtiqueta& e) {
                 e.idTabelaPcp = Value();
                 e.numeroLote = 8;
                 e.qtdPC = 0;
             },
             {kSemOrdem});
        caso("language described", [](TEtiqueta& e) { e.validaIdiomaProduto = true; }, {});
        caso("language not described",
             [](TEtiqueta& e) {
                 e.validaIdiomaProduto = true;
                 e.idIdioma = Value::fromInt(2);
             },
             {QStringLiteral("20|Idioma não cadastrado para o produto selecionado!")});
        caso("no language",
             [](TEtiqueta& e) {
                 e.validaIdiomaProduto = true;
                 e.idIdioma = Value();
             },
             {QStringLiteral("20|Idioma não cadastrado para o produto selecionado!")});
        caso("language that is no number",
             [](TEtiqueta& e) {
                 e.validaIdiomaProduto = true;
                 e.idIdioma = Value::fromString(QStringLiteral("1) OR (1=1"));
             },
             {QStringLiteral("20|Idioma não cadastrado para o produto selecionado!")});
        caso("language not asked", [](TEtiqueta& e) { e.idIdioma = Value::fromInt(2); }, {});
    }
    void validationOrderLotLanguage() { validar(); }

    // The situation of the order item and of the order in the production control.
    void validationOrderSituation_data() {
        colunasValidacao();
        caso(
            "item paused", [](TEtiqueta&) {}, {QStringLiteral("35|Item em Pausa!")},
            QStringLiteral(
                "UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'P' WHERE id_item_tabela_pcp = 11"));
        caso(
            "item concluded", [](TEtiqueta&) {}, {QStringLiteral("35|Item já concluído!")},
            QStringLiteral(
                "UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 11"));
        caso(
            "manual production posted", [](TEtiqueta&) {},
            {QStringLiteral(
                "18|Operação não permitida! Já existe lançamento de produção manual para este produto "
                "501 e OP 1 !")},
            QStringLiteral("UPDATE kavro_pcp.item_tabela_pcp SET quantidade_produzida = 5"));
        caso(
            "item of another product: no row passes",
            [](TEtiqueta& e) { e.idItemTabelaPcp = Value::fromInt(12); }, {},
            QStringLiteral(
                "UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 12"));
        caso(
            "item unreadable: the server's text", [](TEtiqueta&) {}, {QStringLiteral("12|*")},
            QStringLiteral("ALTER TABLE kavro_pcp.item_tabela_pcp RENAME COLUMN quantidade_produzida TO qp"));
        auto rendimento = [](TEtiqueta& e) {
            e.utilizaRendimento = true;
            e.origemProcessoLinha = QStringLiteral("D");
            e.producao = 1;
        };
        const QString naoIniciada = QStringLiteral("DELETE FROM kavro_pcp.historico_horas_tabela_pcp");
        caso("yield control, order started", rendimento, {});
        caso("yield control, order not started", rendimento, {kNaoIniciada}, naoIniciada);
        caso("yield control, order stopped", rendimento, {kNaoIniciada},
             QStringLiteral(
                 "INSERT INTO kavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_hora, evento)"
                 " VALUES (1, kavro.sysdate() - interval '1 hour', 'P')"));
        caso(
            "yield control, order not started, screen RE",
            [rendimento](TEtiqueta& e) {
                rendimento(e);
                e.operacaoProcessoTela = QStringLiteral("RE");
            },
            {}, naoIniciada);
        caso(
            "yield control, order not started, screen RP",
            [rendimento](TEtiqueta& e) {
                rendimento(e);
                e.operacaoProcessoTela = QStringLiteral("RP");
            },
            {kNaoIniciada}, naoIniciada);
        caso(
            "order not started, no yield control",
            [](TEtiqueta& e) { e.origemProcessoLinha = QStringLiteral("D"); }, {}, naoIniciada);
        caso("no yield parameter", rendimento,
             {QStringLiteral("25|Rendimento ativado!!!\rProduto 501 não possui \"parâmetro de rendimento\" "
                             "cadastrado.\rProcesso abortado!")},
             QStringLiteral("DELETE FROM kavro_pcp.familia_materia_prima"));
        caso(
            "no yield parameter, first label of the run",
            [rendimento](TEtiqueta& e) {
                rendimento(e);
                e.producao = 0;
            },
            {}, QStringLiteral("DELETE FROM kavro_pcp.familia_materia_prima"));
        caso(
            "raw-material return, order not started",
            [](TEtiqueta& e) {
                e.etiquetaRetornoMateriaPrima = true;
                e.pesoRetornoMateriaPrima = 5;
            },
            {kNaoIniciada}, naoIniciada);
    }
    void validationOrderSituation() { validar(); }

    // Lines of process "T" and "D", screens "RE" and "RP".
    void validationLinesAndScreens_data() {
        colunasValidacao();
        auto vazia = [](TEtiqueta& e) {
            e.idTabelaPcp = Value();
            e.numeroLote = 0;
            e.codigoProduto.clear();
            e.qtdPC = 0;
        };
        caso("line T with an empty order",
             [vazia](TEtiqueta& e) {
                 vazia(e);
                 e.origemProcessoLinha = QStringLiteral("T");
             },
             {});
        caso("line T without a factory code",
             [](TEtiqueta& e) {
                 e.origemProcessoLinha = QStringLiteral("T");
                 e.imprimeCodigoFabricaCodBar = true;
             },
             {kReprovaFabrica});
        caso("line T with a factory code",
             [](TEtiqueta& e) {
                 e.origemProcessoLinha = QStringLiteral("T");
                 e.imprimeCodigoFabricaCodBar = true;
                 e.codigoFabricaCodBar = QStringLiteral("7");
             },
             {});
        caso("line D: no factory-code rule",
             [](TEtiqueta& e) {
                 e.origemProcessoLinha = QStringLiteral("D");
                 e.imprimeCodigoFabricaCodBar = true;
             },
             {});
        caso("line D: the order rules",
             [vazia](TEtiqueta& e) {
                 vazia(e);
                 e.origemProcessoLinha = QStringLiteral("D");
             },
             {kSemOrdem});
        caso("screen RE without order and product",
             [vazia](TEtiqueta& e) {
                 vazia(e);
                 e.operacaoProcessoTela = QStringLiteral("RE");
             },
             {});
        caso("screen RP without order and product",
             [vazia](TEtiqueta& e) {
                 vazia(e);
                 e.operacaoProcessoTela = QStringLiteral("RP");
             },
             {});
        caso("screen RE: the validity date still counts",
             [vazia](TEtiqueta& e) {
                 vazia(e);
                 e.operacaoProcessoTela = QStringLiteral("RE");
                 e.dataValidade = 0;
             },
             {QStringLiteral("20|Data de Validade(30/12/1899) inválida!!")});
        caso("screen re in lower case is another screen",
             [vazia](TEtiqueta& e) {
                 vazia(e);
                 e.operacaoProcessoTela = QStringLiteral("re");
             },
             {kSemOrdem});
    }
    void validationLinesAndScreens() { validar(); }

    // The traceability balances: pieces left on the order, the traced reception, the return.
    void validationTraceability_data() {
        colunasValidacao();
        auto pecas = [](int quantidade) {
            return [quantidade](TEtiqueta& e) {
                e.validaPcPrdRastreabilidade = true;
                e.qtdPC = quantidade;
            };
        };
        const QString acima = QStringLiteral(
            "18|Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) ultrapassou a "
            "quantidade restante possível(%2) em Relação a Matéria Prima que Entrou na Produção!");
        caso("10 pieces left, 10 pieces", pecas(10), {});
        caso("10 pieces left, 11 pieces", pecas(11), {acima.arg(11).arg(10)});
        caso("pieces of the group's other products count as heads", pecas(7), {acima.arg(7).arg(6)},
             QStringLiteral(
                 "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, sequencial_produto, quantidade,"
                 " id_tabela_pcp, id_item_tabela_pcp) VALUES (3, 103, 8, 1, 12)"));
        caso("boxes already labelled", pecas(5), {acima.arg(5).arg(4)},
             QStringLiteral(
                 "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, sequencial_produto, quantidade,"
                 " id_tabela_pcp, id_item_tabela_pcp) VALUES (3, 100, 6, 1, 11)"));
        caso("no such item",
             [pecas](TEtiqueta& e) {
                 pecas(5)(e);
                 e.idItemTabelaPcp = Value::fromInt(99);
             },
             {acima.arg(5).arg(QString())});
        casoSilencioso("item that is no number: rejected without a message", [pecas](TEtiqueta& e) {
            pecas(5)(e);
            e.idItemTabelaPcp = Value::fromString(QStringLiteral("onze"));
        });
        caso(
            "return: the label count decides",
            [pecas](TEtiqueta& e) {
                pecas(2)(e);
                e.etiquetaRetornoMateriaPrima = true;
                e.qtdEtiquetas = 3;
                e.pesoRetornoMateriaPrima = 1;
            },
            {acima.arg(3).arg(QStringLiteral("2,5"))},
            QStringLiteral("UPDATE kavro_pcp.item_tabela_pcp SET fator_rastreabilidade_desossa = 0.5"));
        caso(
            "return: label count passes, then the pieces",
            [pecas](TEtiqueta& e) {
                pecas(3)(e);
                e.etiquetaRetornoMateriaPrima = true;
                e.qtdEtiquetas = 1;
                e.pesoRetornoMateriaPrima = 1;
            },
            {acima.arg(3).arg(QStringLiteral("2,5"))},
            QStringLiteral("UPDATE kavro_pcp.item_tabela_pcp SET fator_rastreabilidade_desossa = 0.5"));

        auto rastreio = [](double peso) {
            return [peso](TEtiqueta& e) {
                e.idRastreioOrigem = Value::fromInt(41);
                e.pesoLiquido = peso;
            };
        };
        const QString saldo =
            QStringLiteral(
                "18|Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 20,00 Kg, "
                "Quantidade Produzida 12,00 Kg. Ordem de Recebimento 31 de %1 ID. Rastreio: 41")
                .arg(d(-10));
        caso("traced reception in kg with 8 left, 8.5 kg", rastreio(8.5), {saldo});
        caso("traced reception in kg with 8 left, 8 kg", rastreio(8), {});
        caso("traced reception in UN", rastreio(8.5), {},
             QStringLiteral(
                 "UPDATE kavro_ven.produto SET codigo_unidade_medida = 'UN' WHERE sequencial_produto = 101"));
        caso("traced reception ignored", rastreio(8.5), {},
             QStringLiteral("UPDATE kavro_pcp.recepcao_item_rastreado SET ignorar_recepcao = 1"));
        caso("return of a traced reception: the weight still to return",
             [](TEtiqueta& e) {
                 e.idRastreioOrigem = Value::fromInt(41);
                 e.etiquetaRetornoMateriaPrima = true;
                 e.pesoLiquido = 1;
                 e.pesoRetornoMateriaPrima = 8.5;
             },
             {saldo, QStringLiteral(
                         "25|Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação "
                         "é necessário que exista ao menos 0,500Kg lançados na Entrada da Produção !")});

        auto retorno = [](double peso) {
            return [peso](TEtiqueta& e) {
                e.etiquetaRetornoMateriaPrima = true;
                e.pesoRetornoMateriaPrima = peso;
            };
        };
        const QString semSaldo = QStringLiteral(
            "25|Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário "
            "que exista "
            "ao menos %1Kg lançados na Entrada da Produção !");
        caso("return of 8 kg with 8 left", retorno(8), {});
        caso("return of 10 kg with 8 left", retorno(10), {semSaldo.arg(QStringLiteral("2,000"))});
        caso("return of 1010 kg with 8 left", retorno(1010), {semSaldo.arg(QStringLiteral("1.002,000"))});
        caso("return after an earlier failure: both messages",
             [retorno](TEtiqueta& e) {
                 retorno(10)(e);
                 e.dataValidade = 0;
             },
             {QStringLiteral("20|Data de Validade(30/12/1899) inválida!!"),
              semSaldo.arg(QStringLiteral("2,000"))});
        caso("return without weighings passes", retorno(10), {},
             QStringLiteral("DELETE FROM kavro_pcp.parametros_produto_retorno"));
    }
    void validationTraceability() { validar(); }

    // A generic order closes its item when a label passes the planned quantity with tolerance: that
    // label is accepted (unless it returns raw material) and the next one finds the item concluded.
    void genericOrderClosesItsItem_data() {
        QTest::addColumn<QString>("unidade");
        QTest::addColumn<int>("caixas");   // boxes already recorded for the item, 1 kg each
        QTest::addColumn<double>("peso");  // net weight of the label
        QTest::addColumn<bool>("retorno");
        QTest::addColumn<QString>("situacao");  // of the item afterwards
        QTest::addColumn<QStringList>("primeira");
        QTest::addColumn<QStringList>("segunda");
        const QStringList concluido{QStringLiteral("35|Item já concluído!")};
        QTest::newRow("units: 105 recorded, the 106th closes")
            << "U" << 105 << 1.0 << false << "C" << QStringList() << concluido;
        QTest::newRow("units: 104 recorded, the 105th stays within")
            << "U" << 104 << 1.0 << false << "A" << QStringList() << QStringList();
        QTest::newRow("weight: 104 kg and 1 kg stays within")
            << "KG" << 104 << 1.0 << false << "A" << QStringList() << QStringList();
        QTest::newRow("weight: 104 kg and 1.5 kg closes")
            << "KG" << 104 << 1.5 << false << "C" << QStringList() << concluido;
        QTest::newRow("return passing the planned weight")
            << "KG" << 104 << 1.0 << true << "C"
            << QStringList{QStringLiteral(
                   "35|Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!")}
            << concluido;
    }
    void genericOrderClosesItsItem() {
        QFETCH(QString, unidade);
        QFETCH(int, caixas);
        QFETCH(double, peso);
        QFETCH(bool, retorno);
        QFETCH(QString, situacao);
        QFETCH(QStringList, primeira);
        QFETCH(QStringList, segunda);
        f.exec(
            QStringLiteral(
                "UPDATE kavro_pcp.item_tabela_pcp SET quantidade_produzir = 100, tolerancia = 5"
                " WHERE id_item_tabela_pcp = 11;"
                "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, quantidade,"
                "  id_tabela_pcp, id_item_tabela_pcp) SELECT 1000 + n, 100, 1, 1, 1, 11 FROM "
                "generate_series(1, %1) n;"
                "DELETE FROM kavro_pcp.parametros_produto_retorno")
                .arg(caixas));
        TEtiqueta e = etiquetaValida();
        e.OrdemProducaoGenerica = true;
        e.unidadeMedidaProduto = unidade;
        e.pesoLiquido = peso;
        e.etiquetaRetornoMateriaPrima = retorno;
        e.pesoRetornoMateriaPrima = retorno ? 2 : 0;
        for (const QStringList& esperadas : {primeira, segunda}) {
            auto run = passos(e);
            Operador operador;
            run->ValidarEtiqueta();
            QCOMPARE(operador.mensagens, esperadas);
            QCOMPARE(run->validouEtq, esperadas.isEmpty());
        }
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT situacao FROM kavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 11")),
                 situacao);
    }

    // A raw-material return batch: each label deducts its weight from what is still to return, and
    // the first label that fails ends the batch.
    void returnBatchEndsAtItsFirstFailure() {
        TEtiqueta e = etiquetaValida();
        e.etiquetaRetornoMateriaPrima = true;
        e.pesoLiquido = 5;
        e.pesoRetornoMateriaPrima = 10;
        e.qtdEtiquetas = 2;
        Operador operador;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QCOMPARE(operador.mensagens,
                 QStringList{
                     QStringLiteral("25|Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta "
                                    "operação é necessário que exista ao menos 2,000Kg lançados na Entrada "
                                    "da Produção !")});
        // one box number drawn: the second label was never attempted
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toInt(), 42);
    }

    // ----- Entry lot -------------------------------------------------------------------------

    // Every column of the insert, in statement order, from a request that fills them all.
    void entryLotColumns() {
        TEtiqueta e = etiquetaValida();
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("00000042");
        e.dataProducao = dia(f.today, 14, 30);
        e.tipoMovimento = 3;
        e.especieMovimento = QStringLiteral("PRD");
        e.idParametroLote = 1;
        e.dataValidade = dia(f.today.addDays(30), 10);
        e.tipoEmbalagem = Value::fromString(QStringLiteral("2"));
        e.tara = 0.5;
        e.reimpressao = 0;
        e.producao = 1;
        e.taraEmbalagem = 0.1;
        e.taraCaixa = 0.4;
        e.idIdioma = Value::fromString(QStringLiteral("1"));
        e.dataImpressa = dia(f.today, 15);
        e.dataAbate = Value::fromDate(dia(f.today.addDays(-2)));
        e.sexo = Value::fromString(QStringLiteral("M"));
        e.codigoSif = QStringLiteral("1234");
        e.idLocalProducao = Value::fromInt(3);
        e.idPallet = Value::fromInt(77);
        e.nomeTerminal = QStringLiteral("BALANCA01");
        e.pesoPadraoReal = 12;
        e.agruparProcesso = QStringLiteral("G1");
        e.utilizaProcessoProducao = true;
        e.qtdeVara = 2;
        e.taraTotalVara = 0.25;
        e.pesoRecipiente = 1.5;
        e.idRecepcaoOrigem = Value::fromInt(57);
        e.idRastreioOrigem = Value::fromString(QStringLiteral("0"));
        e.idLoteEntradaGerado = Value::fromInt(2);  // the previous label's lot
        auto run = passos(e);
        run->GerarLoteEntrada();
        QCOMPARE(run->etiqueta.idLoteEntradaGerado.toInt(), 500);
        const QString data = QStringLiteral("to_char(%1, 'DD/MM/YYYY HH24:MI')");
        QStringList colunas{QStringLiteral("id_lote_entrada"),
                            QStringLiteral("numero_caixa"),
                            data.arg(QStringLiteral("data_producao")),
                            QStringLiteral("sequencial_produto"),
                            QStringLiteral("peso"),
                            QStringLiteral("tipo_movimento"),
                            QStringLiteral("especie_movimento"),
                            QStringLiteral("id_parametro_lote"),
                            data.arg(QStringLiteral("data_validade")),
                            QStringLiteral("quantidade"),
                            QStringLiteral("tipo_embalagem"),
                            QStringLiteral("tara_total"),
                            QStringLiteral("reimpressao"),
                            QStringLiteral("producao"),
                            QStringLiteral("reprocessamento"),
                            QStringLiteral("tara_embalagem"),
                            QStringLiteral("tara_caixa"),
                            QStringLiteral("id_tabela_pcp"),
                            QStringLiteral("id_idioma"),
                            QStringLiteral("id_item_tabela_pcp"),
                            data.arg(QStringLiteral("data_impressa")),
                            data.arg(QStringLiteral("data_abate")),
                            QStringLiteral("id_lote_anterior"),
                            QStringLiteral("data_congelamento"),
                            QStringLiteral("sexo"),
                            QStringLiteral("codigo_sif"),
                            QStringLiteral("id_local_producao"),
                            QStringLiteral("id_linha_producao"),
                            QStringLiteral("id_ordem_venda"),
                            QStringLiteral("id_pallet"),
                            QStringLiteral("nome_terminal"),
                            QStringLiteral("peso_padrao_real"),
                            QStringLiteral("id_processo"),
                            QStringLiteral("agruparprocesso"),
                            QStringLiteral("utiliza_processo_producao"),
                            QStringLiteral("qtde_vara"),
                            QStringLiteral("id_recipiente_industrial"),
                            QStringLiteral("tara_total_vara"),
                            QStringLiteral("peso_recipiente"),
                            QStringLiteral("id_recepcao_origem"),
                            QStringLiteral("id_rastreio_origem")};
        QCOMPARE(colunas.size(), 41);
        for (QString& c : colunas) c = QStringLiteral("(%1)::text").arg(c);
        const QStringList linha =
            linhas(QStringLiteral("SELECT ") + colunas.join(QLatin1Char(',')) +
                   QStringLiteral(" FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = 500"));
        const QString hoje = d(0) + QStringLiteral(" 00:00");
        QCOMPARE(linha.value(0),
                 QStringLiteral(
                     "500|00000042|%1|100|12.345|3|PRD|1|%2|10|2|0.500|0|1|0|0.100|0.400|1|1|11|%1|%3|-|-|M|"
                     "1234|3|5|-|77|BALANCA01|12.000|-|G1|1|2|-|0.250|1.500|57|-")
                     .arg(hoje, d(30) + QStringLiteral(" 00:00"), d(-2) + QStringLiteral(" 00:00")));
    }

    // Columns that store NULL for 0 or for an empty variant.
    void entryLotNulls_data() {
        QTest::addColumn<Ajuste>("ajuste");
        QTest::addColumn<QString>("coluna");
        QTest::addColumn<QString>("valor");  // "-" for NULL
        QTest::newRow("standard weight 0")
            << Ajuste([](TEtiqueta& e) { e.pesoPadraoReal = 0; }) << "peso_padrao_real"
            << "-";
        QTest::newRow("process 0") << Ajuste([](TEtiqueta& e) { e.idProcesso = 0; }) << "id_processo"
                                   << "-";
        QTest::newRow("process 4") << Ajuste([](TEtiqueta& e) { e.idProcesso = 4; }) << "id_processo"
                                   << "4";
        QTest::newRow("container 0") << Ajuste([](TEtiqueta& e) { e.idRecipienteIndustrial = 0; })
                                     << "id_recipiente_industrial"
                                     << "-";
        QTest::newRow("reception empty")
            << Ajuste([](TEtiqueta& e) { e.idRecepcaoOrigem = Value(); }) << "id_recepcao_origem"
            << "-";
        QTest::newRow("reception null")
            << Ajuste([](TEtiqueta& e) { e.idRecepcaoOrigem = Value::null(); }) << "id_recepcao_origem"
            << "-";
        QTest::newRow("reception 0") << Ajuste([](TEtiqueta& e) { e.idRecepcaoOrigem = Value::fromInt(0); })
                                     << "id_recepcao_origem"
                                     << "-";
        QTest::newRow("reception 57")
            << Ajuste([](TEtiqueta& e) { e.idRecepcaoOrigem = Value::fromInt(57); }) << "id_recepcao_origem"
            << "57";
        QTest::newRow("traced origin 41")
            << Ajuste([](TEtiqueta& e) { e.idRastreioOrigem = Value::fromInt(41); }) << "id_rastreio_origem"
            << "41";
        QTest::newRow("packaging empty")
            << Ajuste([](TEtiqueta& e) { e.tipoEmbalagem = Value(); }) << "tipo_embalagem"
            << "0";
        QTest::newRow("order empty") << Ajuste([](TEtiqueta& e) { e.idTabelaPcp = Value(); })
                                     << "id_tabela_pcp"
                                     << "-";
        QTest::newRow("language empty") << Ajuste([](TEtiqueta& e) { e.idIdioma = Value(); }) << "id_idioma"
                                        << "-";
        QTest::newRow("process not used")
            << Ajuste([](TEtiqueta& e) { e.utilizaProcessoProducao = false; }) << "utiliza_processo_producao"
            << "0";
    }
    void entryLotNulls() {
        QFETCH(Ajuste, ajuste);
        QFETCH(QString, coluna);
        QFETCH(QString, valor);
        TEtiqueta e = etiquetaValida();
        e.geraLoteEntrada = true;
        ajuste(e);
        passos(e)->GerarLoteEntrada();
        QCOMPARE(
            linhas(QStringLiteral("SELECT %1::text FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = 500")
                       .arg(coluna)),
            QStringList{valor});
    }

    // A reprocessed box retires the lot it replaces and posts its exit to the lot current account;
    // a lot that does not exist changes nothing.
    void reprocessedBoxRetiresItsLot_data() {
        QTest::addColumn<int>("anterior");
        QTest::addColumn<QString>("lotes");      // id:reprocessamento:cancelado
        QTest::addColumn<QStringList>("conta");  // postings
        QTest::newRow("existing lot")
            << 30 << "30:1:1,500:1:0"
            << QStringList{QStringLiteral("30|100|1|CX30|%1|9.500|30|4|PRD|S|0").arg(d(-3))};
        QTest::newRow("no such lot") << 31 << "30:0:0,500:1:0" << QStringList();
    }
    void reprocessedBoxRetiresItsLot() {
        QFETCH(int, anterior);
        QFETCH(QString, lotes);
        QFETCH(QStringList, conta);
        f.exec(QStringLiteral(
                   "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto,"
                   " data_producao, peso, tipo_movimento, especie_movimento) VALUES"
                   " (30, 'CX30', 100, %1, 9.5, 4, 'PRD')")
                   .arg(f.day(-3)));
        TEtiqueta e = etiquetaValida();
        e.geraLoteEntrada = true;
        e.reprocessamento = 1;
        e.idLoteAnteriorRep = Value::fromInt(anterior);
        passos(e)->GerarLoteEntrada();
        QCOMPARE(
            f.column(QStringLiteral("SELECT id_lote_entrada || ':' || reprocessamento || ':' || cancelado"
                                    " FROM kavro_pcp.lote_entrada WHERE id_lote_entrada >= 30 ORDER BY 1")),
            lotes);
        QCOMPARE(linhas(QStringLiteral(
                     "SELECT id_lote_entrada::text, sequencial_produto::text, codigo_almoxarifado::text, "
                     "numero_caixa,"
                     " to_char(data_producao, 'DD/MM/YYYY'), peso::text, id_lote_entrada_origem::text,"
                     " tipo_movimento::text, especie_movimento, entrada_saida, estorno::text"
                     " FROM kavro_pcp.conta_corrente_lote")),
                 conta);
    }

    // A reprocessed box whose label could not be printed (the export layout had no data, then the
    // print failed: two cancellations) restores the lot it replaced and deletes only the posting
    // it made.
    void cancellingAReprocessedBoxRestoresItsLot() {
        f.exec(QStringLiteral(
            "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso)"
            "  VALUES (30, 'CX30', 100, 9.5);"
            "INSERT INTO kavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, "
            "entrada_saida)"
            "  VALUES (1, 30, 'E');"
            "SELECT setval('kavro_pcp.sq_conta_corrente_lote', 10)"));
        f.exportLayout(20, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO FROM kavro.dual WHERE 1 = 0"));
        f.record(20, 201, 1, false);
        f.field(201, 2011, 1, QStringLiteral("V"), QStringLiteral("NUMERO"));
        TEtiqueta e = etiquetaValida();
        e.geraLoteEntrada = true;
        e.reprocessamento = 1;
        e.idLoteAnteriorRep = Value::fromInt(30);
        e.imprimeTesteira = true;
        e.idLayoutImpressao = 20;
        e.portaImpressora = printer->deviceUri();
        Operador operador;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QCOMPARE(operador.mensagens.size(), 1);
        QVERIFY2(operador.mensagens.value(0).startsWith(
                     QStringLiteral("20|Etiqueta não impressa, faça a pesagem novamente.Layout (20)")),
                 qPrintable(operador.mensagens.value(0)));
        QCOMPARE(
            f.column(QStringLiteral("SELECT id_lote_entrada || ':' || reprocessamento || ':' || cancelado"
                                    " FROM kavro_pcp.lote_entrada WHERE id_lote_entrada >= 30 ORDER BY 1")),
            QStringLiteral("30:0:0"));
        QCOMPARE(f.column(QStringLiteral("SELECT id_conta_corrente_lote FROM kavro_pcp.conta_corrente_lote")),
                 QStringLiteral("1"));
        QCOMPARE(f.column(QStringLiteral("SELECT id_lote_entrada || ':' || left(motivo, 3)"
                                         " FROM kavro_pcp.lote_entrada_cancelado")),
                 QStringLiteral("500:02-"));
    }

    // The internal labels the box consolidates point to its lot; their list is read again.
    void internalLabelsTiedToTheLot() {
        f.exec(
            QStringLiteral("INSERT INTO kavro_pcp.etiqueta_interna VALUES (1, 'A', NULL), (2, 'B', NULL),"
                           " (3, 'C', NULL), (4, 'D', 2)"));
        Query internas(QStringLiteral("Data_Base"));
        internas.setSqlText(
            QStringLiteral("SELECT id_etiqueta_interna ID FROM kavro_pcp.etiqueta_interna"
                           " WHERE id_lote_entrada IS NULL ORDER BY 1"));
        internas.open();
        QCOMPARE(internas.recordCount(), 3);
        TEtiqueta e = etiquetaValida();
        e.geraLoteEntrada = true;
        e.Q_EtiquetaInterna = &internas;
        passos(e)->GerarLoteEntrada();
        QCOMPARE(f.column(QStringLiteral("SELECT id_etiqueta_interna || ':' || id_lote_entrada"
                                         " FROM kavro_pcp.etiqueta_interna ORDER BY 1")),
                 QStringLiteral("1:500,2:500,3:500,4:2"));
        QVERIFY(internas.active());
        QCOMPARE(internas.recordCount(), 0);  // reopened: none is free any more

        // a closed list is skipped
        internas.close();
        f.exec(QStringLiteral("INSERT INTO kavro_pcp.etiqueta_interna VALUES (5, 'E', NULL)"));
        passos(e)->GerarLoteEntrada();
        QCOMPARE(f.column(QStringLiteral("SELECT id_lote_entrada FROM kavro_pcp.etiqueta_interna WHERE"
                                         " id_etiqueta_interna = 5")),
                 QString());
        QVERIFY(!internas.active());
    }

    // Automatic production from a pre-label: one record, its reading text built from the
    // readings, the pieces and the weight in grams.
    void automaticProduction() {
        TEtiqueta e = etiquetaValida();
        e.geraLoteEntrada = true;
        e.geraProducaoAutomatica = true;
        e.PreEtiquetaID = 88;
        e.PreEtiquetaQtdePecas = 5;
        e.PreEtiquetasLeitura = QStringLiteral("R");
        e.dataProducao = dia(f.today, 9);
        f.exec(QStringLiteral("SELECT setval('kavro_pcp.sq_producao_automatica', 6)"));
        auto run = passos(e);
        run->GerarLoteEntrada();
        QCOMPARE(
            linhas(QStringLiteral(
                "SELECT id_producao_automatica::text, id_linha_producao::text, id_pre_etiqueta::text,"
                " id_lote_entrada::text, to_char(data_producao, 'DD/MM/YYYY HH24:MI'),"
                " (data_criacao::date = kavro.sysdate()::date)::text, (usuario_criacao = session_user)::text,"
                " string_plc, mensagem_erro, id_tabela_pcp::text, origem_automatica::text"
                " FROM kavro_pcp.producao_automatica")),
            QStringList{
                QStringLiteral("7|5|88|500|") + d(0) +
                QStringLiteral(" 00:00|true|true|R%05%12345g|Gerado Lote Entrada (Saída de Produção)|1|0")});
        QCOMPARE(run->etiqueta.PreEtiquetasLeitura, QStringLiteral("R"));
    }

    // A failing follow-up of the entry lot: the operator sees why, the lot and what was tied to it
    // go, the reason is recorded with "05-", and the run ends.
    void failingEntryLotEndsTheRun() {
        f.exec(
            QStringLiteral("ALTER TABLE kavro_pcp.producao_automatica ADD CONSTRAINT pre_etiqueta CHECK "
                           "(id_pre_etiqueta > 0);"
                           "INSERT INTO kavro_pcp.etiqueta_interna VALUES (1, 'A', NULL), (2, 'B', NULL)"));
        Query internas(QStringLiteral("Data_Base"));
        internas.setSqlText(
            QStringLiteral("SELECT id_etiqueta_interna ID FROM kavro_pcp.etiqueta_interna ORDER BY 1"));
        internas.open();
        TEtiqueta e = etiquetaValida();
        e.qtdEtiquetas = 2;
        e.geraLoteEntrada = true;
        e.geraProducaoAutomatica = true;
        e.Q_EtiquetaInterna = &internas;
        e.imprimeTesteira = true;
        e.idLayoutImpressao = 10;
        e.portaImpressora = printer->deviceUri();
        f.templateLayout(10, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO FROM kavro.dual"),
                         QStringLiteral("CX:<<NUMERO>>"));
        Operador operador;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QCOMPARE(operador.mensagens.size(), 1);
        const QString mensagem = operador.mensagens.value(0);
        QVERIFY2(mensagem.startsWith(QStringLiteral("12|Problemas ao gerar Etiqueta Testeira! \r")) &&
                     mensagem.contains(QLatin1String("pre_etiqueta")),
                 qPrintable(mensagem));
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT count(*) FROM kavro_pcp.lote_entrada WHERE id_lote_entrada >= 500")),
                 QStringLiteral("0"));
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT count(*) FROM kavro_pcp.etiqueta_interna WHERE id_lote_entrada IS NOT NULL")),
                 QStringLiteral("0"));
        const QString motivo =
            f.column(QStringLiteral("SELECT id_lote_entrada || ':' || motivo FROM"
                                    " kavro_pcp.lote_entrada_cancelado"));
        QVERIFY2(motivo.startsWith(QStringLiteral("500:05-Problemas ao gerar Etiqueta Testeira! \r")) &&
                     motivo.contains(QLatin1String("pre_etiqueta")),
                 qPrintable(motivo));
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toInt(), 42);
        QCOMPARE(printer->connectionCount(), 0);
    }

    // When no key can be drawn, the cancellation must not touch the previous label's lot.
    void noKeyLeavesThePreviousLotAlone() {
        f.exec(QStringLiteral("ALTER SEQUENCE kavro_pcp.sq_lote_entrada RENAME TO sq_lote_entrada_fora"));
        TEtiqueta e = etiquetaValida();
        e.geraLoteEntrada = true;
        e.idLoteEntradaGerado = Value::fromInt(2);  // the previous label's lot
        auto run = passos(e);
        Operador operador;
        QVERIFY_THROWS_EXCEPTION(SilentAbort, run->GerarLoteEntrada());
        QCOMPARE(operador.mensagens,
                 QStringList{QStringLiteral("12|Problemas ao gerar Etiqueta Testeira! \rSequence "
                                            "kavro_pcp.sq_lote_entrada não existe!")});
        QCOMPARE(f.column(QStringLiteral("SELECT id_lote_entrada FROM kavro_pcp.lote_entrada ORDER BY 1")),
                 QStringLiteral("1,2"));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada_cancelado")),
                 QStringLiteral("0"));
    }

    // ----- Slaughter lots --------------------------------------------------------------------

    void slaughterLotLinks_data() {
        QTest::addColumn<QString>("existentes");  // links of lot 500 before: "lote:peças,..."
        QTest::addColumn<QList<int>>("lista");    // slaughter lot, pieces, ...
        QTest::addColumn<int>("loteEntrada");     // -1: none
        QTest::addColumn<QString>("depois");      // links afterwards: "entry lot/slaughter lot:pieces"
        QTest::addColumn<int>("sorteados");       // sequence values drawn
        QTest::newRow("two new links")
            << QString() << QList<int>{71, 3, 72, 2} << 500 << "500/71:3,500/72:2" << 2;
        QTest::newRow("adds to an existing link") << "71:3" << QList<int>{71, 4} << 500 << "500/71:7" << 1;
        QTest::newRow("the same slaughter lot twice")
            << QString() << QList<int>{71, 3, 71, 2} << 500 << "500/71:5" << 2;
        QTest::newRow("no entry lot: linked under 0")
            << QString() << QList<int>{71, 3} << -1 << "0/71:3" << 1;
        QTest::newRow("empty list") << QString() << QList<int>{} << 500 << QString() << 0;
    }
    void slaughterLotLinks() {
        QFETCH(QString, existentes);
        QFETCH(QList<int>, lista);
        QFETCH(int, loteEntrada);
        QFETCH(QString, depois);
        QFETCH(int, sorteados);
        f.exec(QStringLiteral("SELECT setval('kavro_pcp.sq_lote_entrada_lote_abate', 100)"));
        int chave = 1;
        for (const QString& link : existentes.split(QLatin1Char(','), Qt::SkipEmptyParts))
            f.exec(QStringLiteral("INSERT INTO kavro_pcp.lote_entrada_lote_abate VALUES (%1, 500, %2, %3)")
                       .arg(chave++)
                       .arg(link.section(QLatin1Char(':'), 0, 0), link.section(QLatin1Char(':'), 1)));
        QList<QPair<Value, Value>> lotes;
        for (int i = 0; i + 1 < lista.size(); i += 2)
            lotes.append({Value::fromInt(lista[i]), Value::fromInt(lista[i + 1])});
        TEtiqueta e;
        e.atualizaLoteAbate = 1;
        if (loteEntrada >= 0) e.idLoteEntradaGerado = Value::fromInt(loteEntrada);
        e.listaLoteAbate = lotesAbate(lotes);
        auto run = passos(e);
        run->AtualizarLoteAbate();
        QVERIFY(!run->etiqueta.listaLoteAbate);  // the list served this label
        QCOMPARE(
            f.column(QStringLiteral("SELECT id_lote_entrada || '/' || id_lote_abate || ':' || quantidade_peca"
                                    " FROM kavro_pcp.lote_entrada_lote_abate ORDER BY 1")),
            depois);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_lote_entrada_lote_abate")).toInt(),
            100 + sorteados);
        run->AtualizarLoteAbate();  // a later label finds no list and links nothing
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_lote_entrada_lote_abate")).toInt(),
            100 + sorteados);
    }

    // A label that failed its validation links nothing and leaves the list for a later label.
    void invalidLabelKeepsTheList() {
        TEtiqueta e;
        e.atualizaLoteAbate = 1;
        e.idLoteEntradaGerado = Value::fromInt(500);
        e.listaLoteAbate = lotesAbate({{Value::fromInt(71), Value::fromInt(3)}});
        auto run = passos(e);
        run->validouEtq = false;
        run->AtualizarLoteAbate();
        QVERIFY(run->etiqueta.listaLoteAbate);
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada_lote_abate")),
                 QStringLiteral("0"));
    }

    // ----- Shelves ---------------------------------------------------------------------------

    void shelfPlacement_data() {
        QTest::addColumn<QString>("sql");  // occupied positions and changes to the shelves
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("posicao");  // "shelf:order" taken by the box
        QTest::addColumn<bool>("resultado");
        auto ocupa = [](const char* onde) {
            return QStringLiteral("UPDATE kavro_pcp.item_prateleira SET id_lote_entrada = 1 WHERE ") +
                   QString::fromUtf8(onde);
        };
        QTest::newRow("nothing taken: order 1 of the first shelf") << QString() << "P"
                                                                   << "1:1" << true;
        QTest::newRow("orders 1 to 4 taken: order 5")
            << ocupa("id_item_prateleira BETWEEN 101 AND 104") << "P"
            << "1:5" << true;
        QTest::newRow("order 4 taken on shelf 2: order 5 of shelf 1")
            << ocupa("id_item_prateleira = 204") << "P"
            << "1:5" << true;
        QTest::newRow("the aisle comes first")
            << "UPDATE kavro_pcp.prateleira SET corredor = '0' WHERE id_prateleira = 2"
            << "P"
            << "2:1" << true;
        QTest::newRow("shelf 1 full but order 3: order 3 of shelf 1")
            << ocupa("id_prateleira = 1 AND ordem <> 3") << "P"
            << "1:3" << true;
        QTest::newRow("shelf 1 full: lowest free of shelf 2")
            << ocupa("id_prateleira = 1 OR id_item_prateleira IN (201, 202)") << "P"
            << "2:3" << true;
        QTest::newRow("no free position") << ocupa("id_prateleira IN (1, 2)") << "P" << QString() << true;
        QTest::newRow("loose shelves") << ocupa("id_prateleira = 9 AND ordem = 1") << "A"
                                       << "9:2" << true;
        QTest::newRow("loose shelf full but order 2") << ocupa("id_prateleira = 9 AND ordem <> 2") << "A"
                                                      << "9:2" << true;
        QTest::newRow("no type") << QString() << "" << QString() << true;
        QTest::newRow("other type") << QString() << "X" << QString() << true;
        QTest::newRow("type in lower case") << QString() << "p" << QString() << true;
        QTest::newRow("two lots with the box's number: cancelled")
            << "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa) VALUES (501, 'CX500')"
            << "P" << QString() << false;
    }
    void shelfPlacement() {
        QFETCH(QString, sql);
        QFETCH(QString, tipo);
        QFETCH(QString, posicao);
        QFETCH(bool, resultado);
        f.exec(QStringLiteral(
            "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa) VALUES (500, 'CX500')"));
        if (!sql.isEmpty()) f.exec(sql);
        TEtiqueta e = etiquetaValida();
        e.atualizaPrateleira = true;
        e.geraLoteEntrada = true;
        e.idLoteEntradaGerado = Value::fromInt(500);
        e.tipoPrateleira = tipo;
        e.numeroCaixa = QStringLiteral("CX500");
        QCOMPARE(passos(e)->AtualizarPrateleira(), resultado);
        QCOMPARE(posicoes(), posicao);
        QCOMPARE(f.column(QStringLiteral("SELECT left(motivo, 3) FROM kavro_pcp.lote_entrada_cancelado")),
                 resultado ? QString() : QStringLiteral("01-"));
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT count(*) FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = 500")),
                 resultado ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // ----- Whole runs ------------------------------------------------------------------------

    // A valid label with every step: one entry lot, its links, its shelf position, one label.
    void everyStepOfAValidLabel() {
        REQUIRE_BENCH(*printer);
        TEtiqueta e = completa();
        Operador operador;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QVERIFY(operador.mensagens.isEmpty());
        QVERIFY(printer->waitForJobs(1, 5000));
        QCOMPARE(QString::fromUtf8(printer->jobs().value(0)).trimmed(), QStringLiteral("CX:00000042"));
        QCOMPARE(f.column(QStringLiteral("SELECT id_lote_entrada || ':' || numero_caixa || ':' || producao"
                                         " FROM kavro_pcp.lote_entrada WHERE id_lote_entrada >= 500")),
                 QStringLiteral("500:00000042:1"));
        QCOMPARE(links(QStringLiteral("500")), QStringLiteral("71:3,72:2"));
        QCOMPARE(posicoes(), QStringLiteral("1:1"));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada_cancelado")),
                 QStringLiteral("0"));
    }

    // No stock record stands for a box whose label did not print: a failure at any later step
    // leaves no entry lot, no link and no shelf position, and records its reason.
    void failedLabelLeavesNoStockRecord_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Ajuste>("ajuste");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("mensagem");  // start of the first message shown
        QTest::newRow("slaughter link") << QString() << Ajuste([](TEtiqueta& e) {
            e.listaLoteAbate->append(
                {QStringLiteral("?"),
                 new TLoteAbate{Value::fromString(QStringLiteral("x")), Value::fromInt(1)}});
        }) << "06-"
                                        << "12|Problemas ao gerar Etiqueta Testeira! \r";
        QTest::newRow("shelf") << "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa) VALUES"
                                  " (3, '00000042')"
                               << Ajuste([](TEtiqueta&) {}) << "01-" << QString();
        QTest::newRow("no data to print") << QString() << Ajuste([this](TEtiqueta& e) {
            f.exportLayout(20, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO FROM kavro.dual WHERE 1 = 0"));
            f.record(20, 201, 1, false);
            f.field(201, 2011, 1, QStringLiteral("V"), QStringLiteral("NUMERO"));
            e.idLayoutImpressao = 20;
        }) << "02-"
                                          << "20|Etiqueta não impressa";
        QTest::newRow("layout that names no column") << QString() << Ajuste([this](TEtiqueta& e) {
            f.exportLayout(20, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO FROM kavro.dual"));
            f.record(20, 201, 1, false);
            f.field(201, 2011, 1, QStringLiteral("V"), QStringLiteral("NADA"));
            e.idLayoutImpressao = 20;
        }) << "03-"
                                                     << "9|Erro ao Imprimir Etiqueta.";
        QTest::newRow("print file not sent") << QString() << Ajuste([this](TEtiqueta& e) {
            f.exportLayout(20, QStringLiteral("SELECT :NUMERO_CAIXA AS NUMERO FROM kavro.dual"));
            f.record(20, 201, 1, false);
            f.field(201, 2011, 1, QStringLiteral("V"), QStringLiteral("NUMERO"));
            e.idLayoutImpressao = 20;
            printer->setRefuse(true);
        }) << "04-"
                                             << "20|Problemas ao abrir";
        QTest::newRow("template printer refuses")
            << QString() << Ajuste([this](TEtiqueta&) { printer->setRefuse(true); }) << "04-"
            << "20|";
        QTest::newRow("layout missing")
            << QString() << Ajuste([](TEtiqueta& e) { e.idLayoutImpressao = 99; }) << "04-"
            << "20|Verifique a existência do Layout Informado(99)!";
    }
    void failedLabelLeavesNoStockRecord() {
        QFETCH(QString, sql);
        QFETCH(Ajuste, ajuste);
        QFETCH(QString, motivo);
        QFETCH(QString, mensagem);
        REQUIRE_BENCH(*printer);
        if (!sql.isEmpty()) f.exec(sql);
        TEtiqueta e = completa();
        ajuste(e);
        Operador operador;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        if (mensagem.isEmpty())
            QVERIFY2(operador.mensagens.isEmpty(),
                     qPrintable(operador.mensagens.join(QStringLiteral(" // "))));
        else
            QVERIFY2(operador.mensagens.value(0).startsWith(mensagem),
                     qPrintable(operador.mensagens.join(QStringLiteral(" // "))));
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT count(*) FROM kavro_pcp.lote_entrada WHERE id_lote_entrada >= 500")),
                 QStringLiteral("0"));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada_lote_abate")),
                 QStringLiteral("0"));
        QCOMPARE(posicoes(), QString());
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT count(*) FROM kavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL")),
                 QStringLiteral("0"));
        QCOMPARE(f.column(QStringLiteral("SELECT id_lote_entrada || ':' || left(motivo, 3)"
                                         " FROM kavro_pcp.lote_entrada_cancelado")),
                 QStringLiteral("500:") + motivo);
        QCOMPARE(printer->jobs().size(), 0);
    }

    // Two workstations labelling at the same moment draw different box numbers and never take the
    // same shelf position. The first position is held by another session until both runs wait,
    // so that both choose their position at the same time.
    void twoWorkstationsAtOnce() {
        QSqlDatabase outra = f.tdb->open(QStringLiteral("outra_estacao"));
        QVERIFY(outra.transaction());
        QSqlQuery trava(outra);
        QVERIFY2(
            trava.exec(QStringLiteral("SELECT 1 FROM kavro_pcp.item_prateleira WHERE id_item_prateleira = 101"
                                      " FOR UPDATE")),
            qPrintable(trava.lastError().text()));
        TEtiqueta e = etiquetaValida();
        e.validaTesteira = false;
        e.usaSpoolImpressora = true;  // neither run takes the print lock
        e.geraLoteEntrada = true;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        CriarEtq(e, false);
        CriarEtq(e, false);
        const bool esperando = waitUntil(
            [this] {
                return f.hostScalar(
                            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type ="
                                           " 'Lock' AND datname = current_database()"))
                           .toInt() == 2;
            },
            20000);
        QVERIFY(outra.commit());
        QVERIFY(esperando);
        QVERIFY(runsEnded());
        QCOMPARE(f.column(QStringLiteral("SELECT count(DISTINCT numero_caixa) FROM kavro_pcp.lote_entrada"
                                         " WHERE id_lote_entrada >= 500")),
                 QStringLiteral("2"));
        QCOMPARE(posicoes(), QStringLiteral("1:1,1:2"));
        QCOMPARE(
            f.column(QStringLiteral("SELECT count(DISTINCT id_lote_entrada) FROM kavro_pcp.item_prateleira"
                                    " WHERE id_lote_entrada >= 500")),
            QStringLiteral("2"));
    }
};

QTEST_MAIN(TstProductionSteps)
#include "tst_production_steps.moc"
