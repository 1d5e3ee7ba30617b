#pragma once

#include <QString>
#include <memory>

#include "platform/print/target.h"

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

    // The printer port map: the [ports] section of the settings file ("LPT1=socket://10.0.0.5:9100",
    // "COM1=/dev/ttyS0", "ETIQUETAS=cups://Zebra"), then the variables KAVRO_PORTS_<NAME>, which win;
    // with the folder in which a typed port may be a regular file ("print_to_file_dir").
    static platform::print::PortMap portMap();
    // The code page of print files ("print_encoding"; Windows-1252 unless a plant needs another).
    static QString printEncoding();
    // The CUPS scheduler to print through ("cups_server"; empty: the system's).
    static QString cupsServer();
    // Starts the library's log (platform/db/log.h) in the folder "log_dir" (default: the user's state
    // folder, ~/.local/state/kavro) at the level "log_level" (error, warning, info, debug; default
    // info). A level it does not know is logged as such, and info is used.
    static void startLog();

    // While one lives, the settings read on its thread are read once: the first read of a key, and
    // of the port map, is kept and given again, so that a run of labels does not read the file and
    // the environment for every label. A setting changed meanwhile is seen by the next snapshot.
    // Snapshots on a thread that already has one do nothing.
    class Snapshot {
    public:
        struct Values;
        Snapshot();
        // A snapshot whose reads are kept in `shared` (made when empty), so that snapshots of
        // several runs, one after the other on any thread, read each setting once.
        explicit Snapshot(std::shared_ptr<Values>& shared);
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        std::shared_ptr<Values> values_;
    };
};
