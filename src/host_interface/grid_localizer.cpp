#include "host_interface/grid_localizer.h"

#include <QFile>
#include <QTextStream>

bool GridLocalizer::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    order_.clear();
    sections_.clear();
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (!order_.contains(section)) order_ << section;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isEmpty()) continue;
        sections_[section].insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    return true;
}

bool GridLocalizer::selectLanguage(int index) {
    if (index < 0 || index >= order_.size()) return false;
    selected_ = order_.at(index);
    return true;
}

QString GridLocalizer::text(const QString& id, const QString& fallback) const {
    if (!active_ || selected_.isEmpty()) return fallback;
    return sections_.value(selected_).value(id, fallback);
}
