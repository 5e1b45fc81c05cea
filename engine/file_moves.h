// Putting finished files in their places, and their times: copying a file
// or part of one, a new file taking an old one's name, abandoning a
// half-written output, and the DOS packed time a file carries.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/dos_time.h"

namespace engine {

// Copies source to destination, giving it timestamp when that is not 0.
// 0 done, 2 source cannot be opened; a failed write ends the program.
int copy_file(const char* destination, const char* source, std::uint32_t timestamp);

// Copies the first length bytes of the file open as from to the end of
// the file open as to (in the kernel where it can). False when a read or
// write failed.
bool copy_bytes(int from, int to, std::uint64_t length);

// Puts the file new_name in the place of old_name (rename, else copy),
// giving it timestamp first when that is not 0.
void replace(const char* old_name, const char* new_name, std::uint32_t timestamp);

// Abandons a half-written output: closes both streams, deletes the file.
void kill_dest(std::FILE* input, std::FILE* output, const char* filename);

// DOS packed local time of the stream's file (date high, time low); 0 when
// it cannot be read.
std::uint32_t get_filetime(std::FILE* stream);
void set_filetime(std::FILE* stream, std::uint32_t timestamp);

// Conversions between DOS packed local time and seconds since 1970.
using common::dos_time_from_unix;
using common::unix_time_from_dos;

}  // namespace engine
