#pragma once

// What the tests of the label engine share: the supply fixture's database and library session, a
// loopback label printer, label layouts written into the database, and the wait for runs to end.

#include <QProgressBar>
#include <QStatusBar>

#include "../supply_check/supply_fixture.h"
#include "label_engine/etiqueta_zpl.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "printer_bench.h"

namespace engine {

using supply::waitUntil;

// Every run of labels has ended and freed itself.
inline bool runsEnded(int ms = 20000) {
    return waitUntil([] { return platform::ui::Worker::aliveCount() == 0; }, ms);
}

// A request as the label form fills it: print through `layout` to `porta`.
inline TEtiqueta pedido(double layout, const QString& porta, int quantidade = 1) {
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.portaImpressora = porta;
    e.idLayoutImpressao = layout;
    e.codigoEmpresa = platform::Value::fromInt(1);
    e.qtdEtiquetas = quantidade;
    e.qtdPC = 1;
    e.codigoProduto = QStringLiteral("501");
    return e;
}

class EngineFixture : public supply::Fixture {
public:
    // Each test meets the printers afresh: what a printer of an earlier test (maybe on the same
    // port) said of its status is forgotten.
    void start(int empresa = 1) {
        supply::Fixture::start(empresa);
        EsquecerStatusImpressoras();
    }
    // A template layout: data statement and ZPL for 203 dpi (and optionally 300 and 600 dpi).
    void templateLayout(int id, const QString& sql, const QString& zpl203, const QString& zpl300 = {},
                        const QString& zpl600 = {}, int ativo = 1) {
        exec(QStringLiteral(
                 "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout,"
                 " layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)"
                 " VALUES (%1, %2, %3, %4, 1, %5, %6, %7)")
                 .arg(id)
                 .arg(supply::sqlText(QStringLiteral("Modelo %1").arg(id)), supply::sqlText(sql))
                 .arg(ativo)
                 .arg(literal(zpl203), literal(zpl300), literal(zpl600)));
    }
    // An export layout with its statement; records and fields come with record()/field().
    void exportLayout(int id, const QString& sql, int ativo = 1) {
        exec(QStringLiteral(
                 "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout)"
                 " VALUES (%1, %2, %3, %4, 0)")
                 .arg(id)
                 .arg(supply::sqlText(QStringLiteral("Exportação %1").arg(id)), supply::sqlText(sql))
                 .arg(ativo));
    }
    void record(int layout, int id, int ordem, bool fixo) {
        exec(QStringLiteral(
                 "INSERT INTO kavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem,"
                 " fixo) VALUES (%1, %2, %3, %4)")
                 .arg(id)
                 .arg(layout)
                 .arg(ordem)
                 .arg(fixo ? 1 : 0));
    }
    void field(int record, int id, int ordem, const QString& tipo, const QString& conteudo,
               const QString& formato = {}, int tamanho = 0, bool elimina = false) {
        exec(QStringLiteral(
                 "INSERT INTO kavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro,"
                 " ordem, tipo, formato, tamanho, conteudo, nome, elimina_espaco_vazio)"
                 " VALUES (%1, %2, %3, %4, %5, %6, %7, 'campo', %8)")
                 .arg(id)
                 .arg(record)
                 .arg(ordem)
                 .arg(supply::sqlText(tipo), literal(formato))
                 .arg(tamanho)
                 .arg(supply::sqlText(conteudo))
                 .arg(elimina ? 1 : 0));
    }
    static QString literal(const QString& text) {
        return text.isNull() ? QStringLiteral("NULL") : supply::sqlText(text);
    }
};

}  // namespace engine
