#include "tool/motore/per_parti.h"

#include <algorithm>
#include <cstring>

#include "tool/motore/fili.h"

namespace tavo {

namespace {

// Least bytes a thread takes, one part each: more parts than threads, handed out in turn,
// cost more than they balance.
constexpr std::size_t kPerFilo = std::size_t{512} << 10;
// Pieces in which the lines are counted.
constexpr std::size_t kConte = 64;
// A record reads and rewrites up to this many bytes from its start (taglia): those that start
// this close to the end of a part are cut once the threads have ended, since their bytes run
// on into the next part.
constexpr std::size_t kSporge = kRiga + 8;

}  // namespace

std::size_t PerParti::presi(const char* testo, std::size_t n, std::size_t& stima) const {
  // The pieces after the first that counts too many are not counted again.
  const std::vector<std::size_t> conte = stima_righe_a_pezzi(testo, n, kConte);
  stima = 0;
  std::size_t j = 0;
  for (; j < conte.size() && stima + conte[j] <= righe1_; ++j) stima += conte[j];
  if (j == conte.size()) return n;
  if (j > 0) {
    const void* nl = memrchr(testo, '\n', n / kConte * j);
    return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1 : 0;
  }
  // Too many even in the first piece (a small budget): fewer and fewer lines.
  stima = conte[0];
  std::size_t presi = n / kConte;
  while (stima > righe1_) {
    const void* nl = memrchr(testo, '\n', presi * righe1_ / stima);
    if (!nl) return 0;
    presi = static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1;
    stima = stima_righe(testo, presi);
  }
  return presi;
}

unsigned PerParti::dividi(const char* testo, std::size_t presi, std::size_t n, unsigned fili) {
  if (parti_.size() < fili) parti_.resize(fili);
  std::size_t da = 0;
  for (unsigned k = 0; k < fili; ++k) {
    Parte& p = parti_[k];
    p.da = p.tagliato = da;
    // A part ends after a line end; with none left, it is the last.
    const std::size_t punto = std::max(da, presi / fili * (k + 1));
    const void* nl = k + 1 == fili ? nullptr : std::memchr(testo + punto, '\n', presi - punto);
    if (nl) {
      p.a = static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1;
    } else {
      p.a = n;
      fili = k + 1;
    }
    p.finita = false;
    da = p.a;
  }
  if (presi < n) parti_[fili - 1].a = presi;
  return fili;
}

// Each record from the bytes from its start to p.a of testo, the list ending at p.a when fine.
void PerParti::taglia(char* testo, Parte& p, std::size_t limite, bool fine) const {
  if (p.finita || p.tagliato >= limite) return;
  // Short whole lines are cut many at once: they touch no byte past the part's.
  taglia_in_fila(testo, p.tagliato, p.a, p.a, fine, [&](std::size_t, const Record& r) {
    p.blocco.aggiungi(r, vuoti_.deciso(r));
    if (r.ultimo == kFine)
      p.finita = true;
    else
      p.tagliato += fino_al_prossimo(r);
    return !p.finita && p.tagliato < limite;
  });
}

void PerParti::scrivi(Parte& p) const {
  const Blocco& b = p.blocco;
  // Each line takes its bytes and a line end; riga_mancante writes up to 32 bytes past.
  const std::size_t serve = p.a - p.da + kFineRiga.size() * b.size() + kMargine;
  if (p.risultato.size() < serve)
    p.risultato = Spazio<char>(serve + serve / 8, console::Pagine::piccole);
  char* o = p.risultato.dati();
  p.diagnostiche.clear();
  for (std::size_t i = 0; i < b.size(); ++i) {
    const Record r1 = b.record(i);
    if (sforato(r1)) p.diagnostiche += sforamento(1, r1.ultimo);
    if (!b.trovati[i]) o = riga_mancante(o, r1.testo, static_cast<std::size_t>(r1.p));
  }
  p.usati = static_cast<std::size_t>(o - p.risultato.dati());
}

bool PerParti::rispondi(Lettore& l1, std::uint64_t& numero) {
  char* testo = l1.da_tagliare();
  const std::size_t n = l1.quanti();
  if (n < 2 * kPerFilo) return false;
  unsigned fili = fili_per(n, kPerFilo);
  if (fili < 2) return false;
  std::size_t stima = 0;
  const std::size_t presi = this->presi(testo, n, stima);
  if (presi == 0) return false;
  fili = dividi(testo, presi, n, fili);
  // The last part alone may end the list, or leave a record that its bytes do not finish.
  const bool fine = presi == n && l1.fine();
  in_parallelo(fili, [&](unsigned k) {
    Parte& p = parti_[k];
    // Its share of the lines counted in all the bytes taken; a short guess costs a growth.
    const std::size_t righe = stima * (p.a - p.da) / presi;
    p.blocco.riparti(const_cast<char*>(l1.dati()), righe + righe / 8 + 16);
    if (k + 1 == fili)
      taglia(testo, p, SIZE_MAX, fine);
    else
      taglia(testo, p, p.a - std::min(p.a - p.da, kSporge), false);
  });
  for (unsigned k = 0; k + 1 < fili; ++k) taglia(testo, parti_[k], parti_[k].a, false);
  for (unsigned k = 0; k < fili; ++k) {
    parti_[k].blocco.primo = numero;
    numero += parti_[k].blocco.size();
  }
  primo_.controlla_numero(numero);
  in_parallelo(fili, [&](unsigned k) { metodo_.rispondi_parte(parti_[k].blocco); });
  std::vector<Blocco*> blocchi(fili);
  for (unsigned k = 0; k < fili; ++k) blocchi[k] = &parti_[k].blocco;
  metodo_.rispondi_parti(blocchi, fili);
  in_parallelo(fili, [&](unsigned k) { scrivi(parti_[k]); });
  Progresso& progresso = notizie_.progresso();
  for (unsigned k = 0; k < fili; ++k) {
    const Parte& p = parti_[k];
    if (!p.diagnostiche.empty()) out_.diagnostica(p.diagnostiche);
    for (std::size_t fatti = 0; fatti < p.usati;) {
      const std::size_t pezzo = std::min(p.usati - fatti, out_.risultato.blocco());
      out_.risultato.metti(p.risultato.dati() + fatti, pezzo);
      fatti += pezzo;
    }
    progresso.nomi += p.blocco.size();
  }
  const Parte& ultima = parti_[fili - 1];
  l1.consuma(ultima.tagliato, ultima.finita);
  progresso.byte = primo_.letti();
  notizie_.forse_racconta();
  out_.controlla();
  return true;
}

}  // namespace tavo
