#include "tool/riga22.h"

#include <algorithm>
#include <utility>

#include "tool/errore.h"

namespace tavo {

namespace {

// n with its thousands set apart by dots.
std::string migliaia(std::uint64_t n) {
  std::string cifre = std::to_string(n);
  for (int i = static_cast<int>(cifre.size()) - 3; i > 0; i -= 3)
    cifre.insert(static_cast<std::size_t>(i), ".");
  return cifre;
}

std::string nomi(std::uint64_t n) { return migliaia(n) + (n == 1 ? " nome" : " nomi"); }

// The share of the phase's bytes done, in whole percent: 100% only at the end.
std::string percento(const Progresso& p) {
  return std::to_string(std::min<std::uint64_t>(100, p.byte * 100 / p.totale)) + "%";
}

// " (45%)", or "" when the size is not known.
std::string quota(const Progresso& p) { return p.totale ? " (" + percento(p) + ")" : ""; }

}  // namespace

std::string testo_avanzamento(const Progresso& p, std::int64_t secondi) {
  switch (p.fase) {
    case Fase::secondo:
      // The second list's names are not counted as it is read: its bytes tell instead.
      if (p.totale == 0) return "Lettura di dir2.txt: " + migliaia(p.byte) + " byte";
      return "Lettura di dir2.txt: " + percento(p);
    case Fase::primo:
      return "Lettura di dir.txt: " + nomi(p.nomi) + quota(p);
    case Fase::ordina:
      return "Ordinamento in corso . . . " + std::to_string(secondi) + " s";
    case Fase::confronto:
      return "Confronto in corso: " + nomi(p.nomi) + quota(p);
  }
  return "";
}

Riga22::Riga22(console::Console& con, Orologio orologio)
    : con_(con), orologio_(std::move(orologio)), inizio_(orologio_()) {
  con_.set_status_row(kRigaAvanzamento);
}

void Riga22::avanza(const Progresso& p) {
  const auto secondi =
      std::chrono::duration_cast<std::chrono::seconds>(orologio_() - inizio_).count();
  if (secondi < 1) return;
  const std::string testo = testo_avanzamento(p, secondi);
  console::Screen& s = con_.screen();
  s.move(kColonnaTesti, kRigaAvanzamento);
  s.print("%s", riempito(testo.c_str(), static_cast<int>(scritto_)).c_str());
  scritto_ = std::max(scritto_, testo.size());
  con_.show();
}

}  // namespace tavo
