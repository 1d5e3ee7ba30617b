#pragma once

#include <QLocale>
#include <QString>

namespace platform::ui {

// Qt's own texts (standard buttons, the edit menu of text boxes, key names) in the workstation's
// language: Qt's translation files of that language (qtbase, qtmultimedia) and, for Portuguese,
// the key names and captions that those files leave in English ("Return") or that a machine
// without the files would show. A host that has already installed translations of Qt's texts keeps
// them: nothing is installed over them. Idempotent; removeQtTranslations takes away only what this
// installed, never a translator of the host.
void installQtTranslations(const QLocale& locale = QLocale::system());
void removeQtTranslations();
// True while translators installed by installQtTranslations are in place.
bool qtTranslationsInstalled();

// Captions of the standard buttons the library's dialogs show, in Portuguese whatever translators
// are installed.
QString captionYes();     // "&Sim"
QString captionNo();      // "&Não"
QString captionOk();      // "OK"
QString captionCancel();  // "Cancelar"

}  // namespace platform::ui
