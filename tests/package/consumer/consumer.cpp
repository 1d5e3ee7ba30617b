// A host program linked against the library: it calls the entry points that need no application
// object (without one the screen does not open) and releases the library.
#include <conferencia_fisica.h>

#include <cstdio>

int main() {
    void (*dbSync)(uintptr_t, hDBIDb, uintptr_t) = DBSync;
    Ex_F_ConferenciaFisicaRedespacho(0, 1);
    LibExit();
    std::printf("consumer (C++, find_package): %s\n", dbSync ? "ok" : "no DBSync");
    return dbSync ? 0 : 1;
}
