#include "tool/motore/ordina.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <vector>

#include "tool/motore/fili.h"
#include "tool/motore/prefisso.h"

namespace tavo {

namespace {

// Least records a thread sorts on its own, and parts per thread (so that uneven ones still share
// out), where a large array is sorted on several threads.
constexpr std::size_t kPerFilo = std::size_t{1} << 16;
constexpr std::size_t kPartiPerFilo = 4;

// Runs this short are sorted by comparison; longer ones by radix (whose counts cost about as
// much as sorting this many).
constexpr std::size_t kCorta = 1024;

// The byte b (0 the first) of the key k.
inline unsigned byte_di(std::uint64_t k, int b) {
  return static_cast<unsigned>(k >> (56 - 8 * b)) & 0xFF;
}

// The first byte from b on at which the chiave of v[0..n) do not all agree; 8 when they all do.
// One pass, where grouping byte after byte would count every byte that all share.
int primo_diverso(const Voce* v, std::size_t n, int b) {
  std::uint64_t diversi = 0;
  for (std::size_t i = 1; i < n; ++i) diversi |= v[i].chiave ^ v[0].chiave;
  return diversi == 0 ? 8 : std::max(b, std::countl_zero(diversi) / 8);
}

// Groups v[0..n) by byte b of their chiave; fine[g] is where group g ends. False, with v
// untouched, when all share that byte. In place, each Voce swapped straight to its group; or,
// given spazio (room for n Voci), copied to their groups there in one pass and then back.
bool raggruppa(Voce* v, std::size_t n, int b, std::size_t (&fine)[256], Voce* spazio = nullptr) {
  std::size_t conta[256] = {};
  for (std::size_t i = 0; i < n; ++i) ++conta[byte_di(v[i].chiave, b)];
  if (conta[byte_di(v[0].chiave, b)] == n) return false;
  std::size_t prossimo[256];
  std::size_t somma = 0;
  for (int g = 0; g < 256; ++g) {
    prossimo[g] = somma;
    somma += conta[g];
    fine[g] = somma;
  }
  if (spazio) {
    for (std::size_t i = 0; i < n; ++i) spazio[prossimo[byte_di(v[i].chiave, b)]++] = v[i];
    std::copy(spazio, spazio + n, v);
    return true;
  }
  for (unsigned g = 0; g < 256; ++g) {
    while (prossimo[g] < fine[g]) {
      const unsigned h = byte_di(v[prossimo[g]].chiave, b);
      if (h == g)
        ++prossimo[g];
      else
        std::swap(v[prossimo[g]], v[prossimo[h]++]);
    }
  }
  return true;
}

// Groups this large are cut by raggruppa_insieme on several threads.
constexpr std::size_t kGruppoInsieme = std::size_t{1} << 17;

// The same as raggruppa, on several threads. Each round gives every thread a stretch of each
// group's room still to fill, in which it swaps Voci straight to their groups as raggruppa
// does, until a Voce's group has no room left in its stretches; then each group's Voci in
// place are moved to its front, and the rest are left for the next round. The last round has
// one thread, which always ends: it then holds all the room that is left.
bool raggruppa_insieme(Voce* v, std::size_t n, int b, std::size_t (&fine)[256]) {
  constexpr unsigned kGiri = 3;
  const unsigned fili = fili_per(n, kGruppoInsieme / 2);
  if (fili == 1) return raggruppa(v, n, b, fine);
  std::vector<std::array<std::size_t, 256>> conte(fili);
  in_parallelo(fili, [&](unsigned k) {
    std::array<std::size_t, 256>& c = conte[k];
    c.fill(0);
    const std::size_t da = n / fili * k, a = k + 1 == fili ? n : n / fili * (k + 1);
    for (std::size_t i = da; i < a; ++i) ++c[byte_di(v[i].chiave, b)];
  });
  std::size_t inizio[256];  // where the room of each group still to fill starts
  std::size_t somma = 0;
  for (unsigned g = 0; g < 256; ++g) {
    inizio[g] = somma;
    for (unsigned k = 0; k < fili; ++k) somma += conte[k][g];
    fine[g] = somma;
  }
  if (fine[byte_di(v[0].chiave, b)] - inizio[byte_di(v[0].chiave, b)] == n) return false;
  for (unsigned giro = 0;; ++giro) {
    const unsigned f = giro + 1 == kGiri ? 1 : fili;
    // Thread k's stretch of group g: [testa[k][g], coda[k][g]).
    std::vector<std::array<std::size_t, 256>> testa(f), coda(f);
    for (unsigned g = 0; g < 256; ++g) {
      const std::size_t libero = fine[g] - inizio[g];
      for (unsigned k = 0; k < f; ++k) {
        testa[k][g] = inizio[g] + libero / f * k;
        coda[k][g] = k + 1 == f ? fine[g] : inizio[g] + libero / f * (k + 1);
      }
    }
    in_parallelo(f, [&](unsigned k) {
      std::array<std::size_t, 256>& t = testa[k];
      const std::array<std::size_t, 256>& c = coda[k];
      for (unsigned g = 0; g < 256; ++g) {
        while (t[g] < c[g]) {
          const unsigned h = byte_di(v[t[g]].chiave, b);
          if (h == g)
            ++t[g];
          else if (t[h] < c[h])
            std::swap(v[t[g]], v[t[h]++]);
          else
            break;
        }
      }
    });
    if (f == 1) return true;
    // Each group's Voci that belong there to its front, on a few threads.
    std::atomic<unsigned> prossimo{0};
    in_parallelo(fili, [&](unsigned) {
      for (unsigned g; (g = prossimo++) < 256;) {
        std::size_t i = inizio[g];
        for (unsigned k = 0; k < f; ++k) {
          // Before testa the stretch is done; after it, Voci of any group.
          const std::size_t da = inizio[g] + (fine[g] - inizio[g]) / f * k;
          if (i == da) {
            i = testa[k][g];
          } else {
            for (std::size_t j = da; j < testa[k][g]; ++j) std::swap(v[i++], v[j]);
          }
          for (std::size_t j = testa[k][g]; j < coda[k][g]; ++j)
            if (byte_di(v[j].chiave, b) == g) std::swap(v[i++], v[j]);
        }
        inizio[g] = i;
      }
    });
  }
}

// Runs this long or shorter are sorted least significant byte first through a buffer of their
// size, which stays in the cache; longer ones are first cut in place by their next byte. A
// buffer as long as the whole array would cost a Voce a record, which moves the held way's
// limit down more than its speed saves.
constexpr std::size_t kCache = std::size_t{1} << 14;
// Longer runs up to this are cut by their next byte through a buffer of their size, which each
// thread that sorts keeps (6 MiB at most): faster than swapping them in place.
constexpr std::size_t kFuori = std::size_t{1} << 18;

// Sorts v[0..n) (n at most kCache), whose chiave agree on their first b bytes, by chiave,
// through spazio: one pass for each byte from the last to b that the keys do not all share.
void radice_breve(Voce* v, std::size_t n, int b, Voce* spazio) {
  std::size_t conta[8][256] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = v[i].chiave;
    for (int c = b; c < 8; ++c) ++conta[c][byte_di(k, c)];
  }
  Voce* da = v;
  Voce* a = spazio;
  for (int c = 7; c >= b; --c) {
    std::size_t* t = conta[c];
    if (t[byte_di(v[0].chiave, c)] == n) continue;
    std::size_t somma = 0;
    for (int g = 0; g < 256; ++g) {
      const std::size_t x = t[g];
      t[g] = somma;
      somma += x;
    }
    for (std::size_t i = 0; i < n; ++i) a[t[byte_di(da[i].chiave, c)]++] = da[i];
    std::swap(da, a);
  }
  if (da != v) std::copy(da, da + n, v);
}

// Sorts v[0..n), whose chiave agree on their first b bytes, by chiave alone.
void radice(Voce* v, std::size_t n, int b = 0) {
  if (n <= kCorta) {
    if (n > 1 && b < 8)
      std::sort(v, v + n, [](const Voce& x, const Voce& y) { return x.chiave < y.chiave; });
    return;
  }
  if (n <= kCache) {
    // One buffer for each thread that sorts, left unset until used.
    thread_local const std::unique_ptr<Voce[]> spazio(new Voce[kCache]);
    radice_breve(v, n, b, spazio.get());
    return;
  }
  // Room for the largest group moved through it so far on this thread, not initialised.
  thread_local std::unique_ptr<Voce[]> fuori;
  thread_local std::size_t posto_fuori = 0;
  std::size_t fine[256];
  for (b = primo_diverso(v, n, b); b < 8; ++b) {
    if (n <= kFuori && posto_fuori < n) {
      fuori.reset(new Voce[n]);
      posto_fuori = n;
    }
    if (!raggruppa(v, n, b, fine, n <= kFuori ? fuori.get() : nullptr)) continue;
    for (std::size_t g = 0, da = 0; g < 256; da = fine[g++])
      if (fine[g] - da > 1) radice(v + da, fine[g] - da, b + 1);
    return;
  }
}

// The bytes from k on that the contents of v[0..n), none shorter than k, share; or any count
// below almeno once it is known to be below.
int comune_da(const Voce* v, std::size_t n, const char* base, int k, int almeno = 1) {
  const char* s = base + v[0].inizio + k;
  int comune = v[0].lung() - k;
  for (std::size_t i = 1; i < n && comune >= almeno; ++i) {
    if (i + 8 < n) __builtin_prefetch(base + v[i + 8].inizio + k);
    comune = prefisso_comune(s, comune, base + v[i].inizio + k, v[i].lung() - k);
  }
  return comune;
}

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

// Tied groups this small are ordered by comparing their contents.
constexpr std::size_t kPochi = 4;

// Orders v[0..n), whose contents agree on bytes d to d + w - 1 (w is 8 or 16, the bytes of
// their keys that decided nothing): those that end there first, shortest first; the others by
// the bytes that follow, their keys moved on by w bytes for that and then put back.
void risolvi(Voce* v, std::size_t n, const char* base, int d, int w) {
  // Tied on seconda too, they tie on all 16 bytes: the bytes after those may be shared as well.
  if (w == 8 && std::all_of(v + 1, v + n, [&](const Voce& x) { return x.seconda == v->seconda; }))
    w = 16;
  const int dw = d + w;
  Voce* oltre = std::partition(v, v + n, [dw](const Voce& x) { return x.lung() <= dw; });
  // Copies of one content are many in some lists: a run in order already is left as it is.
  const auto per_lung = [](const Voce& x, const Voce& y) { return x.lung() < y.lung(); };
  if (!std::is_sorted(v, oltre, per_lung)) std::sort(v, oltre, per_lung);
  const std::size_t m = static_cast<std::size_t>(v + n - oltre);
  if (m < 2) return;
  if (m <= kPochi) {
    // A few (most tied groups of paths, whose names differ past a long shared folder): their
    // bytes compared at once, not their keys loaded and put back once every 16 bytes.
    for (Voce* x = oltre + 1; x != v + n; ++x)
      for (Voce* y = x; y != oltre && confronta_da(base, y[-1], base, *y, dw) > 0; --y)
        std::swap(y[-1], *y);
    return;
  }
  if (w == 8 && m <= kCorta) {
    // The next 8 bytes are at hand: order by them, and look further only where they tie.
    Voce* fine = v + n;
    std::sort(oltre, fine, [](const Voce& x, const Voce& y) { return x.seconda < y.seconda; });
    chiedi(oltre, m, base, dw + 8);
    for (Voce* i = oltre; i != fine;) {
      Voce* j = i + 1;
      while (j != fine && j->seconda == i->seconda) ++j;
      if (j - i > 1) risolvi(i, static_cast<std::size_t>(j - i), base, d, 16);
      i = j;
    }
    return;
  }
  const std::uint64_t prima = oltre->chiave;
  const std::uint64_t seconda = oltre->seconda;
  // The bytes past dw that all of them share (the folders of paths) are skipped at once, not 16
  // at a time, each step a load of every content.
  const int e = w == 16 ? dw + comune_da(oltre, m, base, dw) : dw;
  for (Voce* x = oltre; x != v + n; ++x) {
    if (v + n - x > 8) __builtin_prefetch(base + x[8].inizio + e);
    x->chiave = w == 8 ? x->seconda : parola(base, *x, e);
    x->seconda = parola(base, *x, w == 8 ? dw + 8 : e + 8);
  }
  ordina_da(oltre, m, base, e);
  for (Voce* x = oltre; x != v + n; ++x) {
    x->seconda = w == 8 ? x->chiave : seconda;
    x->chiave = prima;
  }
}

}  // namespace

// Only the keys are compared: where they tie, the next bytes of the contents are loaded into
// them.
void ordina_da(Voce* v, std::size_t n, const char* base, int d) {
  if (n < 2) return;
  if (n <= kCorta) {
    std::sort(v, v + n, prima16);
    chiedi(v, n, base, d + 16);
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      while (j < n && v[j].chiave == v[i].chiave && v[j].seconda == v[i].seconda) ++j;
      if (j - i > 1) risolvi(v + i, j - i, base, d, 16);
      i = j;
    }
    return;
  }
  // All tied on chiave: no radix pass can tell them apart.
  if (std::all_of(v + 1, v + n, [&](const Voce& x) { return x.chiave == v->chiave; })) {
    risolvi(v, n, base, d, 8);
    return;
  }
  radice(v, n);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && v[j].chiave == v[i].chiave) ++j;
    if (j - i > 1) risolvi(v + i, j - i, base, d, 8);
    i = j;
  }
}

Salto salta_comune(Voce* v, std::size_t n, const char* base) {
  if (n < 2) return {};
  const int comune = comune_da(v, n, base, 0, 8);
  if (comune < 8) return {};
  const Salto s{comune < 16 ? 8 : comune, parola(base, *v, 0), parola(base, *v, 8)};
  for (Voce* x = v; x != v + n; ++x) {
    x->chiave = parola(base, *x, s.d);
    x->seconda = parola(base, *x, s.d + 8);
  }
  return s;
}

void rimetti(Voce* v, std::size_t n, const Salto& s) {
  if (s.d == 0) return;
  for (Voce* x = v; x != v + n; ++x) {
    x->seconda = s.d == 8 ? x->chiave : s.seconda;
    x->chiave = s.chiave;
  }
}

bool ordina_comuni_insieme(Voce* v, std::size_t n, const char* base) {
  const Salto s = salta_comune(v, n, base);
  if (s.d < 16) {
    rimetti(v, n, s);
    return false;
  }
  const unsigned fili = fili_per(n, kPerFilo);
  const std::vector<Tratto> parti = dividi(v, n, n / (fili * kPartiPerFilo));
  per_ognuno(
      fili, parti.size(), [&](std::size_t k) { return parti[k].quanti(); },
      [&](std::size_t k) {
        ordina_da(parti[k].da, parti[k].quanti(), base, s.d);
        rimetti(parti[k].da, parti[k].quanti(), s);
      });
  return true;
}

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

void ordina(Voce* v, std::size_t n, const char* base) { ordina_da(v, n, base, 0); }

void ordina_chiavi(Voce* v, std::size_t n) {
  if (n <= kCorta) {
    std::sort(v, v + n, prima16_lung);
    return;
  }
  radice(v, n);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && v[j].chiave == v[i].chiave) ++j;
    if (j - i <= kCorta) {
      std::sort(v + i, v + j, prima16_lung);
    } else {
      // The radix sorts by chiave: let it see seconda there for a while.
      for (std::size_t k = i; k < j; ++k) std::swap(v[k].chiave, v[k].seconda);
      radice(v + i, j - i);
      for (std::size_t k = i; k < j; ++k) std::swap(v[k].chiave, v[k].seconda);
      // Runs that agree on all 16 bytes, by length.
      for (std::size_t a = i; a < j;) {
        std::size_t b = a + 1;
        while (b < j && v[b].seconda == v[a].seconda) ++b;
        if (b - a > 1 && !std::is_sorted(v + a, v + b, prima16_lung))
          std::sort(v + a, v + b, prima16_lung);
        a = b;
      }
    }
    i = j;
  }
}

namespace {

// A section being cut, with the bytes of chiave that all its Voci share (8: it cannot be cut
// further).
struct Sezione {
  Tratto t;
  int b;
};

// Cuts p as dividi does, on this thread.
std::vector<Sezione> dividi_da(Sezione p, std::size_t massimo) {
  std::vector<Sezione> sezioni{p};
  for (;;) {
    auto grande =
        std::max_element(sezioni.begin(), sezioni.end(), [](const Sezione& x, const Sezione& y) {
          return (x.b < 8 ? x.t.quanti() : 0) < (y.b < 8 ? y.t.quanti() : 0);
        });
    if (grande->b == 8 || grande->t.quanti() <= massimo) break;
    const Sezione q = *grande;
    std::size_t fine[256];
    const int b = primo_diverso(q.t.da, q.t.quanti(), q.b);
    if (b > q.b || !raggruppa(q.t.da, q.t.quanti(), q.b, fine)) {
      grande->b = std::max(b, q.b + 1);
      continue;
    }
    std::vector<Sezione> gruppi;
    for (std::size_t g = 0, da = 0; g < 256; da = fine[g++])
      if (fine[g] > da) gruppi.push_back({{q.t.da + da, q.t.da + fine[g]}, q.b + 1});
    sezioni.insert(sezioni.erase(grande), gruppi.begin(), gruppi.end());
  }
  return sezioni;
}

}  // namespace

std::vector<Tratto> dividi(Voce* v, std::size_t n, std::size_t massimo) {
  massimo = std::max<std::size_t>(massimo, 1);
  std::vector<Sezione> sezioni;
  int b = 0;
  const unsigned fili = fili_per(n, kGruppoInsieme / 2);
  if (n > massimo && fili > 1) {
    // Many Voci: the first byte that tells them apart cuts them on several threads, then each
    // group is cut further on a thread of its own.
    std::size_t fine[256];
    for (b = primo_diverso(v, n, b); b < 8 && !raggruppa_insieme(v, n, b, fine);) ++b;
    if (b < 8) {
      std::vector<Sezione> gruppi;
      for (std::size_t g = 0, da = 0; g < 256; da = fine[g++])
        if (fine[g] > da) gruppi.push_back({{v + da, v + fine[g]}, b + 1});
      std::vector<std::vector<Sezione>> pezzi(gruppi.size());
      per_ognuno(
          fili, gruppi.size(), [&](std::size_t k) { return gruppi[k].t.quanti(); },
          [&](std::size_t k) { pezzi[k] = dividi_da(gruppi[k], massimo); });
      for (const std::vector<Sezione>& p : pezzi) sezioni.insert(sezioni.end(), p.begin(), p.end());
    }
  }
  if (sezioni.empty()) sezioni = dividi_da({{v, v + n}, b}, massimo);
  std::vector<Tratto> out;
  for (const Sezione& p : sezioni) out.push_back(p.t);
  return out;
}

void ordina_chiavi_insieme(Voce* v, std::size_t n,
                           const std::function<void(Voce*, std::size_t)>& poi) {
  const unsigned fili = fili_per(n, kPerFilo);
  if (fili == 1) {
    ordina_chiavi(v, n);
    if (poi) poi(v, n);
    return;
  }
  std::vector<Tratto> parti = dividi(v, n, n / (fili * kPartiPerFilo));
  // The largest first, so that no thread is left with a large one at the end.
  std::sort(parti.begin(), parti.end(),
            [](const Tratto& x, const Tratto& y) { return x.quanti() > y.quanti(); });
  std::atomic<std::size_t> prossima{0};
  in_parallelo(fili, [&](unsigned) {
    for (std::size_t k; (k = prossima++) < parti.size();) {
      ordina_chiavi(parti[k].da, parti[k].quanti());
      if (poi) poi(parti[k].da, parti[k].quanti());
    }
  });
}

void ordina_pari(Voce* v, std::size_t n, const char* base) {
  if (n > 1) risolvi(v, n, base, 0, 16);
}

}  // namespace tavo
