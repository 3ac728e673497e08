// The second list read whole into memory and cut into its records, on a few threads when large.
#include "tool/motore/tenuto.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "tool/motore/bisogni.h"
#include "tool/motore/fili.h"
#include "tool/motore/regola.h"

namespace tavo {

namespace {

// Cuts every record of the list read whole into t, as tieni does one by one, on a few threads,
// when there are many and the memory that they may take fits tetto; false, t untouched, when
// not. Each piece of the text starts after a newline, which always ends a record; the pieces
// are cut in two rounds, even ones then odd ones, since cutting a record reads and rewrites a
// few bytes past it. The pieces of a round are handed out one at a time, so that a thread that
// shares its processor takes fewer.
bool taglia_insieme(Tenuta& t, bool log, std::size_t tetto) {
  constexpr std::size_t kPerFilo = std::size_t{2} << 20;
  constexpr std::size_t kPezziPerFilo = 8;
  char* testo = t.testo.dati();
  const std::size_t len = t.len;
  const unsigned fili = fili_per(len, kPerFilo);
  if (fili == 1) return false;
  const std::size_t pezzi = kPezziPerFilo * std::size_t{fili};
  std::vector<std::size_t> inizio(pezzi + 1, len);
  inizio[0] = 0;
  for (std::size_t k = 1; k < pezzi; ++k) {
    const std::size_t da = std::max(inizio[k - 1], len / pezzi * k);
    const void* nl = std::memchr(testo + da, '\n', len - da);
    inizio[k] = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1 : len;
  }
  // Each piece writes its Voci from where the most that the pieces before it can have end.
  std::vector<std::size_t> posto(pezzi + 1, 0);
  const auto byte = [&](std::size_t k) { return inizio[k + 1] - inizio[k]; };
  per_ognuno(fili, pezzi, byte,
             [&](std::size_t k) { posto[k + 1] = stima_righe(testo + inizio[k], byte(k)); });
  std::partial_sum(posto.begin(), posto.end(), posto.begin());
  if (Tenuta::memoria_per(len, posto[pezzi], log) > tetto) return false;
  t.righe = Spazio<Voce>(posto[pezzi]);
  // What the cutting of each piece gives.
  struct Tagliati {
    std::size_t voci = 0;
    std::string cento;  // the 100th character of each cut record, for its diagnostic
    Vuoti vuoti;
  };
  std::vector<Tagliati> fatti(pezzi);
  for (std::size_t giro = 0; giro < 2; ++giro) {
    per_ognuno(
        fili, pezzi / 2, [&](std::size_t h) { return byte(2 * h + giro); },
        [&](std::size_t h) {
          const std::size_t k = 2 * h + giro;
          // Past the text's end, which the piece that reaches it has cut: a last line longer
          // than a piece leaves the pieces after it empty.
          if (inizio[k] == len) return;
          Tagliati& p = fatti[k];
          Voce* v = t.righe.dati() + posto[k];
          const bool coda = inizio[k + 1] == len;
          taglia_in_fila(testo, inizio[k], coda ? len : inizio[k + 1], len, true,
                         [&](std::size_t pos, const Record& r) {
                           if (sforato(r)) p.cento.push_back(static_cast<char>(r.ultimo));
                           p.vuoti.vedi(r);
                           if (log || r.contenuto() > 0)
                             v[p.voci++] =
                                 voce(testo, static_cast<std::uint32_t>(pos), r.contenuto());
                           return coda || pos + fino_al_prossimo(r) < inizio[k + 1];
                         });
        });
  }
  // The Voci closed up, the diagnostics in order.
  std::size_t voci = 0;
  for (std::size_t k = 0; k < pezzi; ++k) {
    const Tagliati& p = fatti[k];
    std::memmove(t.righe.dati() + voci, t.righe.dati() + posto[k], p.voci * sizeof(Voce));
    voci += p.voci;
    for (const char c : p.cento)
      t.diagnostiche.aggiungi(sforamento(2, static_cast<unsigned char>(c)));
    t.vuoti.unisci(p.vuoti);
  }
  t.quante = voci;
  return true;
}

// The 100th character of a cut record, as read, and where it stands in the text.
struct Cento {
  std::size_t pos;
  char c;
};

// Puts the 100th characters of the records cut among the first fino bytes of the text back
// as read: the cut lowercased them, and a copy of the text then reads them as the list's own.
void rendi_cento(char* testo, std::size_t fino, const std::vector<Cento>& cento) {
  for (const Cento& x : cento)
    if (x.pos < fino) testo[x.pos] = x.c;
}

}  // namespace

bool tieni(console::TextReader& elenco2, std::size_t tetto, bool log, Tenuta& t,
           const std::function<void()>& tocca) {
  // Read in pieces of this size, the progress told between them.
  constexpr std::size_t kPezzo = std::size_t{8} << 20;
  std::size_t capienza = std::min(elenco2.size(), tetto) + 1;
  t.testo = Spazio<char>(capienza + kMargine);
  // A large file is read in pieces side by side, a thread each, while it fits (it may have
  // grown since it was opened: the rest is read below). One processor is left to the read
  // ahead of "dir.txt", which goes on meanwhile, and two pieces save no more than closing them
  // up costs; but on two processors that read ahead of one block ends long before the list,
  // which is then read in two pieces.
  bool ultimo = false;  // the list's end was read
  const unsigned p = processori();
  if (const unsigned fili = std::min(fili_per(elenco2.size(), kPezzo / 2), p == 2 ? 2 : p - 1);
      fili > 2 || (p == 2 && fili == 2)) {
    const std::size_t letti = elenco2.read_in_pieces(
        t.testo.dati(), capienza, fili,
        [](unsigned n, const std::function<void(unsigned)>& lavora) { in_parallelo(n, lavora); });
    tocca();
    const void* ff = std::memchr(t.testo.dati(), kFine, letti);
    t.len = ff ? static_cast<std::size_t>(static_cast<const char*>(ff) - t.testo.dati()) : letti;
    ultimo = ff != nullptr || letti == 0;
  }
  while (!ultimo) {
    if (t.len == capienza) {
      if (capienza > tetto) return false;
      // The size was not known (a pipe, a device) or the file grew: room for all that may be
      // held, taken once, so that no copy stands beside a larger one (untouched pages cost
      // nothing).
      capienza = tetto + 1;
      Spazio<char> piu(capienza + kMargine);
      std::memcpy(piu.dati(), t.testo.dati(), t.len);
      t.testo = std::move(piu);
    }
    char* d = t.testo.dati() + t.len;
    const std::size_t chiesti = std::min(kPezzo, capienza - t.len);
    const std::size_t letti = elenco2.read(d, chiesti);
    tocca();
    if (letti == 0) break;
    // The list ends at its first 0xFF byte: it reads as the end mark.
    if (const void* ff = std::memchr(d, kFine, letti)) {
      t.len += static_cast<std::size_t>(static_cast<const char*>(ff) - d);
      break;
    }
    t.len += letti;
    if (letti < chiesti) break;
  }
  t.letta = true;
  if (t.len > tetto) return false;

  char* testo = t.testo.dati();
  std::memset(testo + t.len, 0, kMargine);
  if (taglia_insieme(t, log, tetto)) return true;
  t.righe = Spazio<Voce>(stima_righe(testo, t.len));
  // A list that does not fit after all, or a failure, leaves its text as read: a pipe's text
  // goes on to a copy, whose cut records must tell their 100th characters as read.
  std::vector<Cento> cento;
  std::size_t tagliati = 0;  // bytes of the records cut
  bool dentro = true;        // within tetto
  try {
    taglia_in_fila(testo, 0, t.len, t.len, true, [&](std::size_t pos, const Record& r) {
      if (sforato(r)) {
        cento.push_back({pos + kRiga - 1, static_cast<char>(r.ultimo)});
        t.diagnostiche.aggiungi(sforamento(2, r.ultimo));
      }
      t.vuoti.vedi(r);
      if (log || r.contenuto() > 0)
        t.righe.dati()[t.quante++] = voce(testo, static_cast<std::uint32_t>(pos), r.contenuto());
      tagliati = r.ultimo == kFine ? t.len : pos + fino_al_prossimo(r);
      return dentro = t.memoria(log) + cento.size() * sizeof(Cento) <= tetto;
    });
  } catch (...) {
    rendi_cento(testo, tagliati, cento);
    throw;
  }
  if (!dentro) rendi_cento(testo, tagliati, cento);
  return dentro;
}

std::size_t memoria_tenuta(std::uint64_t byte, std::uint64_t righe, bool log) {
  return Tenuta::memoria_per(static_cast<std::size_t>(byte) + kMargine, righe, log);
}

}  // namespace tavo
