// The framed box every console window is drawn with, and the one-line
// prompt built on it.
#pragma once

namespace console {

// Draws a double-line frame from (initX, initY) to (stopX, stopY) (screen
// coordinates, inclusive) with percorso set into its top edge and a black
// shadow one column left and one row down; colore on sfondo for the frame
// and title. Leaves the interior as the active window, colTEXT on sfondo,
// cursor at its top-left. Returns 0.
int win(const char* percorso, int initX, int initY, int stopX, int stopY, int colore, int sfondo,
        int colTEXT);

// A box as win draws it, then "testoOLD old" and below it " testoNEW", and
// one line read with echo into stringa, in upper case. Returns 0.
int input(const char* titolo, const char* old, const char* testoOLD, const char* testoNEW, int initX,
          int initY, int stopX, int stopY, int colore, int sfondo, int colTEXT);

}  // namespace console
