#include "supply_check/codigo_lido.h"

#include <QRegularExpression>
#include <QSet>

#include "platform/db/value.h"

namespace {

constexpr QChar kGs(0x1D);
constexpr QChar kGsVisivel(0x241D);  // how the scan field shows a GS

using Tipo = TCodigoLido::Tipo;

bool soDigitos(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

TCodigoLido invalido(const QString& texto, const QString& erro) {
    TCodigoLido c;
    c.tipo = Tipo::Invalido;
    c.texto = texto;
    c.erro = erro;
    return c;
}

// A GTIN of 8, 12, 13 or 14 digits in its 14-digit form; empty with `erro` when its check digit
// does not match.
QString gtin14(const QString& digitos, QString* erro) {
    if (!DigitoVerificadorGtinConfere(digitos)) {
        *erro = QStringLiteral(
                    "O dígito verificador do código %1 não confere (deveria ser %2): leia o código "
                    "novamente.")
                    .arg(digitos)
                    .arg(DigitoVerificadorGtin(digitos.left(digitos.size() - 1)));
        return {};
    }
    return QString(14 - digitos.size(), QLatin1Char('0')) + digitos;
}

// --- GS1 application identifiers

// How many digits the identifier starting at `s` has (2 to 4); 0 when it is not one of GS1's.
int tamanhoIdentificador(QStringView s) {
    if (s.size() < 2 || !soDigitos(s.left(2))) return 0;
    const int dois = s.left(2).toInt();
    static const QSet<int> deDois{0, 1, 2, 10, 11, 12, 13, 15, 16, 17, 20, 21, 22, 30, 37};
    if (deDois.contains(dois) || dois >= 90) return 2;
    auto tres = [&](std::initializer_list<int> validos) {
        if (s.size() < 3 || !s.at(2).isDigit()) return 0;
        const int ai = s.left(3).toInt();
        for (int v : validos)
            if (ai == v) return 3;
        return 0;
    };
    switch (dois) {
        case 23:
            return tres({235});
        case 24:
            return tres({240, 241, 242, 243});
        case 25:
            return tres({250, 251, 253, 254, 255});
        case 40:
            return tres({400, 401, 402, 403});
        case 41:
            return tres({410, 411, 412, 413, 414, 415, 416, 417});
        case 42:
            return tres({420, 421, 422, 423, 424, 425, 426, 427});
        case 71:
            return tres({710, 711, 712, 713, 714, 715, 716});
        default:
            break;
    }
    static const QSet<int> deQuatro{31, 32, 33, 34, 35, 36, 39, 70, 72, 80, 81, 82};
    if (deQuatro.contains(dois) && s.size() >= 4 && soDigitos(s.mid(2, 2))) return 4;
    return 0;
}

// The data length of identifiers GS1 fixes in advance (they need no separator after them); 0 for
// the others, whose data runs to a separator or to the end.
int tamanhoFixo(const QString& ai) {
    const int dois = ai.left(2).toInt();
    switch (dois) {
        case 0:
            return 18;
        case 1:
        case 2:
            return 14;
        case 11:
        case 12:
        case 13:
        case 15:
        case 16:
        case 17:
            return 6;
        case 20:
            return 2;
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
            return 6;
        case 41:
            return 13;
        default:
            return 0;
    }
}

int tamanhoMaximo(const QString& ai) {
    if (ai == QLatin1String("10") || ai == QLatin1String("21") || ai == QLatin1String("22")) return 20;
    if (ai == QLatin1String("30") || ai == QLatin1String("37")) return 8;
    return 90;
}

// Takes one element string (identifier and data) into the code read; false with `erro` when its
// data is not what the identifier asks for.
bool guardaElemento(TCodigoLido& c, const QString& ai, const QString& dado, QSet<QString>& vistos,
                    QString* erro) {
    const QString nome = QLatin1Char('(') + ai + QLatin1Char(')');
    if (vistos.contains(ai)) {
        *erro = QStringLiteral("O código GS1 traz o identificador %1 mais de uma vez.").arg(nome);
        return false;
    }
    vistos.insert(ai);
    const int fixo = tamanhoFixo(ai);
    if (fixo > 0 && dado.size() != fixo) {
        *erro = QStringLiteral("No código GS1 o identificador %1 deve ter %2 caracteres e tem %3.")
                    .arg(nome)
                    .arg(fixo)
                    .arg(dado.size());
        return false;
    }
    if (dado.isEmpty()) {
        *erro = QStringLiteral("No código GS1 o identificador %1 está vazio.").arg(nome);
        return false;
    }
    if (fixo == 0 && dado.size() > tamanhoMaximo(ai)) {
        *erro = QStringLiteral("No código GS1 o identificador %1 tem %2 caracteres; o máximo é %3.")
                    .arg(nome)
                    .arg(dado.size())
                    .arg(tamanhoMaximo(ai));
        return false;
    }
    // Digits only: what GS1 fixes in length (dates, weights, GTINs, locations) and the counts.
    const bool numerico = fixo > 0 || ai == QLatin1String("30") || ai == QLatin1String("37");
    if (numerico && !soDigitos(dado)) {
        *erro = QStringLiteral("No código GS1 o identificador %1 deve ter só dígitos: '%2'.").arg(nome, dado);
        return false;
    }
    if (ai == QLatin1String("01") || ai == QLatin1String("02")) {
        if (!c.gtin.isEmpty()) {
            *erro = QStringLiteral("O código GS1 traz dois GTINs, (01) e (02).");
            return false;
        }
        c.gtin = gtin14(dado, erro);
        return !c.gtin.isEmpty();
    }
    if (ai == QLatin1String("10")) {
        c.lote = dado;
    } else if (ai == QLatin1String("30") || ai == QLatin1String("37")) {
        if (c.contagem) {
            *erro = QStringLiteral("O código GS1 traz duas contagens, (30) e (37).");
            return false;
        }
        c.contagem = dado.toLongLong() * TCodigoLido::kEscala;
    } else if (ai.startsWith(QLatin1String("310")) || ai.startsWith(QLatin1String("320"))) {
        if (c.peso) {
            *erro = QStringLiteral("O código GS1 traz dois pesos líquidos.");
            return false;
        }
        const int decimais = ai.at(3).digitValue();
        qint64 valor = dado.toLongLong();
        if (decimais <= 4) {
            for (int i = decimais; i < 4; ++i) valor *= 10;
        } else {
            qint64 divisor = 1;
            for (int i = 4; i < decimais; ++i) divisor *= 10;
            if (valor % divisor != 0) {
                *erro = QStringLiteral(
                            "O peso do código GS1 %1 tem %2 casas decimais; a quantidade conferida "
                            "aceita até 4.")
                            .arg(nome)
                            .arg(decimais);
                return false;
            }
            valor /= divisor;
        }
        c.peso = valor;
        c.unidadePeso = ai.startsWith(QLatin1String("310")) ? QStringLiteral("KG") : QStringLiteral("LB");
    }
    return true;
}

// Element strings as the scanner sends them: identifier, data, and a GS after data of variable
// length (and, tolerated, after fixed-length data too).
bool leElementosGs(TCodigoLido& c, const QString& s, QString* erro) {
    QSet<QString> vistos;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s.at(i) == kGs) {
            ++i;
            continue;
        }
        const int tamanho = tamanhoIdentificador(QStringView(s).mid(i));
        if (tamanho == 0) {
            *erro = QStringLiteral("O código GS1 tem um identificador de aplicação desconhecido em '%1'.")
                        .arg(s.mid(i, 4));
            return false;
        }
        const QString ai = s.mid(i, tamanho);
        i += tamanho;
        const int fixo = tamanhoFixo(ai);
        QString dado;
        if (fixo > 0) {
            dado = s.mid(i, fixo);
            if (dado.contains(kGs)) dado = dado.left(dado.indexOf(kGs));
            i += dado.size();
        } else {
            const qsizetype fim = s.indexOf(kGs, i);
            dado = s.mid(i, fim < 0 ? -1 : fim - i);
            i += dado.size();
        }
        if (!guardaElemento(c, ai, dado, vistos, erro)) return false;
    }
    return true;
}

// Element strings as printed under the bars: "(01)07891234567895(10)LOTE".
bool leElementosImpressos(TCodigoLido& c, const QString& s, QString* erro) {
    QSet<QString> vistos;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype fecha = s.indexOf(QLatin1Char(')'), i);
        if (s.at(i) != QLatin1Char('(') || fecha < 0) {
            *erro = QStringLiteral("O código '%1' não está no formato (identificador)dado do GS1.").arg(s);
            return false;
        }
        const QString ai = s.mid(i + 1, fecha - i - 1);
        if (tamanhoIdentificador(ai) != ai.size()) {
            *erro =
                QStringLiteral("O código GS1 tem o identificador de aplicação (%1), que não existe.").arg(ai);
            return false;
        }
        const qsizetype proximo = s.indexOf(QLatin1Char('('), fecha + 1);
        const QString dado = s.mid(fecha + 1, proximo < 0 ? -1 : proximo - fecha - 1);
        if (!guardaElemento(c, ai, dado, vistos, erro)) return false;
        i = proximo < 0 ? s.size() : proximo;
    }
    return true;
}

TCodigoLido gs1(const QString& texto, const QString& elementos, bool impressos) {
    TCodigoLido c;
    c.tipo = Tipo::Gs1;
    c.texto = texto;
    QString erro;
    if (elementos.isEmpty()) return invalido(texto, QStringLiteral("O código GS1 lido está vazio."));
    if (!(impressos ? leElementosImpressos(c, elementos, &erro) : leElementosGs(c, elementos, &erro)))
        return invalido(texto, erro);
    return c;
}

// A quantity written with digits and at most one decimal point or comma, up to four decimals.
std::optional<qint64> quantidadeEscrita(const QString& s) {
    const qsizetype ponto = s.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    const QString inteiro = ponto < 0 ? s : s.left(ponto);
    const QString decimais = ponto < 0 ? QString() : s.mid(ponto + 1);
    if (!soDigitos(inteiro) || (ponto >= 0 && !soDigitos(decimais)) || decimais.size() > 4 ||
        inteiro.size() > 11)
        return std::nullopt;
    return inteiro.toLongLong() * TCodigoLido::kEscala +
           (decimais.isEmpty() ? 0
                               : (decimais + QString(4 - decimais.size(), QLatin1Char('0'))).toLongLong());
}

// "(2)<material>(Q)<quantity>" with "(C)<box number>" after it when the label prints the box number.
TCodigoLido caixa(const QString& texto) {
    const auto formato = [&] {
        return invalido(texto, QStringLiteral("A etiqueta de caixa '%1' não está no formato "
                                              "(2)material(Q)quantidade(C)caixa.")
                                   .arg(texto));
    };
    const qsizetype q = texto.indexOf(QLatin1String("(Q)"));
    if (q < 0) return formato();
    const qsizetype cx = texto.indexOf(QLatin1String("(C)"), q);
    TCodigoLido c;
    c.tipo = Tipo::Caixa;
    c.texto = texto;
    c.material = texto.mid(3, q - 3);
    const QString quantidade = texto.mid(q + 3, cx < 0 ? -1 : cx - q - 3);
    if (cx >= 0) c.numeroCaixa = texto.mid(cx + 3);
    if (!soDigitos(c.material) || (cx >= 0 && c.numeroCaixa.trimmed().isEmpty()) ||
        c.numeroCaixa.contains(QLatin1Char('(')))
        return formato();
    const std::optional<qint64> valor = quantidadeEscrita(quantidade);
    if (!valor) return formato();
    if (*valor <= 0)
        return invalido(texto, QStringLiteral("A etiqueta de caixa '%1' tem quantidade zero.").arg(texto));
    c.quantidade = *valor;
    return c;
}

}  // namespace

int DigitoVerificadorGtin(const QString& semDigito) {
    int soma = 0;
    // from the right: weights 3, 1, 3, 1, ...
    for (qsizetype i = 0; i < semDigito.size(); ++i) {
        const int d = semDigito.at(semDigito.size() - 1 - i).digitValue();
        soma += d * (i % 2 == 0 ? 3 : 1);
    }
    return (10 - soma % 10) % 10;
}

bool DigitoVerificadorGtinConfere(const QString& digitos) {
    if (!soDigitos(digitos) || digitos.size() < 8) return false;
    return digitos.back().digitValue() == DigitoVerificadorGtin(digitos.left(digitos.size() - 1));
}

TCodigoLido InterpretaCodigoLido(const QString& lido) {
    QString s = lido;
    s.replace(kGsVisivel, kGs);
    // Blanks and line ends around the code are the keyboard's, not the code's.
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == QLatin1Char('\r'))) s.chop(1);
    while (!s.isEmpty() && s.front().isSpace()) s.remove(0, 1);
    QString texto = s;
    texto.replace(kGs, kGsVisivel);
    if (s.isEmpty()) return {};
    for (QChar ch : s)
        if (ch != kGs && !ch.isPrint())
            return invalido(texto, QStringLiteral("O código lido tem caracteres de controle: leia o código "
                                                  "novamente."));

    // The scanner's symbology prefix (AIM): "]C1" is GS1-128, "]E0" an EAN, ...
    if (s.size() >= 3 && s.at(0) == QLatin1Char(']')) {
        const QString aim = s.left(3);
        const QString resto = s.mid(3);
        static const QSet<QString> gs1Aim{QStringLiteral("]C1"), QStringLiteral("]e0"), QStringLiteral("]d2"),
                                          QStringLiteral("]Q3"), QStringLiteral("]J1")};
        if (gs1Aim.contains(aim)) return gs1(texto, resto, false);
        s = resto;
    }
    if (s.startsWith(kGs)) return gs1(texto, s.mid(1), false);
    if (s.startsWith(QLatin1String("(2)"))) return caixa(texto);
    if (s.startsWith(QLatin1Char('('))) return gs1(texto, s, true);
    if (soDigitos(s)) {
        const qsizetype n = s.size();
        if (n == 8 || n == 12 || n == 13 || n == 14) {
            TCodigoLido c;
            c.tipo = Tipo::Gtin;
            c.texto = texto;
            c.gtin = gtin14(s, &c.erro);
            if (c.gtin.isEmpty()) c.tipo = Tipo::Invalido;
            return c;
        }
        if (n > 14 && tamanhoIdentificador(s) > 0) return gs1(texto, s, false);
    } else if (s.contains(kGs)) {
        return gs1(texto, s, false);
    }
    return invalido(texto,
                    QStringLiteral("'%1' não é um código de barras conhecido: nem EAN/GTIN, nem GS1-128, "
                                   "nem etiqueta de caixa.")
                        .arg(texto));
}

QString TextoQuantidade(qint64 decimosMilesimos) {
    return platform::FormatSettings::formatFloat(double(decimosMilesimos) / double(TCodigoLido::kEscala));
}
