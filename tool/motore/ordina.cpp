#include "tool/motore/ordina.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "tool/motore/fili.h"

namespace tavo {

namespace {

// Runs this short are sorted by comparison; longer ones by radix (whose counts cost about as
// much as sorting this many).
constexpr std::size_t kCorta = 1024;

// Sorts by chiave alone, 11 bits at a time from the least significant, skipping the digits
// that all keys share.
void radice(Voce* v, std::size_t n, Voce* spazio) {
  constexpr int kBit = 11;
  constexpr int kCifre = (64 + kBit - 1) / kBit;
  constexpr std::size_t kValori = std::size_t{1} << kBit;
  std::size_t conta[kCifre][kValori] = {};
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t k = v[i].chiave;
    for (int b = 0; b < kCifre; ++b, k >>= kBit) ++conta[b][k & (kValori - 1)];
  }
  Voce* da = v;
  Voce* a = spazio;
  for (int b = 0; b < kCifre; ++b) {
    std::size_t* c = conta[b];
    const int spinta = kBit * b;
    if (c[(v[0].chiave >> spinta) & (kValori - 1)] == n) continue;
    std::size_t somma = 0;
    for (std::size_t d = 0; d < kValori; ++d) {
      const std::size_t x = c[d];
      c[d] = somma;
      somma += x;
    }
    for (std::size_t i = 0; i < n; ++i) a[c[(da[i].chiave >> spinta) & (kValori - 1)]++] = da[i];
    std::swap(da, a);
  }
  if (da != v) std::copy(da, da + n, v);
}

void ordina_da(Voce* v, std::size_t n, const char* base, Voce* spazio, int d);

// Bytes k to k + 7 of the content of x, as chiave packs them.
std::uint64_t parola(const char* base, const Voce& x, int k) {
  return k < x.lung() ? chiave(base + x.inizio + k, x.lung() - k) : 0;
}

// Asks ahead for byte k on of every content of sorted v[0..n) that ties with a neighbour on
// (chiave, seconda): those are read next, in no order that the memory could foresee.
void chiedi(const Voce* v, std::size_t n, const char* base, int k) {
  for (std::size_t i = 1; i < n; ++i) {
    if (v[i].chiave == v[i - 1].chiave && v[i].seconda == v[i - 1].seconda) {
      __builtin_prefetch(base + v[i - 1].inizio + k);
      __builtin_prefetch(base + v[i].inizio + k);
    }
  }
}

// Orders v[0..n), whose contents agree on bytes d to d + w - 1 (w is 8 or 16, the bytes of
// their keys that decided nothing): those that end there first, shortest first; the others by
// the bytes that follow, their keys moved on by w bytes for that and then put back.
void risolvi(Voce* v, std::size_t n, const char* base, Voce* spazio, int d, int w) {
  const int dw = d + w;
  Voce* oltre = std::partition(v, v + n, [dw](const Voce& x) { return x.lung() <= dw; });
  std::sort(v, oltre, [](const Voce& x, const Voce& y) { return x.lung() < y.lung(); });
  const std::size_t m = static_cast<std::size_t>(v + n - oltre);
  if (m < 2) return;
  if (w == 8 && m <= kCorta) {
    // The next 8 bytes are at hand: order by them, and look further only where they tie.
    Voce* fine = v + n;
    std::sort(oltre, fine, [](const Voce& x, const Voce& y) { return x.seconda < y.seconda; });
    chiedi(oltre, m, base, dw + 8);
    for (Voce* i = oltre; i != fine;) {
      Voce* j = i + 1;
      while (j != fine && j->seconda == i->seconda) ++j;
      if (j - i > 1) risolvi(i, static_cast<std::size_t>(j - i), base, spazio, d, 16);
      i = j;
    }
    return;
  }
  const std::uint64_t prima = oltre->chiave;
  const std::uint64_t seconda = oltre->seconda;
  for (Voce* x = oltre; x != v + n; ++x) {
    if (v + n - x > 8) __builtin_prefetch(base + x[8].inizio + dw);
    x->chiave = w == 8 ? x->seconda : parola(base, *x, dw);
    x->seconda = parola(base, *x, dw + 8);
  }
  ordina_da(oltre, m, base, spazio, dw);
  for (Voce* x = oltre; x != v + n; ++x) {
    x->seconda = w == 8 ? x->chiave : seconda;
    x->chiave = prima;
  }
}

// Sorts v[0..n), whose contents agree on their first d bytes, by the bytes from d on; chiave
// and seconda hold bytes d to d + 15 on entry, and again on return. Only the keys are compared:
// where they tie, the next bytes of the contents are loaded into them.
void ordina_da(Voce* v, std::size_t n, const char* base, Voce* spazio, int d) {
  if (n < 2) return;
  if (n <= kCorta) {
    std::sort(v, v + n, [](const Voce& x, const Voce& y) {
      return x.chiave != y.chiave ? x.chiave < y.chiave : x.seconda < y.seconda;
    });
    chiedi(v, n, base, d + 16);
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      while (j < n && v[j].chiave == v[i].chiave && v[j].seconda == v[i].seconda) ++j;
      if (j - i > 1) risolvi(v + i, j - i, base, spazio, d, 16);
      i = j;
    }
    return;
  }
  radice(v, n, spazio);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && v[j].chiave == v[i].chiave) ++j;
    if (j - i > 1) risolvi(v + i, j - i, base, spazio, d, 8);
    i = j;
  }
}

}  // namespace

int confronta_da(const char* ba, const Voce& a, const char* bb, const Voce& b, int d) {
  const int la = a.lung();
  const int lb = b.lung();
  const int m = std::min(la, lb);
  for (int i = d; i < m; i += 8) {
    const std::uint64_t ka = chiave(ba + a.inizio + i, m - i);
    const std::uint64_t kb = chiave(bb + b.inizio + i, m - i);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  return la - lb;
}

void ordina(Voce* v, std::size_t n, const char* base, Voce* spazio) {
  ordina_da(v, n, base, spazio, 0);
}

namespace {

// The order of ordina_chiavi: first 16 bytes, then length.
constexpr auto per_chiavi = [](const Voce& x, const Voce& y) {
  if (x.chiave != y.chiave) return x.chiave < y.chiave;
  return x.seconda != y.seconda ? x.seconda < y.seconda : x.lung() < y.lung();
};

}  // namespace

void ordina_chiavi(Voce* v, std::size_t n, Voce* spazio) {
  if (n <= kCorta) {
    std::sort(v, v + n, per_chiavi);
    return;
  }
  radice(v, n, spazio);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && v[j].chiave == v[i].chiave) ++j;
    if (j - i <= kCorta) {
      std::sort(v + i, v + j, per_chiavi);
    } else {
      // The radix sorts by chiave: let it see seconda there for a while.
      for (std::size_t k = i; k < j; ++k) std::swap(v[k].chiave, v[k].seconda);
      radice(v + i, j - i, spazio);
      for (std::size_t k = i; k < j; ++k) std::swap(v[k].chiave, v[k].seconda);
      // Runs that agree on all 16 bytes, by length.
      for (std::size_t a = i; a < j;) {
        std::size_t b = a + 1;
        while (b < j && v[b].seconda == v[a].seconda) ++b;
        if (b - a > 1) std::sort(v + a, v + b, per_chiavi);
        a = b;
      }
    }
    i = j;
  }
}

void ordina_chiavi_insieme(Voce* v, std::size_t n, Voce* spazio) {
  // Least records a thread sorts, and ranges per thread (so that uneven ones still share out).
  constexpr std::size_t kPerFilo = std::size_t{1} << 16;
  constexpr std::size_t kRangePerFilo = 4;
  constexpr std::size_t kCampioniPerRange = 64;
  const unsigned fili = fili_per(n, kPerFilo);
  if (fili == 1) {
    ordina_chiavi(v, n, spazio);
    return;
  }
  // Ranges bounded by keys of evenly spread samples; keys equal to a bound go above it, so
  // equal keys share a range.
  const std::size_t ranges = fili * kRangePerFilo;
  std::vector<Voce> limiti(ranges * kCampioniPerRange);
  for (std::size_t i = 0; i < limiti.size(); ++i) limiti[i] = v[i * (n / limiti.size())];
  std::sort(limiti.begin(), limiti.end(), per_chiavi);
  for (std::size_t r = 1; r < ranges; ++r) limiti[r - 1] = limiti[r * kCampioniPerRange];
  limiti.resize(ranges - 1);
  auto range = [&](const Voce& x) {
    return static_cast<std::size_t>(std::upper_bound(limiti.begin(), limiti.end(), x, per_chiavi) -
                                    limiti.begin());
  };
  // Each thread counts its slice of v by range, then moves it to its ranges' places in spazio.
  auto slice = [&](unsigned k, std::size_t& da, std::size_t& a) {
    da = n / fili * k;
    a = k + 1 == fili ? n : n / fili * (k + 1);
  };
  std::vector<std::size_t> posto(std::size_t{fili} * ranges, 0);
  in_parallelo(fili, [&](unsigned k) {
    std::size_t da, a;
    slice(k, da, a);
    std::size_t* c = posto.data() + std::size_t{k} * ranges;
    for (std::size_t i = da; i < a; ++i) ++c[range(v[i])];
  });
  std::vector<std::size_t> inizio(ranges + 1, 0);
  std::size_t somma = 0;
  for (std::size_t r = 0; r < ranges; ++r) {
    inizio[r] = somma;
    for (unsigned k = 0; k < fili; ++k) {
      const std::size_t x = posto[std::size_t{k} * ranges + r];
      posto[std::size_t{k} * ranges + r] = somma;
      somma += x;
    }
  }
  inizio[ranges] = n;
  in_parallelo(fili, [&](unsigned k) {
    std::size_t da, a;
    slice(k, da, a);
    std::size_t* c = posto.data() + std::size_t{k} * ranges;
    for (std::size_t i = da; i < a; ++i) spazio[c[range(v[i])]++] = v[i];
  });
  // Each range sorted in spazio, its own part of v as room, then put back into v.
  std::atomic<std::size_t> prossimo{0};
  in_parallelo(fili, [&](unsigned) {
    for (std::size_t r; (r = prossimo++) < ranges;) {
      const std::size_t da = inizio[r], quanti = inizio[r + 1] - da;
      ordina_chiavi(spazio + da, quanti, v + da);
      std::copy(spazio + da, spazio + da + quanti, v + da);
    }
  });
}

void ordina_pari(Voce* v, std::size_t n, const char* base, Voce* spazio) {
  if (n > 1) risolvi(v, n, base, spazio, 0, 16);
}

}  // namespace tavo
