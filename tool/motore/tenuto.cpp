#include "tool/motore/tenuto.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/motore/fili.h"
#include "tool/motore/indice.h"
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
  struct Pezzo {
    std::size_t voci = 0;
    std::string cento;  // the 100th character of each cut record, for its diagnostic
    Vuoti vuoti;
  };
  std::vector<Pezzo> fatti(pezzi);
  for (std::size_t giro = 0; giro < 2; ++giro) {
    per_ognuno(
        fili, pezzi / 2, [&](std::size_t h) { return byte(2 * h + giro); },
        [&](std::size_t h) {
          const std::size_t k = 2 * h + giro;
          Pezzo& p = fatti[k];
          Voce* v = t.righe.dati() + posto[k];
          const bool coda = k + 1 == pezzi;
          if (!coda && inizio[k] == inizio[k + 1]) return;
          taglia_in_fila(testo, inizio[k], coda ? len : inizio[k + 1], len, true,
                         [&](std::size_t pos, const Record& r) {
                           if (r.p == kRiga - 1) p.cento.push_back(static_cast<char>(r.ultimo));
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
    const Pezzo& p = fatti[k];
    std::memmove(t.righe.dati() + voci, t.righe.dati() + posto[k], p.voci * sizeof(Voce));
    voci += p.voci;
    for (const char c : p.cento)
      t.diagnostiche.aggiungi(sforamento(2, static_cast<unsigned char>(c)));
    t.vuoti.unisci(p.vuoti);
  }
  t.quante = voci;
  return true;
}

// Gives the cut records among the first fino bytes of testo, cut in turn by taglia, their
// 100th characters back as read (cento, in order): the rest of a cut record is lowercased as
// any reading would make it, so the bytes then read as the list's own.
void rendi_cento(char* testo, std::size_t fino, std::string_view cento) {
  std::size_t k = 0;
  for (std::size_t pos = 0; pos < fino && k < cento.size();) {
    if (const void* nl = std::memchr(testo + pos, '\n', std::min<std::size_t>(kRiga, fino - pos))) {
      pos = static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1;
    } else {
      if (fino - pos < kRiga) break;
      testo[pos + kRiga - 1] = cento[k++];
      pos += kRiga;
    }
  }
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
  // ahead of "dir.txt", which goes on meanwhile, and closing up two pieces costs about what
  // reading them side by side saves: 1M names took 1.03 times as long in two pieces on three
  // processors, 0.96 in seven on fifteen. On two, that first block is read long before the
  // list: the list is read in two pieces, sharing the second processor once the block is in
  // (0.96-0.98 of the time at 1M names).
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
  std::string cento;
  std::size_t tagliati = 0;  // bytes of the records cut
  bool dentro = true;        // within tetto
  try {
    taglia_in_fila(testo, 0, t.len, t.len, true, [&](std::size_t pos, const Record& r) {
      if (r.p == kRiga - 1) {
        cento.push_back(static_cast<char>(r.ultimo));
        t.diagnostiche.aggiungi(sforamento(2, r.ultimo));
      }
      t.vuoti.vedi(r);
      if (log || r.contenuto() > 0)
        t.righe.dati()[t.quante++] = voce(testo, static_cast<std::uint32_t>(pos), r.contenuto());
      tagliati = r.ultimo == kFine ? t.len : pos + fino_al_prossimo(r);
      return dentro = t.memoria(log) + cento.size() <= tetto;
    });
  } catch (...) {
    rendi_cento(testo, tagliati, cento);
    throw;
  }
  if (!dentro) rendi_cento(testo, tagliati, cento);
  return dentro;
}

namespace {

// Runs of held contents that agree on their first 16 bytes and are this short are searched one
// content after another, in the order of their keys and lengths; longer ones are sorted by
// content and searched by halving. Sorting the short ones took a fifth of the sort's time for
// little gain: 1M names on 2 processors took 0.93 times as long without (paired).
constexpr std::size_t kScorri = 64;

// The size of the run of s[j..ns) whose first 16 bytes equal those of s[j], sorted by content
// when longer than kScorri, and marked (numero is its size and one).
std::size_t gruppo(Voce* s, std::size_t j, std::size_t ns, const char* bs) {
  if (s[j].numero() != 0) return s[j].numero() - 1;
  std::size_t fine = j + 1;
  while (fine < ns && s[fine].chiave == s[j].chiave && s[fine].seconda == s[j].seconda) ++fine;
  const std::size_t n = fine - j;
  if (n > kScorri) ordina_pari(s + j, n, bs);
  s[j].resto = (s[j].resto & 0xFF) | static_cast<std::uint32_t>(n + 1) << 8;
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

// Adds the contents of v[0..n) (in base) to indice, on a few threads for many, by pieces
// handed out one at a time: a thread that shares its processor takes fewer.
void in_indice(Indice& indice, const Voce* v, std::size_t n, const char* base) {
  constexpr std::size_t kPezzo = std::size_t{1} << 15;
  std::atomic<std::size_t> prossimo{0};
  in_parallelo(fili_per(n, std::size_t{1} << 16), [&](unsigned) {
    for (std::size_t da; (da = prossimo.fetch_add(kPezzo)) < n;)
      in_indice_da(indice, v, da, std::min(n, da + kPezzo), base);
  });
}

class TenutoRisultato : public Metodo {
 public:
  explicit TenutoRisultato(Tenuta& t) : t_(t), indice_(t.testo.dati(), t.quante) {
    Voce* s = t_.righe.dati();
    in_indice(indice_, s, t_.quante, t_.testo.dati());
    // Each run of contents that agree on their first 16 bytes is marked, and a long one sorted
    // by content, as soon as its part is sorted by keys, while the part is still in the cache.
    const char* bs = t_.testo.dati();
    ordina_chiavi_insieme(s, t_.quante, [bs](Voce* p, std::size_t m) {
      for (std::size_t j = 0; j < m;) j += gruppo(p, j, m, bs);
    });
    campioni_ = Vettore<Campione>((t_.quante + kOgni - 1) / kOgni);
    for (std::size_t j = 0; j < campioni_.size(); ++j)
      campioni_[j] = {s[j * kOgni].chiave, s[j * kOgni].seconda};
  }

  void rispondi(Blocco& b) override {
    // A few threads, each for its slice of the block: its lookups, then its records set
    // aside, sorted and searched.
    const std::size_t n = b.size();
    const unsigned fili = fili_per(n, std::size_t{1} << 14);
    if (parti_.size() < fili) parti_.resize(fili);
    in_parallelo(fili, [&](unsigned k) {
      Parte& p = parti_[k];
      p.altre.clear();
      da_indice(b, n / fili * k, k + 1 == fili ? n : n / fili * (k + 1), p.altre);
      ordina(p.altre.data(), p.altre.size(), b.base);
      cerca(b, p.altre);
    });
  }

  bool a_parti() const override { return true; }
  // The lookups of b; the records that they do not find are set aside, sorted, for
  // rispondi_parti.
  void rispondi_parte(Blocco& b) const override {
    b.scarto.clear();
    da_indice(b, 0, b.size(), b.scarto);
    ordina(b.scarto.data(), b.scarto.size(), b.base);
  }
  // The records set aside by all the parts, searched in one order: a search of few records,
  // far apart in the held list, misses the cache at more of its steps (1M names on 2
  // processors: a part's 10,000 took 1.6 times as long each as 26,000 together). The held
  // list's keys are cut into stretches, a few for each thread, handed out in turn: records
  // in some stretches take far longer to search than in others. Each stretch merges the
  // parts' records in it.
  void rispondi_parti(const std::vector<Blocco*>& parti, unsigned fili) const override {
    if (parti.empty()) return;
    constexpr unsigned kTratti = 8;
    const Voce* s = t_.righe.dati();
    const std::size_t ns = t_.quante;
    const char* base = parti[0]->base;
    const std::size_t tratti = ns == 0 ? 1 : std::size_t{kTratti} * fili;
    // Stretch k takes the records whose first 16 bytes lie from taglio(k) to taglio(k + 1).
    const auto taglio = [&](std::size_t k) {
      return Campione{s[ns / tratti * k].chiave, s[ns / tratti * k].seconda};
    };
    per_ognuno(
        fili, tratti, [](std::size_t) { return 1; },
        [&](std::size_t k) {
          struct Cursore {
            Blocco* b;
            const Voce* x;
            const Voce* fine;
          };
          std::vector<Cursore> cursori;
          for (Blocco* b : parti) {
            const Voce* v = b->scarto.data();
            const Voce* e = v + b->scarto.size();
            const Voce* i = k == 0 ? v : std::lower_bound(v, e, taglio(k), prima16);
            const Voce* f = k + 1 == tratti ? e : std::lower_bound(i, e, taglio(k + 1), prima16);
            if (i != f) cursori.push_back({b, i, f});
          }
          // The records in one order, then searched.
          std::vector<Cercato> fila;
          while (!cursori.empty()) {
            std::size_t m = 0;
            for (std::size_t j = 1; j < cursori.size(); ++j)
              if (confronta(base, *cursori[j].x, base, *cursori[m].x) < 0) m = j;
            Cursore& c = cursori[m];
            fila.push_back({c.x, &c.b->trovati[c.x->numero()]});
            if (++c.x == c.fine) cursori.erase(cursori.begin() + static_cast<std::ptrdiff_t>(m));
          }
          cerca_in_fila(
              base, fila.size(), [&](std::size_t i) -> const Voce& { return *fila[i].x; },
              [&](std::size_t i) -> unsigned char& { return *fila[i].trovato; });
        });
  }

 private:
  // Marks in b.trovati the records da to a that the table holds, and sets aside in altre the
  // others with content. Each lookup runs in three steps, some records apart, so that the
  // memory can bring the table's entries and the contents' bytes in the meantime.
  void da_indice(Blocco& b, std::size_t da, std::size_t a, Vettore<Voce>& altre) const {
    constexpr std::size_t kPasso = 8;
    const Voce* v = b.righe.data() + da;
    const std::size_t n = a - da;
    std::uint64_t impronte[32];
    std::uint64_t candidati[32];
    for (std::size_t i = 0; i < n + 2 * kPasso; ++i) {
      if (i < n) {
        const std::uint64_t h = impronta(b.base + v[i].inizio, v[i]);
        impronte[i % std::size(impronte)] = h;
        indice_.chiedi(h);
      }
      if (i >= kPasso && i - kPasso < n) {
        const std::size_t k = i - kPasso;
        candidati[k % std::size(candidati)] =
            indice_.candidato(impronte[k % std::size(impronte)], v[k].lung());
      }
      if (i >= 2 * kPasso) {
        const std::size_t k = i - 2 * kPasso;
        const Voce& x = v[k];
        if (x.lung() == 0) continue;  // decided by its terminator
        const std::uint64_t c = candidati[k % std::size(candidati)];
        const char* s = b.base + x.inizio;
        if (c != 0 && (indice_.conferma(c, s, x.lung()) ||
                       indice_.trova(impronte[k % std::size(impronte)], s, x.lung())))
          b.trovati[x.numero()] = 1;
        else
          altre.push_back(x);
      }
    }
  }

  // A place at or before the first held content whose first 16 bytes do not come before x's:
  // the search of a record starts there, found in the samples, not in the contents. (By the
  // first 8 bytes alone, the names that share them, most names in a list of one folder, left
  // long leaps through the contents to each search.)
  std::size_t vicino(const Voce& x) const {
    const auto j = static_cast<std::size_t>(
        std::lower_bound(campioni_.begin(), campioni_.end(), x, prima16) - campioni_.begin());
    return j == 0 ? 0 : (j - 1) * kOgni;
  }

  // Marks in b.trovati every record of altre (sorted) that some held content begins with.
  void cerca(Blocco& b, const Vettore<Voce>& altre) const {
    cerca_in_fila(
        b.base, altre.size(), [&](std::size_t i) -> const Voce& { return altre[i]; },
        [&](std::size_t i) -> unsigned char& { return b.trovati[altre[i].numero()]; });
  }

  // A record searched, and where its answer goes.
  struct Cercato {
    const Voce* x;
    unsigned char* trovato;
  };
  // Searches the n records x(0) to x(n - 1), sorted, their bytes in base, in turn, each
  // answer into trovato(i). The place where the search of each starts is found some records
  // ahead, and the held contents there asked for: the memory brings them while the records
  // before are searched (one miss after another took most of the time of a search).
  template <class X, class T>
  void cerca_in_fila(const char* base, std::size_t n, X&& x, T&& trovato) const {
    constexpr std::size_t kAvanti = 8;
    std::size_t vicini[2 * kAvanti];
    const Voce* s = t_.righe.dati();
    Ricerca r(*this);
    for (std::size_t i = 0; i < n + kAvanti; ++i) {
      if (i < n) {
        const std::size_t v = vicino(x(i));
        vicini[i % std::size(vicini)] = v;
        // The kOgni + 1 held contents that the search steps through first.
        const char* p = reinterpret_cast<const char*>(s + v);
        for (std::size_t b = 0; b < (kOgni + 1) * sizeof(Voce); b += 64) __builtin_prefetch(p + b);
      }
      if (i >= kAvanti) {
        const std::size_t k = i - kAvanti;
        trovato(k) = r.trova(base, x(k), vicini[k % std::size(vicini)]);
      }
    }
  }

  // Searches for records given in sorted order, each going on from where the one before
  // ended. The held contents are sorted by their first 16 bytes, then length; the runs that
  // agree on the 16 bytes and are longer than kScorri, by content.
  class Ricerca {
   public:
    explicit Ricerca(const TenutoRisultato& t)
        : s_(t.t_.righe.dati()), ns_(t.t_.quante), bs_(t.t_.testo.dati()), gruppo_di_(ns_) {}

    // Whether some held content begins with x, whose bytes lie in base; vicino is
    // t.vicino(x).
    bool trova(const char* base, const Voce& x, std::size_t vicino) {
      const int lung = x.lung();
      if (lung <= 16) {
        // The first content not before the query begins with it, if any does: those that do
        // agree with it on its bytes and are at least as long; anything between the query and
        // one of them agrees on its bytes too, and is longer.
        corta_ = salta(std::max(corta_, vicino), ns_, kOgni + 1,
                       [&](std::size_t k) { return prima16_lung(s_[k], x); });
        return corta_ < ns_ && (s_[corta_].chiave & maschera(lung)) == x.chiave &&
               (s_[corta_].seconda & maschera(lung - 8)) == x.seconda;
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

  Tenuta& t_;
  Indice indice_;
  // The first 16 bytes of every kOgni-th held content, in their sorted order.
  static constexpr std::size_t kOgni = 8;
  struct Campione {
    std::uint64_t chiave, seconda;
  };
  Vettore<Campione> campioni_;
  // What each thread sets aside.
  struct Parte {
    Vettore<Voce> altre;
  };
  std::vector<Parte> parti_;
};

// The step log against the held list, made on a few threads: a block's pairs are cut into
// pieces of about a block of output (whole records, or part of one record's pairs), each made
// by one thread in a block of its own (those that the log's writer lends) and written in
// turn. Writes from thread after thread cost the system more than writes from one, so the
// pieces are large.
class TenutoRegistro : public Metodo {
 public:
  explicit TenutoRegistro(const Tenuta& t) : t_(t), primi_(t.quante) {
    const std::size_t n2 = t.quante;
    for (std::size_t i = 0; i < n2; ++i) {
      const Voce& v = t.righe.dati()[i];
      // The first character of each (primo_carattere): only the last record can end with the end
      // mark.
      primi_[i] = v.lung() > 0  ? static_cast<unsigned char>(v.chiave >> 56)
                  : i + 1 == n2 ? kFine
                                : '\n';
    }
  }

  std::optional<std::size_t> registra(Blocco& b, Scrittura& out,
                                      const std::function<void(std::size_t)>& avanza) override {
    const Uscita::Prestito prestito = out.registro.presta();
    console::TextWriter& w = *prestito.w;
    const std::size_t n2 = t_.quante;
    const bool divisi = n2 >= kCoppie;
    // Pieces for each record when they are cut, else records for each piece.
    const std::size_t per_riga = divisi ? (n2 + kCoppie - 1) / kCoppie : 1;
    const std::size_t righe = divisi ? 1 : kCoppie / std::max<std::size_t>(n2, 1);
    const std::size_t pezzi = divisi ? b.size() * per_riga : (b.size() + righe - 1) / righe;
    const auto fili =
        static_cast<unsigned>(std::min<std::size_t>(fili_per(pezzi, 2), prestito.blocchi.size()));
    Turni turni;
    std::atomic<std::size_t> prossimo{0};
    in_parallelo(fili, [&](unsigned f) {
      try {
        for (std::size_t u; (u = prossimo++) < pezzi;) {
          Pezzo p{.u = u, .turni = turni, .w = w, .blocco = prestito.blocchi[f]};
          p.o = p.blocco;
          if (divisi) {
            p.i0 = u / per_riga;
            p.i1 = p.i0 + 1;
            p.k0 = u % per_riga * kCoppie;
            p.k1 = std::min(p.k0 + kCoppie, n2);
          } else {
            p.i0 = u * righe;
            p.i1 = std::min(p.i0 + righe, b.size());
            p.k1 = n2;
          }
          if (!scrivi(b, p)) return;
          if (f == 0) avanza(p.k1 == n2 ? p.i1 : p.i0);
        }
      } catch (...) {
        turni.ferma();
        throw;
      }
    });
    // The records of the pieces written.
    const std::size_t scritti = turni.passati();
    return divisi ? scritti / per_riga : std::min(scritti * righe, b.size());
  }

 private:
  // Pairs in a piece: about a block of log lines of common lengths.
  static constexpr std::size_t kCoppie = 16384;
  // Room kept at the end of a block for one more log line or line end.
  static constexpr std::size_t kPosto = kRigaLog + 32;

  // Piece u: the records from i0 to i1 of a block against the held records from k0 to k1,
  // made at o in blocco; written in its turn, and earlier when blocco is full.
  struct Pezzo {
    std::size_t u = 0;
    Turni& turni;
    console::TextWriter& w;
    char* blocco;
    char* o = nullptr;
    std::size_t i0 = 0, i1 = 0, k0 = 0, k1 = 0;
    bool in_turno = false;

    // Writes what is made, once its turn has come; false once a write has failed or another
    // thread stopped.
    bool scarica() {
      if (!in_turno && !turni.aspetta(u)) return false;
      in_turno = true;
      w.write_raw(std::string_view(blocco, static_cast<std::size_t>(o - blocco)));
      o = blocco;
      if (w.ok()) return true;
      turni.ferma();
      return false;
    }
    // Room for one more line; false as scarica.
    bool posto() { return o + kPosto <= blocco + kBloccoUscita || scarica(); }
    bool fine_riga() {
      if (!posto()) return false;
      *o++ = '\r';
      *o++ = '\n';
      return true;
    }
  };

  // Makes and writes the log of piece p; false once a write has failed or another thread
  // stopped. A record whose pairs are cut is answered in turn, by its pieces in order.
  bool scrivi(Blocco& b, Pezzo& p) {
    const std::size_t n2 = t_.quante;
    const bool intero = p.k0 == 0 && p.k1 == n2;
    bool trovato = false;
    for (std::size_t i = p.i0; i < p.i1; ++i) {
      if (!coppie(b.record(i), p, trovato)) return false;
      if (intero) {
        b.trovati[i] = trovato;
        if (!trovato && !p.fine_riga()) return false;
      }
    }
    if (!p.scarica()) return false;
    if (!intero) {
      b.trovati[p.i0] = p.k0 == 0 ? trovato : b.trovati[p.i0] || trovato;
      if (p.k1 == n2 && !b.trovati[p.i0] && !(p.fine_riga() && p.scarica())) return false;
    }
    p.turni.passa();
    return true;
  }

  // The log lines of record r with the held records from p.k0 to p.k1; trovato says whether
  // any matched. False as Pezzo::scarica.
  bool coppie(const Record& r, Pezzo& p, bool& trovato) const {
    const int lung1 = r.p;
    const auto mostra1 = static_cast<std::size_t>(r.contenuto());
    char riga1[kRiga + kMargine] = {};
    std::memcpy(riga1, r.testo, mostra1);
    const Voce v1 = voce(riga1, 0, lung1);
    const char* b2 = t_.testo.dati();
    const Voce* v2 = t_.righe.dati();
    trovato = false;
    for (std::size_t k = p.k0; k < p.k1; ++k) {
      if (!p.posto()) return false;
      const bool uguale =
          lung1 == 0 ? corrisponde_vuoto(r.ultimo, primi_[k]) : inizia(b2, v2[k], riga1, v1);
      p.o = riga_log(p.o, riga1, mostra1, b2 + v2[k].inizio, static_cast<std::size_t>(v2[k].lung()),
                     uguale);
      trovato |= uguale;
    }
    return true;
  }

  const Tenuta& t_;
  std::vector<unsigned char> primi_;
};

}  // namespace

std::unique_ptr<Metodo> tenuto_risultato(Tenuta& t) { return std::make_unique<TenutoRisultato>(t); }

std::unique_ptr<Metodo> tenuto_registro(const Tenuta& t) {
  return std::make_unique<TenutoRegistro>(t);
}

}  // namespace tavo
