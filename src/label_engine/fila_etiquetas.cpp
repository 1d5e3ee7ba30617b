#include "label_engine/fila_etiquetas.h"

#include "label_engine/gera_etiqueta_producao.h"

using Estado = TSituacaoEtiqueta::Estado;

namespace {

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

void TFilaEtiquetas::iniciar(int indice) {
    Entrada& e = entradas_[indice];
    TEtiqueta pedido = *e.pedido;
    pedido.acompanhamento = acompanhamento_;
    pedido.idAcompanhamento = e.id;
    pedido.clique = acao_;
    CriarEtq(pedido, false);
}

void TFilaEtiquetas::enfileirar(const TEtiqueta& pedido, int quantidade, const QString& descricao) {
    if (quantidade <= 0) return;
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
        indices_.insert(e.id, int(entradas_.size()));
        entradas_.append(std::move(e));
    }
    emit adicionadas(primeira, quantidade);
    iniciarDe(primeira, primeira + quantidade);
}

void TFilaEtiquetas::iniciarDe(int primeira, int fim) {
    int i = primeira;
    try {
        for (; i < fim; ++i) iniciar(i);
    } catch (const platform::Error& erro) {
        // What could not be queued did not print.
        for (; i < fim; ++i) mudarEstado(i, Estado::NaoImpressa, erro.message());
        throw;
    }
}

int TFilaEtiquetas::reimprimirNaoImpressas() {
    QList<int> reenviar;
    for (int i = 0; i < entradas_.size(); ++i)
        if (naoImpressa(entradas_[i].estado)) reenviar << i;
    if (reenviar.isEmpty()) return 0;
    novaAcao();
    for (int i : reenviar) {
        Entrada& e = entradas_[i];
        indices_.remove(e.id);
        e.id = ++ultimaExecucao_;
        indices_.insert(e.id, i);
        e.numeroCaixa.clear();
        mudarEstado(i, Estado::Aguardando, QString());
    }
    for (int i : reenviar) iniciarDe(i, i + 1);
    return int(reenviar.size());
}

void TFilaEtiquetas::mudarEstado(int indice, Estado estado, const QString& motivo) {
    Entrada& e = entradas_[indice];
    naoImpressas_ += (naoImpressa(estado) ? 1 : 0) - (naoImpressa(e.estado) ? 1 : 0);
    e.estado = estado;
    e.motivo = motivo;
    emit atualizada(indice);
}

void TFilaEtiquetas::situacao(const TSituacaoEtiqueta& s) {
    const auto it = indices_.constFind(s.idAcompanhamento);
    if (it == indices_.constEnd()) return;
    if (!s.numeroCaixa.isEmpty()) entradas_[*it].numeroCaixa = s.numeroCaixa;
    mudarEstado(*it, s.estado, s.motivo);
}

void TFilaEtiquetas::encerrada(qint32 id) {
    const auto it = indices_.constFind(id);
    if (it == indices_.constEnd()) return;
    const Estado estado = entradas_[*it].estado;
    // A run that ended before its label's outcome was known did not print it.
    if (estado == Estado::Aguardando || estado == Estado::Imprimindo)
        mudarEstado(*it, Estado::NaoImpressa, QStringLiteral("a impressão terminou antes desta etiqueta"));
}
