#pragma once

#include <QString>

class QObject;

// The sounds of the factory floor: the error sound of operator messages and refused readings, and
// the short sound of a code read and counted. Each comes from a sound file named by a setting
// ("error_sound", default Erro.wav; "scan_sound", default Leitura.wav, both in the library's folder
// of settings); without its file a sound is the system's beep. The files are WAV files, played on
// the ALSA device named by "sound_device" (default: ALSA's default device). Playing never waits
// for the sound and never raises; a file that cannot be played is written to the log.
enum class TSom { Erro, Leitura };

QString ArquivoSom(TSom som);
QString DispositivoSom();
// Plays the sound on a player owned by `dono` (made at its first sound).
void TocaSom(QObject* dono, TSom som);
// How many times each sound was played in this process (file or beep), and how many of them were
// the system's beep.
int SonsTocados(TSom som);
int BeepsTocados();
