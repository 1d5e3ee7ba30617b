#pragma once

#include <QString>

// Settings of the library that do not live in the database: the role password of the library's own
// connections, the printer port map, the error sound file, the CUPS server. Each key is read from
// the environment first (KAVRO_ + the key in upper case, "/" as "_": KAVRO_ROLE_PASSWORD,
// KAVRO_PORT_MAP_LPT1) and then from the settings file: the file named by KAVRO_CONFIG, or
// "conferencia_fisica.ini" in the user's configuration folder ("kavro" subfolder). The role
// password is never logged, shown or written anywhere.
class LibrarySettings {
public:
    static QString value(const QString& key, const QString& defaultValue = {});
    static QString configFile();
};
