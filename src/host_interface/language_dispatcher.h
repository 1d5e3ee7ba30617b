#pragma once

#include <QString>
#include <QStringList>

// The translation dispatcher: numbered languages (1 "Portuguese", 2 "Spanish", 3 "English") and the
// active one. No screen of the library registers translated texts with it, so the screens keep
// their Portuguese captions whatever the active language.
class LanguageDispatcher {
public:
    int activeLanguage() const { return active_; }
    // A number outside the dispatcher's languages selects language 1.
    void setActiveLanguage(int language);
    int languageCount() const { return names_.size(); }
    QString languageName(int language) const { return names_.value(language - 1); }

private:
    QStringList names_{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    int active_ = 1;
};
