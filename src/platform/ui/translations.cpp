#include "platform/ui/translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>
#include <vector>

namespace platform::ui {

namespace {

// Portuguese for Qt's texts that its translation files leave in English or that a workstation
// without them would show: the key names of menus and shortcuts as the plants' keyboards label the
// keys, the standard buttons and the edit menu of text boxes.
class TraducoesPortugues : public QTranslator {
public:
    TraducoesPortugues() {
        const auto add = [this](const char* context, const char* source, const char* translation) {
            texts_.insert(QString::fromLatin1(context) + QChar(0) + QString::fromLatin1(source),
                          QString::fromUtf8(translation));
        };
        // Key names (QKeySequence::toString).
        add("QShortcut", "Return", "Enter");
        add("QShortcut", "Enter", "Enter");
        add("QShortcut", "Esc", "Esc");
        add("QShortcut", "Del", "Del");
        add("QShortcut", "Ins", "Ins");
        add("QShortcut", "Backspace", "Backspace");
        add("QShortcut", "Space", "Espaço");
        add("QShortcut", "Ctrl", "Ctrl");
        add("QShortcut", "Shift", "Shift");
        add("QShortcut", "Alt", "Alt");
        add("QShortcut", "Home", "Home");
        add("QShortcut", "End", "End");
        add("QShortcut", "PgUp", "PgUp");
        add("QShortcut", "PgDown", "PgDn");
        // Standard buttons (QMessageBox, QDialogButtonBox).
        add("QPlatformTheme", "OK", "OK");
        add("QPlatformTheme", "&Yes", "&Sim");
        add("QPlatformTheme", "&No", "&Não");
        add("QPlatformTheme", "Cancel", "Cancelar");
        add("QPlatformTheme", "Close", "Fechar");
        add("QPlatformTheme", "Yes to &All", "Sim para &todos");
        add("QPlatformTheme", "N&o to All", "Nã&o para todos");
        add("QPlatformTheme", "Abort", "Abortar");
        add("QPlatformTheme", "Retry", "Tentar novamente");
        add("QPlatformTheme", "Ignore", "Ignorar");
        add("QPlatformTheme", "Apply", "Aplicar");
        add("QPlatformTheme", "Save", "Salvar");
        add("QPlatformTheme", "Help", "Ajuda");
        // The edit menu of one-line and multi-line text boxes.
        for (const char* context : {"QLineEdit", "QWidgetTextControl"}) {
            add(context, "&Undo", "&Desfazer");
            add(context, "&Redo", "&Refazer");
            add(context, "Cu&t", "Recor&tar");
            add(context, "&Copy", "&Copiar");
            add(context, "&Paste", "&Colar");
            add(context, "Delete", "Excluir");
            add(context, "Select All", "Selecionar tudo");
            add(context, "Copy &Link Location", "Copiar &endereço do link");
        }
    }

    bool isEmpty() const override { return texts_.isEmpty(); }
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !source) return {};
        return texts_.value(QString::fromLatin1(context) + QChar(0) + QString::fromUtf8(source));
    }

private:
    QHash<QString, QString> texts_;
};

std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// Whether translations of Qt's own texts are in place already (the host's).
bool hostTranslatesQt() {
    const char* const probes[][2] = {
        {"QPlatformTheme", "&Yes"}, {"QLineEdit", "&Undo"}, {"QShortcut", "Return"}};
    for (const auto& p : probes)
        if (QCoreApplication::translate(p[0], p[1]) != QLatin1String(p[1])) return true;
    return false;
}

}  // namespace

void installQtTranslations(const QLocale& locale) {
    auto* app = QCoreApplication::instance();
    if (!app || !installed().empty() || hostTranslatesQt()) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* file : {"qtbase", "qtmultimedia"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(locale, QString::fromLatin1(file), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator.get()))
            installed().push_back(std::move(translator));
    }
    if (locale.language() == QLocale::Portuguese) {
        // Installed last, so it is asked first; it answers only the texts it knows.
        auto proprias = std::make_unique<TraducoesPortugues>();
        if (QCoreApplication::installTranslator(proprias.get())) installed().push_back(std::move(proprias));
    }
}

void removeQtTranslations() {
    auto& translators = installed();
    if (QCoreApplication::instance())
        for (const auto& t : translators) QCoreApplication::removeTranslator(t.get());
    translators.clear();
}

bool qtTranslationsInstalled() {
    return !installed().empty();
}

QString captionYes() {
    return QStringLiteral("&Sim");
}
QString captionNo() {
    return QStringLiteral("&Não");
}
QString captionOk() {
    return QStringLiteral("OK");
}
QString captionCancel() {
    return QStringLiteral("Cancelar");
}

}  // namespace platform::ui
