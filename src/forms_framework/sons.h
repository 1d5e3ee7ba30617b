#pragma once

#include <QString>

class QObject;

// The sounds of the factory floor: the error sound of operator messages and refused readings, and
// the short sound of a code read and counted. Each comes from a sound file named by a setting
// ("error_sound", default Erro.wav; "scan_sound", default Leitura.wav, both in the library's folder
// of settings); without its file a sound is the system's beep. Playing never waits for the sound
// and never raises.
enum class TSom { Erro, Leitura };

QString ArquivoSom(TSom som);
// Plays the sound on a player owned by `dono` (made at its first sound).
void TocaSom(QObject* dono, TSom som);
// How many times each sound was played in this process (file or beep), and how many of them were
// the system's beep.
int SonsTocados(TSom som);
int BeepsTocados();
