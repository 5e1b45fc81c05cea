#include "console/menu_state.h"

#include <cstring>

#include "console/listing_file.h"

namespace console {

const char versione[5] = "1.11";
const char send[6][kTableWidth] = {"Send Split File"};
const char tipoC[23][kNameWidth] = {
    "IBM-Ms Dos", "ATARI St",      "COMMODOR Amiga", "COMMODOR C64-128",
    "APPLE Mac",  "SPECTRUM-ZX81", "Standard MSX",   "HP48",
};

char sigla[kSiglaWidth];
std::int32_t bytes;
char buf[12][kRowWidth];
int ii, hh, hc, select, conferma;
std::string fbb_import;
long t, tempo, ttt;
int recovery_parts;
int curX, curY;
unsigned char buffer[4096];
long lung, file_long;
char fileSCELTO[kRowWidth];
int drive;
platform::dfree freeD;
long long avail;
platform::ffblk ffblk;
char stringa[kRowWidth];
std::array<std::string, kLabelSlots> h;

void reset() {
  std::memset(sigla, 0, sizeof sigla);
  bytes = 0;
  std::memset(buf, 0, sizeof buf);
  ii = hh = hc = conferma = 0;
  fbb_import.clear();
  select = 1;
  t = tempo = ttt = 0;
  recovery_parts = 0;
  curX = curY = 1;
  std::memset(buffer, 0, sizeof buffer);
  lung = file_long = 0;
  std::memset(fileSCELTO, 0, sizeof fileSCELTO);
  drive = 0;
  freeD = platform::dfree{};
  avail = 0;
  ffblk = platform::ffblk{};
  std::memset(stringa, 0, sizeof stringa);
  h = {};
  ListingFile::set_default_places({}, {});
}

}  // namespace console
