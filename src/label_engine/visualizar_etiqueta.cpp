#include "label_engine/visualizar_etiqueta.h"

#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "platform/print/ansi_encoding.h"

QByteArray BytesArquivoPorta(const QStringList& linhas, const QString& codificacao) {
    return platform::print::encodeAnsi(linhas.join(QString()) + QStringLiteral("\r\n"), codificacao);
}

TPreviaEtiqueta VisualizarEtiqueta(const TEtiqueta& pedido) {
    TEtiqueta etiqueta = pedido;
    etiqueta.dataBaseName = kDataBase;
    etiqueta.acompanhamento = nullptr;
    // A run that is never started: its steps work on the calling thread's connection.
    TGeraEtiquetaTesteira run(etiqueta, false, platform::ConnectionParams{}, nullptr);
    TPreviaEtiqueta previa;
    run.previa = &previa;
    run.etiqueta.iteracaoEtiquetas = 1;
    if (run.etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") && run.etiqueta.numeroCaixa.isEmpty())
        run.etiqueta.numeroCaixa = run.GerarNumeroCaixa();
    previa.numeroCaixa = run.etiqueta.numeroCaixa;
    run.ImprimirEtiqueta(0);
    if (!previa.codigoImpressora) {
        previa.codificacao = LibrarySettings::printEncoding();
        previa.bytesPorta = BytesArquivoPorta(previa.linhas, previa.codificacao);
    }
    return previa;
}
