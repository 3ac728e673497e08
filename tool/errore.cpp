#include "tool/errore.h"

#include "tool/motore/guasto.h"

namespace tavo {

namespace {

// Error screen lines are padded to the width of the longest message, enough to cover every
// menu line.
constexpr int kLarghezzaErrore = static_cast<int>(kLarghezzaMessaggio);
constexpr int kRigheCoperte[] = {9, 11, 13, 15};
// The widest progress line.
constexpr int kLarghezzaAvanzamento = 60;

}  // namespace

std::string riempito(const char* testo, int larghezza) {
  std::string s(testo);
  if (static_cast<int>(s.size()) < larghezza) s.append(larghezza - s.size(), ' ');
  return s;
}

void pulisci_avanzamento(console::Screen& s) {
  s.move(kColonnaTesti, kRigaAvanzamento);
  s.print("%s", riempito("", kLarghezzaAvanzamento).c_str());
}

void errore(console::Console& con, std::string_view messaggio) {
  console::Screen& s = con.screen();
  pulisci_avanzamento(s);
  const std::string testo(messaggio);
  s.move(kColonnaTesti, 5);
  s.print("%s", riempito(testo.c_str(), kLarghezzaErrore).c_str());
  s.move(kColonnaTesti, 7);
  s.print("%s", riempito(kPremiPerUscire, kLarghezzaErrore).c_str());
  for (int riga : kRigheCoperte) {
    s.move(kColonnaTesti, riga);
    s.print("%s", riempito("", kLarghezzaErrore).c_str());
  }
  con.report(messaggio);
  // Only a key pressed once the screen is up dismisses it.
  con.discard_typed_ahead();
  con.key();
  s.clear();
  throw Fine{1};
}

}  // namespace tavo
