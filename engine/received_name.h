// Names that arrive in received files (part headers, index info, error
// reports, correction files) never choose a directory: they are reduced to
// a plain 8.3 file name in the current directory before anything is opened
// or created.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Drops any drive and directory, cleans name and extension as the encoder
// cleans its own names (lower case, 7-bit, no characters DOS refuses) and
// cuts them to 8 and 3 characters. Empty when no usable name is left.
// Names the encoder wrote come back unchanged (in lower case).
std::string received_file_name(std::string_view received);

// The part before the extension of received_file_name(received).
std::string received_base_name(std::string_view received);

}  // namespace engine
