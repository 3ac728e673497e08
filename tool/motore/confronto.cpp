#include "tool/motore/confronto.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/memory.h"
#include "tool/errore.h"
#include "tool/motore/indice.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/ordina.h"

namespace tavo {

namespace {

using console::Console;
using console::TextReader;
using console::TextWriter;

constexpr const char* kScritturaDir3 = "Errore di scrittura sul file dir3.txt!";
constexpr const char* kScritturaLog = "Errore di scrittura sul file tavo.log!";
constexpr const char* kScritturaUscita = "Errore di scrittura sull'uscita standard!";

// A line end as the text mode writes it, and the mark of a matching pair in the log.
constexpr std::string_view kFineRiga = "\r\n";
constexpr std::string_view kTrovata = "\t\t match!";
// The longest log line: two contents, the dash, the mark and the line end.
constexpr std::size_t kRigaLog = 2 * kRiga + 1 + kTrovata.size() + kFineRiga.size();

// Memory that each record of the held second list may take beside its bytes: its Voce, the room
// to sort it and its places in the hash table (up to four).
constexpr std::size_t kCostoRiga = 2 * sizeof(Voce) + 4 * sizeof(std::uint64_t);
// Most records of the first list answered together (their numbers fit a Voce; their index stays
// small even where the records are short).
constexpr std::size_t kRighePerVolta = std::size_t{1} << 21;
static_assert(kRighePerVolta <= kNumeri);
// Output is handed to the writers in blocks of this size; diagnostics in pieces of this size.
constexpr std::size_t kBloccoUscita = std::size_t{1} << 20;
constexpr std::size_t kPezzoDiagnostica = std::size_t{1} << 16;

class Scrittura;

// Output for one writer, gathered in a large block.
class Uscita {
 public:
  Uscita(Scrittura& padre, TextWriter* w) : padre_(padre), w_(w) {
    if (w_) dati_.reset(new char[kBloccoUscita]);
  }
  // Room for n more bytes at the returned place; fino() then says where they end.
  char* spazio(std::size_t n) {
    assert(n <= kBloccoUscita);
    if (n > kBloccoUscita - usati_) scarica();
    return dati_.get() + usati_;
  }
  void fino(const char* fine) { usati_ = static_cast<std::size_t>(fine - dati_.get()); }
  void metti(const char* s, std::size_t n) {
    char* p = spazio(n);
    std::memcpy(p, s, n);
    usati_ += n;
  }
  void metti(std::string_view s) { metti(s.data(), s.size()); }
  // Hands the block to the writer; a failed write ends the run (the other outputs are handed
  // over first).
  void scarica();
  // Hands the block over, with no check.
  void consegna() {
    if (usati_ > 0) w_->write_raw(std::string_view(dati_.get(), usati_));
    usati_ = 0;
  }
  bool ok() const { return !w_ || w_->ok(); }

 private:
  Scrittura& padre_;
  TextWriter* w_;
  std::unique_ptr<char[]> dati_;
  std::size_t usati_ = 0;
};

// The outputs of the pass: "dir3.txt", "tavo.log" (when scelta is '2') and the diagnostics, in
// order within each.
class Scrittura {
 public:
  Scrittura(Console& con, TextWriter& w_risultato, TextWriter* w_registro)
      : risultato(*this, &w_risultato), registro(*this, w_registro), con_(con) {}

  void diagnostica(std::string_view s) {
    diagnostiche_ += s;
    if (diagnostiche_.size() >= kPezzoDiagnostica) consegna_diagnostiche();
  }
  // Hands everything over; ends the run through errore when a write has failed.
  void controlla() {
    consegna();
    if (!risultato.ok()) errore(con_, kScritturaDir3);
    if (!registro.ok()) errore(con_, kScritturaLog);
    if (!con_.flush_diagnostics()) errore(con_, kScritturaUscita);
  }
  // Hands everything over with no check (before an error screen).
  void consegna() {
    consegna_diagnostiche();
    risultato.consegna();
    registro.consegna();
  }

  Uscita risultato;
  Uscita registro;

 private:
  void consegna_diagnostiche() {
    if (!diagnostiche_.empty()) con_.diagnostic(diagnostiche_);
    diagnostiche_.clear();
  }
  Console& con_;
  std::string diagnostiche_;
};

void Uscita::scarica() {
  consegna();
  if (!ok()) padre_.controlla();
}

// The check of the two lists at the start of a cycle.
void controlla_elenchi(Console& con, bool aperto1, bool aperto2) {
  if (!aperto1 && aperto2) errore(con, "Impossibile aprire il file dir.txt!");
  if (aperto1 && !aperto2) errore(con, "Impossibile aprire il file dir2.txt!");
  if (!aperto1 && !aperto2) errore(con, "Impossibile aprire i file dir.txt e dir2.txt!");
}

// The second list held in memory, as one full read of it gives it.
struct Tenuta {
  Spazio<char> testo;        // the list's bytes, each record lowercased, and a margin
  Vettore<Voce> righe;       // its records in order; lung() is the content's length
  std::string diagnostiche;  // the diagnostics of one full read
};

// The character at position 0 of record i of t, as the match rule sees it.
unsigned char primo(const Tenuta& t, std::size_t i) {
  const Voce& v = t.righe[i];
  if (v.lung() > 0) return static_cast<unsigned char>(v.chiave >> 56);
  // Only the last record can end with the end mark.
  return i + 1 == t.righe.size() ? kFine : '\n';
}

// Reads elenco2 whole into t; false when it takes more than tenuta bytes.
bool tieni(TextReader& elenco2, std::size_t tenuta, Tenuta& t) {
  std::size_t capienza = std::min(elenco2.size(), tenuta) + 1;
  std::size_t len = 0;
  t.testo = Spazio<char>(capienza + kMargine);
  for (;;) {
    if (len == capienza) {
      if (capienza > tenuta) return false;
      // The size was not known (a pipe, a device) or the file grew: room for all that may be
      // held, taken once, so that no copy stands beside a larger one (untouched pages cost
      // nothing).
      capienza = tenuta + 1;
      Spazio<char> piu(capienza + kMargine);
      std::memcpy(piu.dati(), t.testo.dati(), len);
      t.testo = std::move(piu);
    }
    char* d = t.testo.dati() + len;
    const std::size_t letti = elenco2.read(d, capienza - len);
    if (letti == 0) break;
    // The list ends at its first 0xFF byte: it reads as the end mark.
    if (const void* ff = std::memchr(d, kFine, letti)) {
      len += static_cast<std::size_t>(static_cast<const char*>(ff) - d);
      break;
    }
    len += letti;
  }
  if (len > tenuta) return false;

  char* testo = t.testo.dati();
  std::memset(testo + len, 0, kMargine);
  t.righe.reserve(stima_righe(testo, len));
  for (std::size_t pos = 0;;) {
    Record r;
    taglia(testo + pos, len - pos, true, r);
    if (r.p == kRiga - 1) t.diagnostiche += sforamento(2, r.ultimo);
    t.righe.push_back(voce(testo, static_cast<std::uint32_t>(pos), r.contenuto()));
    if (r.ultimo == kFine) break;
    pos += r.ultimo == '\n' ? static_cast<std::size_t>(r.p) + 1 : kRiga;
    if (len + t.righe.size() * kCostoRiga > tenuta) return false;
  }
  return len + t.righe.size() * kCostoRiga <= tenuta;
}

// True when the first 16 bytes of s come before those of x.
inline bool prima16(const Voce& s, const Voce& x) {
  return s.chiave != x.chiave ? s.chiave < x.chiave : s.seconda < x.seconda;
}

// The size of the run of s[j..ns) whose first 16 bytes equal those of s[j]; sorted by content
// the first time it is asked for, and marked so (numero is its size and one).
std::size_t gruppo(Voce* s, std::size_t j, std::size_t ns, const char* bs, Spazio<Voce>& spazio) {
  if (s[j].numero() != 0) return s[j].numero() - 1;
  std::size_t fine = j + 1;
  while (fine < ns && s[fine].chiave == s[j].chiave && s[fine].seconda == s[j].seconda) ++fine;
  const std::size_t n = fine - j;
  spazio.almeno(n);
  ordina_pari(s + j, n, bs, spazio.dati());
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

// Marks in trovato every query of q (sorted) that some content of s begins with. s is sorted by
// the first 16 bytes (ordina_chiavi); the runs that agree on them are sorted when a query
// needs them.
void cerca(const Voce* q, std::size_t nq, const char* bq, Voce* s, std::size_t ns, const char* bs,
           Spazio<Voce>& spazio, unsigned char* trovato) {
  std::size_t j = 0;
  // Where the last search in a run of equal 16 bytes ended: the next one in it goes on from
  // there.
  std::size_t gruppo_di = ns;
  std::size_t nel_gruppo = 0;
  for (std::size_t i = 0; i < nq; ++i) {
    const Voce& x = q[i];
    // The first content whose 16 bytes do not come before the query's.
    j = salta(j, ns, 16, [&](std::size_t k) { return prima16(s[k], x); });
    bool preso = false;
    const int lung = x.lung();
    if (lung <= 16) {
      // Every content that begins with the query lies from j on, as long as its first bytes
      // are the query's.
      const std::uint64_t m1 = maschera(lung);
      const std::uint64_t m2 = maschera(lung - 8);
      for (std::size_t k = j;
           k < ns && (s[k].chiave & m1) == x.chiave && (s[k].seconda & m2) == x.seconda; ++k) {
        if (s[k].lung() >= lung) {
          preso = true;
          break;
        }
      }
    } else if (j < ns && s[j].chiave == x.chiave && s[j].seconda == x.seconda) {
      // Only the run that agrees on all 16 bytes can begin with the query.
      const std::size_t fine = j + gruppo(s, j, ns, bs, spazio);
      if (gruppo_di != j) {
        gruppo_di = j;
        nel_gruppo = j;
      }
      nel_gruppo =
          salta(nel_gruppo, fine, 0, [&](std::size_t k) { return confronta(bs, s[k], bq, x) < 0; });
      preso = nel_gruppo != fine && inizia(bs, s[nel_gruppo], bq, x);
    }
    trovato[x.numero()] = preso;
  }
}

// Adds the contents of v[0..n) (in base) to indice.
void in_indice(Indice& indice, const Voce* v, std::size_t n, const char* base) {
  // The places in the table are asked for some contents ahead.
  constexpr std::size_t kAvanti = 16;
  std::uint64_t avanti[32];
  for (std::size_t i = 0; i < n + kAvanti; ++i) {
    if (i < n) {
      const std::uint64_t h = impronta(base + v[i].inizio, v[i]);
      avanti[i % std::size(avanti)] = h;
      indice.chiedi(h);
    }
    if (i >= kAvanti) {
      const std::size_t k = i - kAvanti;
      indice.metti(avanti[k % std::size(avanti)], v[k].inizio, v[k].lung());
    }
  }
}

// Marks in trovato the contents of v[0..n) (in base) that indice holds, and adds the others to
// altre; records with no content are left as they are. Each lookup runs in three steps, some
// records apart, so that the memory can bring the table's entries and the contents' bytes in
// the meantime.
void da_indice(const Indice& indice, const Voce* v, std::size_t n, const char* base,
               unsigned char* trovato, Vettore<Voce>& altre) {
  constexpr std::size_t kPasso = 8;
  std::uint64_t impronte[32];
  std::uint64_t candidati[32];
  for (std::size_t i = 0; i < n + 2 * kPasso; ++i) {
    if (i < n) {
      const std::uint64_t h = impronta(base + v[i].inizio, v[i]);
      impronte[i % std::size(impronte)] = h;
      indice.chiedi(h);
    }
    if (i >= kPasso && i - kPasso < n) {
      const std::size_t k = i - kPasso;
      candidati[k % std::size(candidati)] =
          indice.candidato(impronte[k % std::size(impronte)], v[k].lung());
    }
    if (i >= 2 * kPasso) {
      const std::size_t k = i - 2 * kPasso;
      const Voce& x = v[k];
      if (x.lung() == 0) continue;  // decided by its terminator
      const std::uint64_t c = candidati[k % std::size(candidati)];
      const char* s = base + x.inizio;
      if (c != 0 && (indice.conferma(c, s, x.lung()) ||
                     indice.trova(impronte[k % std::size(impronte)], s, x.lung())))
        trovato[x.numero()] = 1;
      else
        altre.push_back(x);
    }
  }
}

// Choice '1': every record of "dir.txt" answered from the held list: by a hash table when it
// equals one of its contents, else from those contents sorted.
void solo_risultato(Scrittura& out, TextReader& elenco1, Tenuta& t, std::size_t blocco) {
  // A first-list record with no terminator in its content: found when some content of the
  // second list begins with it. Empty contents begin with nothing else.
  const bool solo_fine = t.righe.size() == 1 && t.righe[0].lung() == 0;
  Vettore<Voce>& s = t.righe;
  s.erase(std::remove_if(s.begin(), s.end(), [](const Voce& v) { return v.lung() == 0; }), s.end());
  // Most first-list records equal some content of the second list: a hash table answers those;
  // the others are sorted and looked for among the sorted contents.
  Indice indice(t.testo.dati(), s.size());
  in_indice(indice, s.data(), s.size(), t.testo.dati());

  // The memory for the blocks of the first list serves the sort first, when it is enough.
  Spazio<char> memoria1(Lettore::memoria_per(elenco1, blocco));
  Spazio<Voce> spazio;
  Voce* aiuto = reinterpret_cast<Voce*>(memoria1.dati());
  if (memoria1.size() < s.size() * sizeof(Voce)) {
    spazio.almeno(s.size());
    aiuto = spazio.dati();
  }
  ordina_chiavi(s.data(), s.size(), aiuto);

  // The records of a block of the first list in order, numbered (those with no content too),
  // those that the table does not hold, and whether each was found.
  Lettore l1(elenco1, std::move(memoria1));
  Vettore<Voce> righe;
  Vettore<Voce> altre;
  Vettore<unsigned char> trovato;
  while (l1.ricarica()) {
    righe.clear();
    altre.clear();
    trovato.clear();
    const std::size_t stima = std::min(l1.stima(), kRighePerVolta);
    righe.reserve(stima);
    trovato.reserve(stima);
    const char* base = l1.dati();
    Record r;
    while (righe.size() < kRighePerVolta && l1.prossima(r)) {
      if (r.p == kRiga - 1) out.diagnostica(sforamento(1, r.ultimo));
      if (!t.diagnostiche.empty()) out.diagnostica(t.diagnostiche);
      const auto numero = static_cast<std::uint32_t>(righe.size());
      righe.push_back(voce(base, static_cast<std::uint32_t>(r.testo - base), r.p, numero));
      // lung1 0: an empty line always counts as found (the last record of any second list
      // does not start with a newline); the end-only record unless the second list holds
      // nothing else.
      trovato.push_back(r.p == 0 && (r.ultimo == '\n' || !solo_fine));
    }
    da_indice(indice, righe.data(), righe.size(), base, trovato.data(), altre);
    spazio.almeno(altre.size());
    ordina(altre.data(), altre.size(), base, spazio.dati());
    cerca(altre.data(), altre.size(), base, s.data(), s.size(), t.testo.dati(), spazio,
          trovato.data());
    for (const Voce& v : righe) {
      if (trovato[v.numero()]) continue;
      out.risultato.metti(base + v.inizio, static_cast<std::size_t>(v.lung()));
      out.risultato.metti(kFineRiga);
    }
    out.controlla();
  }
}

// Copies n bytes in pieces of 16: up to 31 more bytes are read from s and written to o.
inline char* copia(char* o, const char* s, std::size_t n) {
  // Most names take one fixed copy of 32 bytes.
  std::memcpy(o, s, 32);
  for (std::size_t i = 32; i < n; i += 16) std::memcpy(o + i, s + i, 16);
  return o + n;
}

// Choice '2': every pair logged from the held list, the results as for choice '1'.
void con_registro(Scrittura& out, TextReader& elenco1, const Tenuta& t, std::size_t blocco) {
  const char* b2 = t.testo.dati();
  const std::size_t n2 = t.righe.size();
  std::vector<unsigned char> primi(n2);
  for (std::size_t i = 0; i < n2; ++i) primi[i] = primo(t, i);
  // The mark and the line end, padded for copia.
  char trovata[kMargine + 16] = {};
  std::memcpy(trovata, kTrovata.data(), kTrovata.size());
  std::memcpy(trovata + kTrovata.size(), kFineRiga.data(), kFineRiga.size());
  const std::size_t lung_trovata = kTrovata.size() + kFineRiga.size();

  Lettore l1(elenco1, blocco);
  char riga1[kRiga + kMargine] = {};
  while (l1.ricarica()) {
    Record r;
    while (l1.prossima(r)) {
      if (r.p == kRiga - 1) out.diagnostica(sforamento(1, r.ultimo));
      if (!t.diagnostiche.empty()) out.diagnostica(t.diagnostiche);
      const int lung1 = r.p;
      const auto mostra1 = static_cast<std::size_t>(r.contenuto());
      std::memcpy(riga1, r.testo, mostra1);
      const Voce v1 = voce(riga1, 0, lung1);
      const unsigned char primo1 = lung1 == 0 ? r.ultimo : static_cast<unsigned char>(riga1[0]);
      bool trovato = false;
      for (std::size_t i = 0; i < n2; ++i) {
        const Voce& v2 = t.righe[i];
        const bool uguale = lung1 == 0 ? primo1 != primi[i] : inizia(b2, v2, riga1, v1);
        char* o = out.registro.spazio(kRigaLog + 32);
        o = copia(o, riga1, mostra1);
        *o++ = '-';
        o = copia(o, b2 + v2.inizio, static_cast<std::size_t>(v2.lung()));
        if (uguale) {
          o = copia(o, trovata, lung_trovata);
          trovato = true;
        } else {
          *o++ = '\r';
          *o++ = '\n';
        }
        out.registro.fino(o);
      }
      if (!trovato) {
        out.risultato.metti(riga1, static_cast<std::size_t>(lung1));
        out.risultato.metti(kFineRiga);
        out.registro.metti(kFineRiga);
      }
    }
    out.controlla();
  }
}

// A second list too large to hold: reopened and read again for every record of the first.
void a_flusso(Console& con, Scrittura& out, TextReader& elenco1, bool log) {
  char riga1[kRiga] = {};
  char riga2[kRiga] = {};
  TextReader elenco2;
  for (;;) {
    const bool aperto2 = apri_elenco(elenco2, "dir2.txt");
    if (!aperto2) out.consegna();
    controlla_elenchi(con, elenco1.is_open(), aperto2);
    const Record l1 = leggiriga(con, elenco1, riga1, 1);
    const int lung1 = l1.p;
    const auto mostra1 = static_cast<std::size_t>(l1.contenuto());
    bool trovato = false;
    for (;;) {
      const Record l2 = leggiriga(con, elenco2, riga2, 2);
      if (log) {
        out.registro.metti(riga1, mostra1);
        out.registro.metti("-", 1);
        out.registro.metti(riga2, static_cast<std::size_t>(l2.contenuto()));
      }
      int uguali = 0;
      int q = 0;
      do {
        if (riga1[q] == riga2[q]) ++uguali;
      } while (++q < lung1);
      if (uguali == lung1) {
        if (log) out.registro.metti(kTrovata);
        trovato = true;
      }
      if (log) out.registro.metti(kFineRiga);
      if (l2.ultimo == kFine) break;
    }
    if (!trovato) {
      out.risultato.metti(riga1, static_cast<std::size_t>(lung1));
      out.risultato.metti(kFineRiga);
      if (log) out.registro.metti(kFineRiga);
    }
    elenco2.close();
    out.controlla();
    if (l1.ultimo == kFine) return;
  }
}

}  // namespace

void confronto(Console& con, TextReader& elenco1, TextWriter& risultato, TextWriter* registro,
               char scelta) {
  confronto(con, elenco1, risultato, registro, scelta, Limiti{});
}

void confronto(Console& con, TextReader& elenco1, TextWriter& risultato, TextWriter* registro,
               char scelta, const Limiti& limiti) {
  assert(scelta == '1' || (scelta == '2' && registro));
  assert(limiti.blocco >= 1 && limiti.blocco <= std::size_t{1} << 31);
  const bool log = scelta == '2';
  Scrittura out(con, risultato, log ? registro : nullptr);

  // First cycle: the second list is read once, and kept when it fits.
  TextReader elenco2;
  controlla_elenchi(con, elenco1.is_open(), apri_elenco(elenco2, "dir2.txt"));
  Tenuta t;
  const bool tenuta = tieni(elenco2, limiti.tenuta, t);
  elenco2.close();
  if (!tenuta) {
    t = Tenuta{};
    a_flusso(con, out, elenco1, log);
  } else if (log) {
    con_registro(out, elenco1, t, limiti.blocco);
  } else {
    solo_risultato(out, elenco1, t, limiti.blocco);
  }
  out.controlla();
}

}  // namespace tavo
