#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Replaces the grids' own texts (menus, captions of the grid kit) from an INI file whose sections
// are languages, each holding "id=text" lines. Inactive until a file is loaded and a language chosen.
class GridLocalizer {
public:
    // Reads the file; raises nothing: an unreadable file leaves the localiser empty.
    bool loadFromFile(const QString& path);
    QStringList languages() const { return order_; }
    // Chooses the language at an index of the file (counting from 0); false when there is none.
    bool selectLanguage(int index);
    void setActive(bool active) { active_ = active; }
    bool active() const { return active_; }
    QString selectedLanguage() const { return selected_; }
    // The translation of a text id, or fallback when inactive or unknown.
    QString text(const QString& id, const QString& fallback) const;

private:
    QStringList order_;
    QHash<QString, QHash<QString, QString>> sections_;
    QString selected_;
    bool active_ = false;
};
