/*
 * Plain characters go through s.print in the screen's current attribute, as does the whole panel,
 * while coloured ones are stored with write_cell and the cursor is then moved on by hand.
 */
#include "screen/kit.h"

namespace schermo {

int rigac(console::Screen& s, int n, char ch) {
  for (int i = 0; i < n; ++i) s.print("%c", ch);
  return 1;
}

void dcolor(console::Screen& s, char ch, unsigned char attr) {
  int col, row;
  s.cursor(col, row);
  s.write_cell(static_cast<unsigned char>(ch), attr);
  s.set_cursor(col + 1, row);
}

void colore(console::Screen& s, const char* testo, unsigned char attr) {
  for (const char* c = testo; *c; ++c) dcolor(s, *c, attr);
}

void pezzo(console::Screen& s, char ch) {
  const char testo[2] = {ch, '\0'};
  s.print("%s", testo);
}

void cornice(console::Screen& s) {
  s.clear();
  s.move(1, 1);
  pezzo(s, kAngoloAltoSx);
  s.move(2, 1);
  rigac(s, 77, static_cast<char>(kOrizzontale));
  pezzo(s, kAngoloAltoDx);
  for (int riga = 2; riga <= 19; ++riga) {
    s.move(1, riga);
    pezzo(s, kVerticale);
    // 1 + 77 + 1 cells end at column 79, so the cursor stops at 80 and no row wraps.
    rigac(s, 77, ' ');
    pezzo(s, kVerticale);
  }
  s.move(1, 20);
  pezzo(s, kAngoloBassoSx);
  rigac(s, 77, static_cast<char>(kOrizzontale));
  pezzo(s, kAngoloBassoDx);
  s.move(25, 2);
  s.print("CONFRONTO DIRECTORY v1.1");
  // Drawn last, over the sides the loop left on row 3.
  s.move(1, 3);
  pezzo(s, kTeeSx);
  rigac(s, 77, static_cast<char>(kOrizzontale));
  pezzo(s, kTeeDx);
}

}  // namespace schermo
