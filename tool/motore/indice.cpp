#include "tool/motore/indice.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <iterator>

#include "tool/motore/fili.h"

namespace tavo {

namespace {

// Every bit of h reaches every bit of the result.
inline std::uint64_t mescola(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0x7FB5D329728EA185;
  h ^= h >> 27;
  h *= 0x81DADEF4BC2DD44D;
  return h ^ h >> 33;
}

// The low half of a place: the hash bits that the place's index does not use, and the length.
inline std::uint64_t segno(std::uint64_t h, int lung) {
  return (h >> 32 & 0xFFFFFF00) | static_cast<std::uint64_t>(lung);
}

// Adds the contents of v[da..a) (in base) to indice.
void in_indice_da(Indice& indice, const Voce* v, std::size_t da, std::size_t a, const char* base) {
  // The places in the table are asked for some contents ahead.
  constexpr std::size_t kAvanti = 16;
  std::uint64_t avanti[32];
  for (std::size_t i = da; i < a + kAvanti; ++i) {
    if (i < a) {
      const std::uint64_t h = impronta(base + v[i].inizio, v[i]);
      avanti[i % std::size(avanti)] = h;
      indice.chiedi(h);
    }
    if (i >= da + kAvanti) {
      const std::size_t k = i - kAvanti;
      indice.metti(avanti[k % std::size(avanti)], v[k].inizio, v[k].lung());
    }
  }
}

}  // namespace

std::uint64_t impronta(const char* s, const Voce& v) {
  // Each word by its own odd factor, summed, then mixed: no chain of mixes to wait for.
  const int lung = v.lung();
  std::uint64_t h = static_cast<std::uint64_t>(lung) + v.chiave * 0x9E3779B97F4A7C15 +
                    v.seconda * 0xC2B2AE3D27D4EB4F;
  std::uint64_t fattore = 0x165667B19E3779F9;
  for (int i = 16; i < lung; i += 8, fattore += 0x27D4EB2F165667C6)
    h += chiave(s + i, lung - i) * fattore;
  return mescola(h);
}

Indice::Indice(const char* base, std::size_t n) : base_(base) {
  std::size_t posti = 16;
  while (posti < 2 * n) posti *= 2;
  maschera_ = posti - 1;
  posti_ = Spazio<std::uint64_t>(posti, true);
}

Indice::Indice(const char* base, const Voce* v, std::size_t n) : Indice(base, n) {
  // By pieces handed out one at a time: a thread that shares its processor takes fewer.
  constexpr std::size_t kPezzo = std::size_t{1} << 15;
  std::atomic<std::size_t> prossimo{0};
  in_parallelo(fili_per(n, std::size_t{1} << 16), [&](unsigned) {
    for (std::size_t da; (da = prossimo.fetch_add(kPezzo)) < n;)
      in_indice_da(*this, v, da, std::min(n, da + kPezzo), base);
  });
}

void Indice::metti(std::uint64_t h, std::uint32_t inizio, int lung) {
  assert(lung >= 1 && lung <= 0xFF);
  std::uint64_t* p = posti_.dati();
  const std::uint64_t nuovo = std::uint64_t{inizio} << 32 | segno(h, lung);
  for (std::uint64_t i = h & maschera_;; i = (i + 1) & maschera_) {
    // A place once taken never changes: the one that takes it is the one that wins it.
    std::atomic_ref<std::uint64_t> posto(p[i]);
    std::uint64_t c = posto.load(std::memory_order_relaxed);
    if (c == 0 && posto.compare_exchange_strong(c, nuovo, std::memory_order_relaxed)) return;
    // A content held already is not added again: copies would lengthen every search for it.
    if ((c & 0xFFFFFFFF) == (nuovo & 0xFFFFFFFF) && conferma(c, base_ + inizio, lung)) return;
  }
}

std::uint64_t Indice::candidato(std::uint64_t h, int lung) const {
  const std::uint64_t* p = posti_.dati();
  const std::uint64_t cercato = segno(h, lung);
  for (std::uint64_t i = h & maschera_; p[i] != 0; i = (i + 1) & maschera_) {
    if ((p[i] & 0xFFFFFFFF) == cercato) {
      __builtin_prefetch(base_ + (p[i] >> 32));
      return p[i];
    }
  }
  return 0;
}

bool Indice::trova(std::uint64_t h, const char* s, int lung) const {
  const std::uint64_t* p = posti_.dati();
  const std::uint64_t cercato = segno(h, lung);
  for (std::uint64_t i = h & maschera_; p[i] != 0; i = (i + 1) & maschera_) {
    if ((p[i] & 0xFFFFFFFF) == cercato && conferma(p[i], s, lung)) return true;
  }
  return false;
}

}  // namespace tavo
