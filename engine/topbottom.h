// The top and bottom texts that frame every part file, read from a template
// with the sections "@@TOP" and "@@BOTTOM" and written with their escapes
// (%N %O %P %Q %n %o %p %q %%) expanded for each part.
#pragma once

#include <cstdio>

namespace engine {

constexpr int kTextSize = 256;  // characters of a top or bottom text

// Reads the template into top and bottom (kTextSize + 1 characters each).
// 0, or 2 when the file cannot be opened (both texts are then empty).
int read_tb(const char* name, char* top, char* bottom);

// Writes text with its escapes expanded for part `part` of `parts`; always 0.
int top_bottom(std::FILE* out, const char* text, const char* hdrname, int part, int parts);

}  // namespace engine
