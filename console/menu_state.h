// The console's global state: the menu's fields and what the pickers,
// editors and browsers read and write; F2 hands them to the dispatch job
// as one value (console/menu_job.h). Lives for the whole run; reset() puts it
// back as at program start (for tests), with the listing file's default
// places.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace console {

constexpr int kRowWidth = 80;
constexpr int kSiglaWidth = 40;  // 39 characters and the terminator
constexpr int kTableWidth = 50;  // rows of main's send table
constexpr int kNameWidth = 18;   // rows of tipoC

// Split sizes the menu accepts; others become the AUTOQX standard.
constexpr std::int32_t kBytesMin = 1000;
constexpr std::int32_t kBytesMax = 32000;
constexpr std::int32_t kBytesAutoqx = 5850;
constexpr std::int32_t kBytesDefault = 10000;

// Rows of buf that hold the menu's fields.
enum BufRow {
  kRowFile = 3,  // file to send
  kRowLabel = 4,
  kRowCategory = 5,  // "Type file"
  kRowComputer = 6,  // computer code
  kRowDestination = 7,
  kRowInclude = 8,  // text file to include
};

extern const char versione[5];
extern const char send[6][kTableWidth];
extern const char tipoC[23][kNameWidth];

extern char sigla[kSiglaWidth];
extern std::int32_t bytes;
extern char buf[12][kRowWidth];
extern int ii;                                           // send type, always 0
extern int hh;                                           // output type (dispatch/output_types.h)
// The Linux mailbox's import file (a host path) that "Import in FBB" feeds:
// from --import or the mailbox's configuration; empty: MAIL.IN.
extern std::string fbb_import;
extern int hc;                                           // computer, index into tipoC
extern int select;                                       // menu row under the marker, 1-10
extern int conferma;                                     // last key read on the menu
extern long t, tempo;                                    // current poll; last key (idle timer)
extern long ttt;                                         // program start
extern int recovery_parts;                               // sent after the file's (zoq --recovery N)
extern int curX, curY;                                   // cursor at program start
extern unsigned char buffer[4096];                       // the screen at program start
extern long lung, file_long;                             // size of the file to send (wide: files over 2 GB)
extern char fileSCELTO[kRowWidth];                       // a file browser's result
extern int drive;
extern platform::dfree freeD;
extern long long avail;          // free bytes; wide, since today's disks overflow 32 bits
extern platform::ffblk ffblk;    // the chosen file's directory entry
extern char stringa[kRowWidth];  // the last input prompt's answer
// The words of the last label line. The first survives a line of blanks,
// which then rebuilds the label from the first word entered before.
constexpr int kLabelSlots = 8;
extern std::array<std::string, kLabelSlots> h;

void reset();

// Puts text into a fixed-width field, cut to what the field holds.
template <std::size_t N>
void copy_row(char (&row)[N], std::string_view text) {
  std::snprintf(row, N, "%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace console
