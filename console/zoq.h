// The console program: start screen, settings, detection of the mailbox
// program in use, then the main menu.
#pragma once

#include <string>

namespace console {

// Runs until the program ends (through uscita); does not return.
// import_option: zoq --import PATH, the import file of this run; empty when
// not given.
[[noreturn]] void main(int argc, char** argv, const std::string& import_option = {});

// Every subsystem's state back to program start: engine, host layer, send
// job and console. The tests call it before each run.
void reset_program();

int mouseOK();   // shows the mouse pointer; 0
void mouseKO();  // hides it

}  // namespace console
