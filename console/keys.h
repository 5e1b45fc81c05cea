// Key input for the modal boxes.
#pragma once

namespace console {

// The next key; the zero some BIOS reads give is passed over.
int next_key();

}  // namespace console
