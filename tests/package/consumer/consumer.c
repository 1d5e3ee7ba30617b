/* A host program in C linked against the library through its pkg-config file. */
#include <conferencia_fisica.h>

#include <stdio.h>

int main(void) {
    Ex_F_ConferenciaFisicaRedespacho(0, 1);
    LibExit();
    puts("consumer (C, pkg-config): ok");
    return 0;
}
