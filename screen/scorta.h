// The screen kit's spare routines: the 24-row panel and its coloured variant, a coloured screen
// fill and run, a leap-year test, a date check, and the scan of the listing of C:\docume~1.
#pragma once

#include "console/screen.h"

namespace schermo {

// The one word that xpdesk leaves: at most 99 characters and a NUL.
inline constexpr int kPath = 100;
extern char path[kPath];

// The panel down to row 24 with no title; the cursor left where a title of len characters
// starts when centred on row 2, at column (80 - len) / 2.
void tabella(console::Screen& s, int len);

// tabella in attribute attr, over a screen filled by colorscr.
void colortab(console::Screen& s, int len, unsigned char attr);

// Every one of the 2,000 cells blank in attribute attr, each with its own cursor move; the
// cursor left at column 1, row 1.
void colorscr(console::Screen& s, unsigned char attr);

// dcolor(ch, attr) n times; nothing for n <= 0.
void rigacol(console::Screen& s, int n, char ch, unsigned char attr);

// 1 for a leap year of the Gregorian calendar, 0 otherwise.
int annobise(int year);

// 1 for an invalid date (years 1900 to 2100 only), 0 for a valid one. Always leaves the cursor
// at column 5, row 17.
int datecontr(console::Screen& s, int day, int month, int year);

// Lists C:\docume~1 into "1.txt" there through the command layer, leaves in path the first word
// of the listing that does not begin with "ALLUSE~", and deletes "1.txt". Leaves C: current
// with the listed folder (the root of C: when there is no docume~1) as its current folder.
// When "1.txt" cannot be opened, path stays as it was.
void xpdesk();

}  // namespace schermo
