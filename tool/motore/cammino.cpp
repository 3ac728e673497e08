#include "tool/motore/cammino.h"

#include <algorithm>
#include <cassert>

#include "tool/motore/fili.h"

namespace tavo {

namespace {

// Ranges of the walk for each thread: ranges of equal size take unequal times, and the threads
// that end first take the ranges left.
constexpr std::size_t kRangePerFilo = 4;

// Up to n-1 elements that cut both lists' runs into n ranges of about the same size, in order.
std::vector<std::string> punti_di_taglio(const Pila& uno, const Pila& due, std::size_t n) {
  std::vector<const std::string*> tutti;
  uno.campioni(tutti);
  due.campioni(tutti);
  std::sort(tutti.begin(), tutti.end(),
            [](const std::string* x, const std::string* y) { return *x < *y; });
  std::vector<std::string> t;
  for (std::size_t i = 1; i < n && tutti.size() >= n; ++i)
    t.push_back(*tutti[tutti.size() * i / n]);
  return t;
}

}  // namespace

Mancanti::Mancanti(std::size_t posto, std::size_t buffer, std::size_t ventaglio, std::size_t aperte)
    : numeri_(std::max<std::size_t>(posto, 1)),
      pila_(TipoCorsa::numeri, buffer, ventaglio),
      buffer_(buffer),
      aperte_(aperte) {}

void Mancanti::chiudi() {
  std::sort(numeri_.dati(), numeri_.dati() + quanti_);
  if (pila_.vuota()) return;
  trabocca();
  numeri_ = {};
  pila_.riduci(aperte_);
  da_file_ = pila_.leggi(buffer_, nullptr, nullptr);
  ha_ = da_file_->prossimo(testa_);
}

bool Mancanti::contiene(std::uint64_t n) {
  if (!da_file_) {
    while (letti_ < quanti_ && numeri_.dati()[letti_] < n) ++letti_;
    return letti_ < quanti_ && numeri_.dati()[letti_] == n;
  }
  while (ha_ && testa_.numero < n) ha_ = da_file_->prossimo(testa_);
  return ha_ && testa_.numero == n;
}

void Mancanti::trabocca() {
  std::sort(numeri_.dati(), numeri_.dati() + quanti_);
  pila_.apri();
  for (std::size_t i = 0; i < quanti_; ++i) pila_.scrivi({nullptr, 0, numeri_.dati()[i], 0});
  pila_.chiudi();
  quanti_ = 0;
}

Testi::Testi(std::size_t memoria)
    // Pieces small against the budget, so that one half full for each range wastes little.
    : memoria_(memoria),
      pezzo_(std::clamp<std::size_t>(memoria / 64, 4 * kElementoMax, 256 << 10)) {}

void Testi::prepara(std::size_t parti) { cursori_.assign(parti, Cursore{}); }

bool Testi::nuovo_pezzo(Cursore& c) {
  const std::lock_guard<std::mutex> g(turno_);
  if (c.pezzo != SIZE_MAX) pezzi_[c.pezzo].usati = pezzo_ - c.resto;
  c.pezzo = SIZE_MAX;
  c.resto = 0;
  if ((pezzi_.size() + 1) * pezzo_ > memoria_) {
    pieno_ = true;
    return false;
  }
  pezzi_.push_back({console::Spazio<char>(pezzo_, console::Pagine::piccole), 0});
  c.pezzo = pezzi_.size() - 1;
  c.p = pezzi_.back().dati.dati();
  c.resto = pezzo_;
  return true;
}

void Testi::in_ordine(const Segnati& segnati,
                      const std::function<void(const char*, std::size_t)>& f) {
  assert(tutti());
  for (const Cursore& c : cursori_)
    if (c.pezzo != SIZE_MAX) pezzi_[c.pezzo].usati = pezzo_ - c.resto;
  // How many numbers below 64 k segnati holds, for every k: the place of a record in order.
  std::vector<std::uint64_t> prima(segnati.parole());
  std::uint64_t quanti = 0;
  for (std::size_t k = 0; k < segnati.parole(); ++k) {
    prima[k] = quanti;
    quanti += static_cast<unsigned>(std::popcount(segnati.parola(k)));
  }
  std::vector<const char*> posti(static_cast<std::size_t>(quanti));
  for (const Pezzo& p : pezzi_) {
    for (const char* q = p.dati.dati(); q < p.dati.dati() + p.usati;
         q += 9 + static_cast<unsigned char>(q[8])) {
      std::uint64_t n;
      std::memcpy(&n, q, 8);
      const std::uint64_t sotto = (std::uint64_t{1} << (n & 63)) - 1;
      posti[static_cast<std::size_t>(prima[n >> 6]) +
            static_cast<unsigned>(std::popcount(segnati.parola(n >> 6) & sotto))] = q;
    }
  }
  for (const char* q : posti) f(q + 9, static_cast<unsigned char>(q[8]));
}

void cammina(Pila& uno, Pila& due, const MisureCammino& m, Segnati* segnati, Testi* testi,
             std::vector<std::unique_ptr<Mancanti>>& mancanti) {
  uno.riduci(m.ventaglio);
  due.riduci(m.ventaglio);
  // The walk cut into ranges of the first list's records, walked on a few threads: for a
  // record of a range, the first content not less than it is not less than the range's start
  // either.
  // Every range reads every run through a buffer of its own, of kBufferMin bytes at the least:
  // no more ranges than half of the memory holds them for. And the missing numbers of each
  // range may take a file of their own: no more ranges than the files that the lists' four
  // leave.
  std::size_t range = std::clamp<std::size_t>(
      m.memoria / 2 / (kBufferMin * (uno.corse() + due.corse())), 1, kRangePerFilo * m.fili);
  if (!segnati) range = std::clamp<std::size_t>(m.file > 4 ? m.file - 4 : 1, 1, range);
  const std::vector<std::string> tagli = punti_di_taglio(uno, due, range);
  const std::size_t parti = tagli.size() + 1;
  const std::size_t lettori = parti * (uno.corse() + due.corse());
  const std::size_t b = std::clamp<std::size_t>(m.memoria / 2 / lettori, kBufferMin, m.buffer);
  const std::size_t posto = m.memoria / 5 / sizeof(std::uint64_t) / parti;
  if (testi) testi->prepara(parti);
  for (std::size_t k = 0; k < parti && !segnati; ++k)
    mancanti.push_back(std::make_unique<Mancanti>(posto, b, m.ventaglio,
                                                  std::max<std::size_t>(m.ventaglio / parti, 2)));
  per_ognuno(
      m.fili, parti, [](std::size_t) { return 1; },
      [&](std::size_t k) {
        const std::string* da = k > 0 ? &tagli[k - 1] : nullptr;
        const std::string* fino = k + 1 < parti ? &tagli[k] : nullptr;
        auto f1 = uno.leggi(b, da, fino);
        auto f2 = due.leggi(b, da, nullptr);
        if (segnati)
          confronta_sorgenti(*f1, *f2, *segnati, testi, k);
        else
          confronta_sorgenti(*f1, *f2, *mancanti[k]);
      });
}

}  // namespace tavo
