// The settings file QVX.DAT: one line, the callsign, a blank and the split
// size ("%s %ld\r\n").
#pragma once

namespace console {

extern const char kSettingsFile[];

// Reads sigla and bytes when the file opens; a missing or unreadable field
// leaves its value as it was. Returns whether the file opened.
bool load_settings();

// Writes sigla and bytes; false when the file cannot be opened for writing.
bool save_settings();

// save_settings, or the program's message, a 2-second pause and uscita.
void save_settings_or_exit();

}  // namespace console
