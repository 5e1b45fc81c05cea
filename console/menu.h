// The main menu: ten rows walked with the arrow keys, Enter to change a
// row, F2 to start the dispatch job, Esc or 60 idle seconds to leave.
#pragma once

namespace console {

constexpr int kMenuRows = 10;
constexpr long kIdleSeconds = 60;

// Draws the menu and runs its keys; ends only through uscita.
[[noreturn]] void menu();

// Draws the whole menu (the part count included) and starts the idle timer.
void draw_menu();

}  // namespace console
