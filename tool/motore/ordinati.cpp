#include "tool/motore/ordinati.h"

#include <algorithm>
#include <iterator>

#include "tool/motore/regola.h"

namespace tavo {

namespace {

// Runs of contents that agree on their first 16 bytes and are this short are searched one
// content after another, in the order of their keys and lengths; longer ones are sorted by
// content and searched by halving. Sorting the short ones would cost more than their halving
// saves.
constexpr std::size_t kScorri = 64;

// One sample for every kOgni contents.
constexpr std::size_t kOgni = 8;

// Marks v as the first of a run of n contents that agree on their first 16 bytes.
void segna(Voce& v, std::size_t n) {
  v.lung_numero = (v.lung_numero & 0xFF) | static_cast<std::uint32_t>(n + 1) << 8;
}

// The size of the run of s[j..ns) whose first 16 bytes equal those of s[j], sorted by content
// when longer than kScorri, and marked (numero is its size and one).
std::size_t gruppo(Voce* s, std::size_t j, std::size_t ns, const char* bs) {
  if (s[j].numero() != 0) return s[j].numero() - 1;
  std::size_t fine = j + 1;
  while (fine < ns && s[fine].chiave == s[j].chiave && s[fine].seconda == s[j].seconda) ++fine;
  const std::size_t n = fine - j;
  if (n > kScorri) ordina_pari(s + j, n, bs);
  segna(s[j], n);
  return n;
}

// The first index from da to fine at which prima(index) is false, prima being true up to some
// index and false from there: passi steps one by one first (cheap where prima is cheap and the
// indexes lie in sequence), then by leaps, then halving.
template <class Prima>
std::size_t salta(std::size_t da, std::size_t fine, int passi, Prima prima) {
  for (; da < fine && passi > 0; --passi, ++da)
    if (!prima(da)) return da;
  if (da == fine || !prima(da)) return da;
  std::size_t passo = 1;
  std::size_t a = da + 1;  // prima(da) holds; prima(a) does not, or a is the end
  while (a < fine && prima(a)) {
    da = a;
    passo *= 2;
    a = da + passo;
  }
  a = std::min(a, fine);
  while (a - da > 1) {
    const std::size_t m = da + (a - da) / 2;
    (prima(m) ? da : a) = m;
  }
  return a;
}

}  // namespace

Ordinati::Ordinati(Voce* v, std::size_t n, const char* base) : v_(v), n_(n), base_(base) {
  // Each run of contents that agree on their first 16 bytes is marked, and a long one sorted
  // by content, as soon as its part is sorted by keys, while the part is still in the cache.
  if (ordina_comuni_insieme(v, n, base)) {
    // All agree on their first 16 bytes: one run, sorted by content on several threads.
    segna(v[0], n);
  } else {
    ordina_chiavi_insieme(v, n, [base](Voce* p, std::size_t m) {
      for (std::size_t j = 0; j < m;) j += gruppo(p, j, m, base);
    });
  }
  campioni_ = console::Vettore<Chiavi>((n + kOgni - 1) / kOgni);
  for (std::size_t j = 0; j < campioni_.size(); ++j)
    campioni_[j] = {v[j * kOgni].chiave, v[j * kOgni].seconda};
}

// A place at or before the first content whose first 16 bytes do not come before x's: the
// search of a record starts there, found in the samples, not in the contents. All 16 bytes
// count: most names in a list of one folder share their first 8.
std::size_t Ordinati::vicino(const Voce& x) const {
  const auto j = static_cast<std::size_t>(
      std::lower_bound(campioni_.begin(), campioni_.end(), x, prima16) - campioni_.begin());
  return j == 0 ? 0 : (j - 1) * kOgni;
}

// Searches for records given in sorted order, each going on from where the one before ended.
// The contents are sorted by their first 16 bytes, then length; the runs that agree on the 16
// bytes and are longer than kScorri, by content.
class Ordinati::Ricerca {
 public:
  explicit Ricerca(const Ordinati& o) : s_(o.v_), ns_(o.n_), bs_(o.base_), gruppo_di_(ns_) {}

  // Whether some content begins with x, whose bytes lie in base; vicino is o.vicino(x).
  bool risposta(const char* base, const Voce& x, std::size_t vicino) {
    const int lung = x.lung();
    if (lung <= 16) {
      // The first content not before the query begins with it, if any does: those that do
      // agree with it on its bytes and are at least as long; anything between the query and
      // one of them agrees on its bytes too, and is longer. The match rule (regola.h) then
      // compares the bytes by the keys.
      corta_ = salta(std::max(corta_, vicino), ns_, kOgni + 1,
                     [&](std::size_t k) { return prima16_lung(s_[k], x); });
      if (corta_ == ns_) return false;
      const Voce& c = s_[corta_];
      return corrisponde_da_contenuto(lung, c.lung(), [&] {
        return (c.chiave & maschera(lung)) == x.chiave &&
               (c.seconda & maschera(lung - 8)) == x.seconda;
      });
    }
    lunga_ = salta(std::max(lunga_, vicino), ns_, kOgni + 1,
                   [&](std::size_t k) { return prima16(s_[k], x); });
    if (lunga_ >= ns_ || s_[lunga_].chiave != x.chiave || s_[lunga_].seconda != x.seconda)
      return false;
    // Only the run that agrees on all 16 bytes can begin with the query.
    const std::size_t fine = lunga_ + s_[lunga_].numero() - 1;
    if (fine - lunga_ <= kScorri) {
      for (std::size_t k = lunga_; k < fine; ++k)
        if (inizia(bs_, s_[k], base, x)) return true;
      return false;
    }
    if (gruppo_di_ != lunga_) {
      gruppo_di_ = lunga_;
      nel_gruppo_ = lunga_;
    }
    nel_gruppo_ = salta(nel_gruppo_, fine, 0,
                        [&](std::size_t k) { return confronta(bs_, s_[k], base, x) < 0; });
    return nel_gruppo_ != fine && inizia(bs_, s_[nel_gruppo_], base, x);
  }

 private:
  const Voce* s_;
  std::size_t ns_;
  const char* bs_;
  // Where the last search of each kind ended: the records come sorted, so each goes on.
  std::size_t corta_ = 0;
  std::size_t lunga_ = 0;
  // Where the last search in a run of equal 16 bytes ended.
  std::size_t gruppo_di_;
  std::size_t nel_gruppo_ = 0;
};

void Ordinati::trova(const char* base, const Cercato* fila, std::size_t n) const {
  // The place where the search of each record starts is found some records ahead, and the
  // contents there asked for: the memory brings them while the records before are searched,
  // instead of one miss after another.
  constexpr std::size_t kAvanti = 8;
  std::size_t vicini[2 * kAvanti];
  Ricerca r(*this);
  for (std::size_t i = 0; i < n + kAvanti; ++i) {
    if (i < n) {
      const std::size_t v = vicino(*fila[i].x);
      vicini[i % std::size(vicini)] = v;
      // The kOgni + 1 contents that the search steps through first.
      const char* p = reinterpret_cast<const char*>(v_ + v);
      for (std::size_t b = 0; b < (kOgni + 1) * sizeof(Voce); b += 64) __builtin_prefetch(p + b);
    }
    if (i >= kAvanti) {
      const std::size_t k = i - kAvanti;
      *fila[k].trovato = r.risposta(base, *fila[k].x, vicini[k % std::size(vicini)]);
    }
  }
}

}  // namespace tavo
