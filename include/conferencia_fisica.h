/* The library's three entry points, called by the host program in this order:
 *   DBSync                             hand the library the host's open database connection
 *   Ex_F_ConferenciaFisicaRedespacho   open the screen "Conferência Física de Suprimentos"
 *   LibExit                            release what the library created, before unloading it
 * The host creates its QApplication before it loads the library. */
#ifndef CONFERENCIA_FISICA_H
#define CONFERENCIA_FISICA_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(CONFERENCIA_FISICA_BUILD)
#define CONFERENCIA_FISICA_EXPORT __declspec(dllexport)
#else
#define CONFERENCIA_FISICA_EXPORT __declspec(dllimport)
#endif
#else
#define CONFERENCIA_FISICA_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
class QSqlDatabase;
/* The database handle: the host's open connection, which the library uses without owning it. */
typedef QSqlDatabase* hDBIDb;
extern "C" {
#else
typedef void* hDBIDb;
#endif

/* Adopts the host's connection and its parameters (left in kavro.kavro_session). The first and
 * third arguments are ignored. A failure is raised back to the caller as a C++ exception derived
 * from std::exception. */
CONFERENCIA_FISICA_EXPORT void DBSync(uintptr_t ignored1, hDBIDb handle, uintptr_t ignored3);

/* Creates a new check screen; modal != 0 shows it modally after the server-clock check (the call
 * returns when it closes), otherwise shows it and returns at once. The first argument is ignored. */
CONFERENCIA_FISICA_EXPORT void Ex_F_ConferenciaFisicaRedespacho(uintptr_t ignored, unsigned char modal);

/* Releases the library's singletons; the host's connection stays open. */
CONFERENCIA_FISICA_EXPORT void LibExit(void);

#ifdef __cplusplus
}
#endif

#endif
