#include "forms_framework/sons.h"

#include <QApplication>
#include <QAtomicInt>
#include <QFileInfo>
#include <QStandardPaths>

#include "host_interface/library_settings.h"
#include "platform/db/log.h"
#include "platform/ui/sound_player.h"

namespace {
QAtomicInt beeps;
QAtomicInt erros;
QAtomicInt leituras;

QString pastaPadrao() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\work\\");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kavro/");
#endif
}
}  // namespace

QString ArquivoSom(TSom som) {
    if (som == TSom::Erro)
        return LibrarySettings::value(QStringLiteral("error_sound"),
                                      pastaPadrao() + QStringLiteral("Erro.wav"));
    return LibrarySettings::value(QStringLiteral("scan_sound"),
                                  pastaPadrao() + QStringLiteral("Leitura.wav"));
}

QString DispositivoSom() {
    return LibrarySettings::value(QStringLiteral("sound_device"), platform::ui::SoundPlayer::defaultDevice());
}

void TocaSom(QObject* dono, TSom som) {
    (som == TSom::Erro ? erros : leituras).ref();
    try {
        const QString arquivo = ArquivoSom(som);
        if (QFileInfo::exists(arquivo)) {
            const QString nome =
                som == TSom::Erro ? QStringLiteral("PlayerErro") : QStringLiteral("PlayerLeitura");
            auto* player = dono->findChild<platform::ui::SoundPlayer*>(nome, Qt::FindDirectChildrenOnly);
            if (!player) {
                player = new platform::ui::SoundPlayer(dono);
                player->setObjectName(nome);
            }
            // does not wait for the sound to end; a sound that cannot play is only logged
            if (!player->play(arquivo, DispositivoSom()))
                qCWarning(platform::log::ui).noquote()
                    << QStringLiteral("sound not played: ") + player->error();
        } else {
            beeps.ref();
            QApplication::beep();
        }
    } catch (...) {
        // a sound never stops what it accompanies
    }
}

int SonsTocados(TSom som) {
    return (som == TSom::Erro ? erros : leituras).loadRelaxed();
}

int BeepsTocados() {
    return beeps.loadRelaxed();
}
