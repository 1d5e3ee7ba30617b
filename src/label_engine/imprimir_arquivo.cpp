// Sending the print file of an export layout: to a printer port (a device, a file, a network
// printer, a text job, or the spooler for "GENERIC"), or as a job of a printer of the spooler. Both
// tell the operator what went wrong and never raise.

#include "host_interface/library_settings.h"
#include "label_engine/etiqueta_zpl.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "platform/print/ansi_encoding.h"
#include "platform/print/port_writer.h"
#include "platform/print/print_error.h"
#include "platform/print/print_file.h"
#include "platform/print/spooler.h"
#include "platform/print/text_job.h"

using namespace platform;
using platform::print::Stage;

// Prints the file in three steps: readPrintFile loads it whole, its lines are joined into one
// text, and that text goes out by the route the port name selects. The result is inverted: true
// means failure, which is why imprimirExportacao negates it.
bool TGeraEtiquetaTesteira::ImprimirArquivoPorta(const QString& arquivo, const QString& porta) {
    // Reset for each file, because this flag is also the return value and an earlier label's
    // failure would otherwise be reported for this one.
    disparaSomErro = false;
    auto avisa = [this](const QString& texto) { Mensagem(texto, 20, true); };
    const print::PrintFileRead lido = print::readPrintFile(arquivo);
    // A missing file fails without a message. imprimirExportacao relies on this when it passes an
    // empty name for a print file that was never written.
    if (lido.status == print::PrintFileRead::Status::Missing) {
        disparaSomErro = true;
        return true;
    }
    const QString codificacao = LibrarySettings::printEncoding();
    const QString aspas = QStringLiteral("\"") + arquivo + QStringLiteral("\"!");

    // The file's lines, joined without their line breaks.
    QString conteudo;
    if (lido.status == print::PrintFileRead::Status::NotAFile) {
        avisa(QStringLiteral("Problemas ao acessar o arquivo de impressão ") + aspas);
    } else {
        try {
            QString texto = print::decodeAnsi(lido.bytes, codificacao);
            // Both halves of a line break go: "A\r\nB\r\n" becomes "AB". The port and text job
            // routes then add a single "\r\n" at the end of the whole text.
            texto.remove(QLatin1Char('\r'));
            conteudo = texto.split(QLatin1Char('\n')).join(QString());
        } catch (const Error&) {
            avisa(QStringLiteral("Problemas ao ler o arquivo de impressão ") + aspas);
        }
        // A read that broke off is reported, yet the bytes that did arrive are already in conteudo
        // and are still sent below.
        if (lido.status == print::PrintFileRead::Status::Failed)
            avisa(QStringLiteral("Problemas ao ler o arquivo de impressão ") + aspas);
    }

    // A network label printer that says it cannot print gets no bytes (the operator was told).
    if (!conteudo.isEmpty() && !impressoraPronta()) return true;
    // Empty content opens no port and adds no message, so the result then depends only on the
    // warnings given above.
    if (!conteudo.isEmpty()) {
        const QString abrir =
            QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !");
        const QString enviar = QStringLiteral("Problemas ao enviar dados para a impressora !");
        const QString fechar = QStringLiteral("Problemas ao fechar a conexão com a impressora !");
        const QString conexao = QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                                QStringLiteral(" da impressora !");
        // Besides choosing the text, this records a lost connection, so call it only for an error
        // that really occurred.
        auto mensagemDe = [&](const print::PrintError& e) {
            switch (e.stage()) {
                case Stage::Resolve:
                case Stage::Open:
                    // No label of this printer can print: the action's later runs are not made.
                    impressoraIndisponivel_ = QStringLiteral("impressora sem conexão");
                    // With impressoraIndisponivel_ filled, the next call of impressoraPronta in
                    // this run returns false and no further bytes are sent.
                    semConexao_ = true;
                    return abrir;
                case Stage::Write:
                    return enviar;
                case Stage::Close:
                    return fechar;
                default:
                    return conexao;
            }
        };
        try {
            // GENERIC is matched in any letter case, but TSPRN and PRN only in capitals: "prn"
            // falls through to the port writer.
            if (porta.toUpper() == QLatin1String("GENERIC")) {
                EnviarSpoolerRaw(porta, conteudo);
            } else if (porta == QLatin1String("TSPRN") || porta == QLatin1String("PRN")) {
                print::Spooler::setServer(LibrarySettings::cupsServer());
                print::printTextJob(print::Spooler::currentPrinter(), conteudo + QStringLiteral("\r\n"));
            } else {
                print::PortWriter saida;
                // alvoDaPorta keeps each resolved port for later labels. A port that fails to
                // resolve is not kept, and its error reaches the outer handlers.
                saida.open(alvoDaPorta(porta));
                // The write has its own handler so that the close below still runs after a failed
                // write.
                try {
                    saida.write(print::encodeAnsi(conteudo + QStringLiteral("\r\n"), codificacao));
                } catch (const print::PrintError& e) {
                    avisa(mensagemDe(e));
                }
                try {
                    saida.close();
                } catch (const print::PrintError& e) {
                    // A printer that hung up is told once, by the write's message.
                    if (!disparaSomErro) avisa(mensagemDe(e));
                }
            }
        } catch (const print::PrintError& e) {
            avisa(mensagemDe(e));
        } catch (const Error&) {
            // An error without a stage gets the general connection text and, unlike a failed open,
            // does not mark the printer as unavailable.
            avisa(conexao);
        }
    }
    return disparaSomErro;
}

// Returns 0 on success and a nonzero code on failure, the opposite sense to a bool. An empty
// impressora means the spooler's current printer.
int TGeraEtiquetaTesteira::ImprimirArquivoSpooler(const QString& arquivo, const QString& impressora) {
    const QString codigoTecnico = QStringLiteral("\r\rCódigo Técnico do Erro => ");
    try {
        // The server is set first, since both the printer lookup and the job depend on it.
        print::Spooler::setServer(LibrarySettings::cupsServer());
        const QString nome = impressora.isEmpty() ? print::Spooler::currentPrinter() : impressora;
        print::Spooler::submitFile(arquivo, nome);
        return 0;
    } catch (const print::PrintError& e) {
        // An error whose own code is 0 must not look like success: 0 becomes -1, while 5 stays 5.
        const int codigo = e.code() != 0 ? e.code() : -1;
        QString texto;
        switch (e.stage()) {
            case Stage::AddJob:
                texto = QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") +
                        codigoTecnico + QString::number(codigo);
                break;
            case Stage::Transfer:
                texto = QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") +
                        codigoTecnico + QString::number(codigo);
                break;
            case Stage::Schedule:
                texto = QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") +
                        codigoTecnico + QString::number(codigo);
                break;
            // Failures at other stages are all shown as a missing default printer, without the
            // technical code, though the code is still returned.
            default:
                texto = QStringLiteral("Impressora Padrão não localizada !") + QStringLiteral("\r") +
                        QStringLiteral(
                            "Caso não exista impressora Padrão Instale uma ou use impressão diretamente para "
                            "porta da Impressora selecionando por exemplo a porta \"LPT1\"!");
                break;
        }
        Mensagem(texto, 9, true);
        return codigo;
    } catch (const Error&) {
        Mensagem(QStringLiteral("Impressora Padrão não localizada !") + QStringLiteral("\r") +
                     QStringLiteral(
                         "Caso não exista impressora Padrão Instale uma ou use impressão diretamente para "
                         "porta da Impressora selecionando por exemplo a porta \"LPT1\"!"),
                 9, true);
        return -1;
    }
}
