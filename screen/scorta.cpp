#include "screen/scorta.h"

#include <cstring>

#include "console/commands.h"
#include "console/textfile.h"
#include "screen/kit.h"

namespace schermo {

char path[kPath];

namespace {

// One piece of a frame in attribute attr, as a one-character string through colore.
void pezzo_colorato(console::Screen& s, char ch, unsigned char attr) {
  const char testo[2] = {ch, '\0'};
  colore(s, testo, attr);
}

// The 24-row panel with the pieces and runs given: formatted output or coloured cells.
template <typename Pezzo, typename Riga>
void pannello(console::Screen& s, Pezzo metti, Riga corsa) {
  const char orizzontale = static_cast<char>(kOrizzontale);
  s.move(1, 1);
  metti(kAngoloAltoSx);
  s.move(2, 1);
  corsa(orizzontale);
  metti(kAngoloAltoDx);
  for (int riga = 2; riga <= 24; ++riga) {
    s.move(1, riga);
    metti(kVerticale);
    corsa(' ');
    metti(kVerticale);
  }
  s.move(1, 24);
  metti(kAngoloBassoSx);
  corsa(orizzontale);
  metti(kAngoloBassoDx);
  s.move(1, 3);
  metti(kTeeSx);
  corsa(orizzontale);
  metti(kTeeDx);
}

// Where a title of len characters starts when centred on row 2. For len of 79 or more this is
// column 0 or less, which the screen model takes as column 1.
void al_titolo(console::Screen& s, int len) { s.move((80 - len) / 2, 2); }

}  // namespace

void tabella(console::Screen& s, int len) {
  s.clear();
  pannello(
      s, [&](char ch) { pezzo(s, ch); }, [&](char ch) { rigac(s, 77, ch); });
  al_titolo(s, len);
}

void colortab(console::Screen& s, int len, unsigned char attr) {
  colorscr(s, attr);
  pannello(
      s, [&](char ch) { pezzo_colorato(s, ch, attr); }, [&](char ch) { rigacol(s, 77, ch, attr); });
  al_titolo(s, len);
}

void colorscr(console::Screen& s, unsigned char attr) {
  s.move(1, 1);
  for (int riga = 1; riga <= console::kRows; ++riga) {
    for (int col = 1; col <= console::kColumns; ++col) {
      s.move(col, riga);
      colore(s, " ", attr);
    }
  }
  s.move(1, 1);
}

void rigacol(console::Screen& s, int n, char ch, unsigned char attr) {
  for (int i = 0; i < n; ++i) dcolor(s, ch, attr);
}

int annobise(int year) {
  if ((year & 3) != 0) return 0;
  if (year % 100 != 0) return 1;
  return year % 400 == 0 ? 1 : 0;
}

int datecontr(console::Screen& s, int day, int month, int year) {
  const int bisestile = annobise(year);
  s.move(5, 17);
  if (month < 1 || month > 12) return 1;
  if (year < 1900 || year > 2100) return 1;
  int giorni;
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      giorni = 30;
      break;
    case 2:
      giorni = bisestile ? 29 : 28;
      break;
    default:
      giorni = 31;
  }
  return day < 1 || day > giorni ? 1 : 0;
}

namespace {

bool spazio(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One word by the "%s" rule: white space skipped, then the characters up to the next white
// space. A word longer than kPath - 1 is cut there and the rest of it skipped. False at the end.
bool parola(console::TextReader& f, char (&out)[kPath]) {
  int c = f.get();
  while (c != console::TextReader::kEnd && spazio(c)) c = f.get();
  if (c == console::TextReader::kEnd) return false;
  int n = 0;
  while (c != console::TextReader::kEnd && !spazio(c)) {
    if (n < kPath - 1) out[n++] = static_cast<char>(c);
    c = f.get();
  }
  out[n] = '\0';
  return true;
}

}  // namespace

void xpdesk() {
  for (const char* comando : {"cd\\", "c:", "cd\\", "cd docume~1", "dir /b > 1.txt"})
    console::run_command(comando);
  console::TextReader elenco;
  if (!elenco.open("1.txt")) return;
  while (parola(elenco, path) && std::strncmp(path, "ALLUSE~", 7) == 0) {
  }
  elenco.close();
  console::run_command("del 1.txt");
}

}  // namespace schermo
