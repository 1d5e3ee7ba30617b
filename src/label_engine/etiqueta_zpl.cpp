#include "label_engine/etiqueta_zpl.h"

#include <QtDebug>

#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "platform/db/dataset.h"
#include "platform/db/number_format.h"
#include "platform/print/port_writer.h"
#include "platform/print/spooler.h"
#include "platform/print/text_job.h"

using namespace platform;

int TParametrosEtiquetaList::Add(TParametrosEtiqueta* entrada) {
    entradas_.emplace_back(entrada);
    return Count() - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const Value& valor, FieldType tipo) {
    return Add(new TParametrosEtiqueta{nome, valor, tipo});
}

TParametrosEtiqueta* TParametrosEtiquetaList::Get(int indice) const {
    if (indice < 0 || indice >= Count())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(indice));
    return entradas_.at(static_cast<size_t>(indice)).get();
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) const {
    const QString procurado = QLocale().toUpper(nome);
    for (const auto& e : entradas_)
        if (QLocale().toUpper(e->nome) == procurado) return e.get();
    return nullptr;
}

QString TextoChaveLayout(double chave) {
    return formatGeneral(chave, FormatSettings::decimalSeparator());
}

namespace {

struct Modelo {
    const char* coluna;
    const char* nome;
    int dpi;
};

// Resolution codes and the template column each selects.
const Modelo* modeloDaResolucao(const QString& codigo) {
    static const Modelo modelos[] = {{"LAYOUT_ETIQUETA", "203 dpi", 203},
                                     {"LAYOUT_ETIQUETA_300dpi", "300 dpi", 300},
                                     {"LAYOUT_ETIQUETA_600dpi", "600 dpi", 600}};
    if (codigo == QLatin1String("1")) return &modelos[0];
    if (codigo == QLatin1String("2")) return &modelos[1];
    if (codigo == QLatin1String("3")) return &modelos[2];
    return nullptr;
}

}  // namespace

bool TParametrosEtiquetaList::ImprimirLayout(const QString& porta, const QString& sqlFixa,
                                             const QString& resolucao, double layout) {
    return ImprimirLayout(porta, sqlFixa, LerModeloLayout(resolucao, layout), layout);
}

bool TParametrosEtiquetaList::ImprimirLayout(const QString& porta, const QString& sqlFixa,
                                             const TModeloLayout& modelo, double layout) {
    percorrerLayout(sqlFixa, modelo, layout, [&](const QString& texto) {
        EnviarParaImpressora(texto, porta);
        // The label is on the printer: a use that could not be recorded must not make it count as
        // not printed (its box would lose its records). Were the connection lost, the run meets it
        // at its next statement.
        try {
            MarcaUsoLayoutExp(kDataBase, layout);
        } catch (const Error& e) {
            qWarning().noquote() << "the use of label layout" << TextoChaveLayout(layout)
                                 << "was not recorded:" << e.technicalText();
        }
        return true;
    });
    return true;
}

QString TParametrosEtiquetaList::VisualizarLayout(const QString& sqlFixa, const QString& resolucao,
                                                  double layout, int* dpi) {
    const TModeloLayout modelo = LerModeloLayout(resolucao, layout);
    if (dpi && modelo.dpi != 0) *dpi = modelo.dpi;
    QString primeira;
    percorrerLayout(sqlFixa, modelo, layout, [&primeira](const QString& texto) {
        primeira = texto;
        return false;
    });
    return primeira;
}

TModeloLayout LerModeloLayout(const QString& resolucao, double layout) {
    const QString chave = TextoChaveLayout(layout);
    QString codigo = resolucao;
    if (codigo.isEmpty()) {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("label_engine/resolucao_impressora"));
        q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(EmpresaAtual().toInt());
        q.paramByName(QStringLiteral("estacao")).setAsString(NomeEstacao());
        q.open();
        codigo = q.isEmpty() ? QStringLiteral("1")
                             : q.fieldByName(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA")).asString();
    }

    TModeloLayout lido;
    Query q(kDataBase);
    q.loadSql(QStringLiteral("label_engine/layout_modelo"));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(layout);
    q.open();
    if (q.isEmpty())
        throw Error(QStringLiteral("Layout Etiqueta (") + chave +
                    QStringLiteral(") não localizado. Por favor verifique."));
    lido.sqlLayout = q.fieldByName(QStringLiteral("SQL")).asString();
    if (lido.sqlLayout.trimmed().isEmpty())
        throw Error(QStringLiteral("O campo Comando SQL do Layout Etiqueta (") + chave +
                    QStringLiteral(") está vazio. Por favor verifique."));
    if (const Modelo* m = modeloDaResolucao(codigo)) {
        lido.dpi = m->dpi;
        lido.modelo = q.fieldByName(QString::fromLatin1(m->coluna)).asString();
        if (lido.modelo.trimmed().isEmpty())
            throw Error(QStringLiteral("O campo Código ZPL ") + QString::fromLatin1(m->nome) +
                        QStringLiteral(" do Layout Etiqueta (") + chave +
                        QStringLiteral(") está vazio. Por favor verifique."));
    }
    return lido;
}

void TParametrosEtiquetaList::percorrerLayout(const QString& sqlFixa, const TModeloLayout& lido,
                                              double layout,
                                              const std::function<bool(const QString&)>& porLinha) {
    const QString chave = TextoChaveLayout(layout);
    const QString& sqlLayout = lido.sqlLayout;
    const QString& modelo = lido.modelo;
    Query dados(kDataBase);
    dados.setSqlText(sqlFixa.isEmpty() ? sqlLayout : sqlFixa);
    for (int i = 0; i < dados.paramCount(); ++i) {
        if (!GetParam(dados.params()[i].name()))
            throw Error(QStringLiteral("Parâmetro (") + dados.params()[i].name() +
                        QStringLiteral(") informado no SQL do Layout de Etiqueta (") + chave +
                        QStringLiteral(") não previsto na Rotina de Impressão"));
    }
    for (int i = 0; i < dados.paramCount(); ++i) {
        Param& p = dados.params()[i];
        const TParametrosEtiqueta* e = GetParam(p.name());
        try {
            p.setDataType(e->tipoDados);
            p.setValue(e->valor.isEmpty() ? Value::null() : e->valor);
        } catch (const Error&) {
            throw Error(QStringLiteral("Atenção Problemas no parâmetro ") + p.name() +
                        QStringLiteral(" com valor ") + e->valor.toString() +
                        QStringLiteral(" e tipo de dados ") +
                        QString::number(static_cast<int>(e->tipoDados)));
        }
    }
    dados.prepare();  // the same statement for every label of a run
    dados.open();
    for (dados.first(); !dados.eof(); dados.next()) {
        QList<std::pair<QString, QString>> colunas;
        colunas.reserve(dados.fieldCount());
        for (int c = 0; c < dados.fieldCount(); ++c) {
            const Field& campo = dados.fieldAt(c);
            colunas.append({campo.fieldName(), campo.asString()});
        }
        if (!porLinha(PreencherModelo(modelo, colunas))) return;
    }
}

QString PreencherModelo(const QString& modelo, const QList<std::pair<QString, QString>>& colunas) {
    QString texto = modelo;
    for (const auto& [nome, valor] : colunas) {
        const QString marca = QStringLiteral("<<") + nome + QStringLiteral(">>");
        if (texto.contains(marca, Qt::CaseSensitive)) texto.replace(marca, valor, Qt::CaseInsensitive);
        const QString marcaUnicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (texto.contains(marcaUnicode, Qt::CaseSensitive))
            texto.replace(marcaUnicode, HexParaTexto(valor.toLatin1()), Qt::CaseInsensitive);
    }
    return texto;
}

void EnviarParaImpressora(const QString& dados, const QString& porta) {
    if (dados.trimmed().isEmpty()) return;
    try {
        if (porta.toUpper() == QLatin1String("GENERIC")) {
            EnviarSpoolerRaw(QStringLiteral("Generic"), dados);
            return;
        }
        print::Spooler::setServer(LibrarySettings::cupsServer());
        if (porta == QLatin1String("TSPRN")) {
            print::printTextJob(print::Spooler::currentPrinter(), dados);
            return;
        }
        print::PortWriter saida;
        saida.open(print::resolvePort(porta, LibrarySettings::portMap()));
        saida.write(dados.toUtf8() + QByteArrayLiteral("\r\n"));
        saida.close();
    } catch (const Error& e) {
        Error falha(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                    QStringLiteral(" da impressora !"));
        falha.setContext(e.technicalText());
        throw falha;
    }
}

void EnviarSpoolerRaw(const QString& impressora, const QString& dados) {
    print::Spooler::setServer(LibrarySettings::cupsServer());
    print::Spooler::selectPrinterContaining(impressora);
    print::Spooler::printRaw(print::Spooler::currentPrinter(), dados.toUtf8(),
                             QStringLiteral("Spooler Document Name"));
}
