/*
 * Keeps a list of labels to print and starts one engine run for each, a slice at a time from the
 * event loop. Sending or resending puts entry indices in a queue that continuar drains through
 * iniciar. Reports come back by run number, are matched to an entry through a hash, and end in
 * mudarEstado, which also keeps the count of unprinted labels.
 */
#include "label_engine/fila_etiquetas.h"

#include <QTimer>
#include <optional>
#include <algorithm>

#include "label_engine/gera_etiqueta_producao.h"

using Estado = TSituacaoEtiqueta::Estado;

namespace {

// The count in mudarEstado and the selection in reimprimirNaoImpressas both rest on this test, so
// they stay in step.
bool naoImpressa(Estado e) {
    return e == Estado::Cancelada || e == Estado::NaoImpressa;
}

}  // namespace

TFilaEtiquetas::TFilaEtiquetas(QObject* parent)
    : QObject(parent), acompanhamento_(new TAcompanhamentoEtiquetas(this)), acao_(std::make_shared<TCliqueImpressao>()) {
    connect(acompanhamento_, &TAcompanhamentoEtiquetas::atualizada, this,
            [this](const TSituacaoEtiqueta& s) { situacao(s); });
    connect(acompanhamento_, &TAcompanhamentoEtiquetas::encerrada, this, [this](qint32 id) { encerrada(id); });
}

void TFilaEtiquetas::novaAcao() {
    acao_ = std::make_shared<TCliqueImpressao>();
}

void TFilaEtiquetas::iniciar(int indice, const platform::ConnectionParams& conexao) {
    Entrada& e = entradas_[indice];
    // The request is shared by its item's entries, so the run's own fields are set on a copy.
    TEtiqueta pedido = *e.pedido;
    pedido.acompanhamento = acompanhamento_;
    pedido.idAcompanhamento = e.id;
    pedido.clique = e.acao;
    CriarEtq(pedido, false, conexao);
}

void TFilaEtiquetas::enfileirar(const TEtiqueta& pedido, int quantidade, const QString& descricao) {
    if (quantidade <= 0) return;
    // Checked before any entry is added, so a refusal leaves the list as it was.
    ConferirConexaoEtiquetas();
    auto compartilhado = std::make_shared<const TEtiqueta>(pedido);
    const int primeira = int(entradas_.size());
    entradas_.reserve(primeira + quantidade);
    for (int i = 0; i < quantidade; ++i) {
        Entrada e;
        e.id = ++ultimaExecucao_;
        e.descricao = descricao;
        e.etiqueta = i + 1;
        e.total = quantidade;
        e.pedido = compartilhado;
        e.acao = acao_;
        indices_.insert(e.id, int(entradas_.size()));
        entradas_.append(std::move(e));
        aIniciar_.push_back(primeira + i);
    }
    continuar();
}

void TFilaEtiquetas::continuar() {
    agendada_ = false;
    // A slice of the entries shown, and a slice of the runs queued.
    if (mostradas_ < entradas_.size()) {
        // With 250 new entries and none pending, successive passes announce 100, 100 and 50.
        const int n = int(std::min<qsizetype>(kFatia, entradas_.size() - mostradas_));
        const int primeira = int(mostradas_);
        mostradas_ += n;
        emit adicionadas(primeira, n);
    }
    // The session's connection as it stands now serves the slice's runs (it is read once).
    std::optional<platform::ConnectionParams> conexao;
    for (int feitas = 0; feitas < kFatia && !aIniciar_.empty(); ++feitas) {
        const int i = aIniciar_.front();
        aIniciar_.pop_front();
        try {
            if (!conexao) conexao = ParametrosConexaoEtiquetas();
            iniciar(i, *conexao);
        } catch (const platform::Error& erro) {
            // What could not be queued did not print.
            mudarEstado(i, Estado::NaoImpressa, erro.message());
            for (int resto : aIniciar_) mudarEstado(resto, Estado::NaoImpressa, erro.message());
            aIniciar_.clear();
        }
    }
    if ((mostradas_ < entradas_.size() || !aIniciar_.empty()) && !agendada_) {
        agendada_ = true;
        QTimer::singleShot(0, this, [this] { continuar(); });
    }
}

int TFilaEtiquetas::reimprimirNaoImpressas() {
    QList<int> reenviar;
    for (int i = 0; i < entradas_.size(); ++i)
        if (naoImpressa(entradas_[i].estado)) reenviar << i;
    if (reenviar.isEmpty()) return 0;
    ConferirConexaoEtiquetas();
    // The old action may have its printer marked unavailable, which would stop the resent runs
    // before they print.
    novaAcao();
    for (int i : reenviar) {
        Entrada& e = entradas_[i];
        // Dropping the old number makes situacao and encerrada ignore late reports of the earlier
        // run.
        indices_.remove(e.id);
        e.id = ++ultimaExecucao_;
        e.acao = acao_;
        indices_.insert(e.id, i);
        e.numeroCaixa.clear();
        mudarEstado(i, Estado::Aguardando, QString());
        aIniciar_.push_back(i);
    }
    continuar();
    return int(reenviar.size());
}

void TFilaEtiquetas::mudarEstado(int indice, Estado estado, const QString& motivo) {
    Entrada& e = entradas_[indice];
    // Must come before the state is overwritten, since it compares new with old: Cancelada to
    // Aguardando adds 0 - 1 = -1, Cancelada to NaoImpressa adds 0.
    naoImpressas_ += (naoImpressa(estado) ? 1 : 0) - (naoImpressa(e.estado) ? 1 : 0);
    e.estado = estado;
    e.motivo = motivo;
    emit atualizada(indice);
}

void TFilaEtiquetas::situacao(const TSituacaoEtiqueta& s) {
    const auto it = indices_.constFind(s.idAcompanhamento);
    if (it == indices_.constEnd()) return;
    // A report without a box number keeps the one already shown.
    if (!s.numeroCaixa.isEmpty()) entradas_[*it].numeroCaixa = s.numeroCaixa;
    mudarEstado(*it, s.estado, s.motivo);
}

// Relies on the run delivering its last outcome before its end: an entry still waiting or printing
// here got none, and becoming NaoImpressa lets it be sent again.
void TFilaEtiquetas::encerrada(qint32 id) {
    const auto it = indices_.constFind(id);
    if (it == indices_.constEnd()) return;
    const Estado estado = entradas_[*it].estado;
    // A run that ended before its label's outcome was known did not print it.
    if (estado == Estado::Aguardando || estado == Estado::Imprimindo)
        mudarEstado(*it, Estado::NaoImpressa, QStringLiteral("a impressão terminou antes desta etiqueta"));
}
