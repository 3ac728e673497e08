// The screen kit: runs of one character, coloured characters and the tool's framed panel.
#pragma once

#include "console/screen.h"

namespace schermo {

// Code page 437 pieces of the panel.
inline constexpr char kAngoloAltoSx = '\xC9';   // ╔
inline constexpr char kAngoloAltoDx = '\xBB';   // ╗
inline constexpr char kVerticale = '\xBA';      // ║
inline constexpr char kAngoloBassoSx = '\xC8';  // ╚
inline constexpr char kAngoloBassoDx = '\xBC';  // ╝
inline constexpr char kTeeSx = '\xCC';          // ╠
inline constexpr char kTeeDx = '\xB9';          // ╣
inline constexpr int kOrizzontale = 205;        // ═

// Writes ch n times at the cursor through formatted output; nothing for n <= 0. Gives 1.
int rigac(console::Screen& s, int n, char ch);

// Writes ch in attribute attr at the cursor and moves the cursor one column right, with no wrap
// (after column 80 the cursor stands at column 81).
void dcolor(console::Screen& s, char ch, unsigned char attr);

// dcolor for each character of the NUL-terminated string testo.
void colore(console::Screen& s, const char* testo, unsigned char attr);

// One piece of a frame (a corner, tee or side) through formatted output, as a one-character
// string.
void pezzo(console::Screen& s, char ch);

// Clears the screen and draws the panel: 79 columns by 20 rows, title on row 2, separator on 3.
void cornice(console::Screen& s);

}  // namespace schermo
