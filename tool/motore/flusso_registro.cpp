#include "tool/motore/flusso_registro.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/words.h"
#include "tool/motore/copia.h"
#include "tool/motore/fili.h"
#include "tool/motore/guasto.h"
#include "tool/motore/minuscole.h"
#include "tool/motore/regola.h"

namespace tavo {

namespace {

// Bytes a piece reads: the log lines of its records, of common lengths, fill most of a block.
constexpr std::size_t kPezzo = std::size_t{400} << 10;
// Pieces with several threads read no fewer bytes: they are written out one by one.
constexpr std::size_t kPezzoMinimo = std::size_t{16} << 10;
// Threads at most: one reads, and four cut as fast as it reads; more would only wait for their
// turns to write.
constexpr unsigned kFiliFlusso = 5;
// Room kept at the end of a log block for one more line and a line end.
constexpr std::size_t kPosto = kRigaLog + 32;
// Bytes that Righe::brevi reads from a record's start; a piece has room for them past its end.
constexpr std::size_t kSporge = 112;
static_assert(kSporge >= (kRiga + 15) / 16 * 16 && kSporge >= kMargine);

// The rule for r1 against each record of a read: the first eight bytes compared as one word.
class Confronto1 {
 public:
  // riga: where r1's content will be, with eight bytes readable from its start.
  Confronto1(const Record& r1, const char* riga)
      : lung1_(r1.p),
        ultimo1_(r1.ultimo),
        riga_(riga),
        maschera_(r1.p >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * r1.p) - 1) {}
  // Whether r2, with eight bytes readable from its start, matches.
  bool corrisponde(const Record& r2) const {
    if (lung1_ == 0) return corrisponde_vuoto(ultimo1_, primo_carattere(r2));
    return corrisponde_da_contenuto(lung1_, r2.contenuto(), [&] {
      std::size_t da = 0;
      if constexpr (console::kWordScan) {
        if (((console::load_word(r2.testo) ^ console::load_word(riga_)) & maschera_) != 0)
          return false;
        da = std::min<std::size_t>(8, static_cast<std::size_t>(lung1_));
      }
      return std::memcmp(r2.testo + da, riga_ + da, static_cast<std::size_t>(lung1_) - da) == 0;
    });
  }

 private:
  int lung1_;
  unsigned char ultimo1_;
  const char* riga_;
  std::uint64_t maschera_;
};

// The log lines of r1 with the records of a piece, made at o.
class Righe {
 public:
  Righe(const Record& r1, char* inizio, std::vector<unsigned char>& lunghe)
      : o(inizio),
        mostra1_(static_cast<std::size_t>(r1.contenuto())),
        c1_(r1, riga1_),
        lunghe_(lunghe) {
    std::memcpy(riga1_, r1.testo, mostra1_);
  }
  Righe(const Righe&) = delete;
  Righe& operator=(const Righe&) = delete;

  // The line of r2, which has kMargine bytes after its content.
  void una(const Record& r2) {
    if (sforato(r2)) lunghe_.push_back(r2.ultimo);
    const bool uguale = c1_.corrisponde(r2);
    o = riga_log(o, riga1_, mostra1_, r2.testo, static_cast<std::size_t>(r2.contenuto()), uguale);
    trovato |= uguale;
  }

  // The lines of the records from s on, a record starting there, as una would make them after
  // taglia_in_fila cut them, while each is a short plain line (a newline within n and its first
  // 100 bytes, no NUL; grezzo: bytes as they lie in the file, whose one CR may stand just
  // before the newline) and o has not passed pieno: up to 112 bytes are read from each
  // record's start and written after its line's start. Gives the bytes of the records taken.
  template <bool grezzo>
  std::size_t brevi(const char* s, std::size_t n, const char* pieno);

  char* o;
  bool trovato = false;

 private:
  std::size_t mostra1_;
  char riga1_[kRiga + kMargine] = {};  // r1's content, with room for reads past it
  Confronto1 c1_;
  std::vector<unsigned char>& lunghe_;
};

#if defined(__SSE2__)
// One mark for each of the kSporge bytes from a record's start.
__extension__ typedef unsigned __int128 Segni;

// The marks of the bytes of m whose bits are set, one bit each, from bit j on.
inline Segni segni(__m128i m, std::size_t j) {
  return Segni{static_cast<unsigned>(_mm_movemask_epi8(m))} << j;
}

inline std::size_t primo_segno(Segni m) {
  const auto basso = static_cast<std::uint64_t>(m);
  return basso != 0
             ? static_cast<std::size_t>(__builtin_ctzll(basso))
             : 64 + static_cast<std::size_t>(__builtin_ctzll(static_cast<std::uint64_t>(m >> 64)));
}

// For the record at q: its bytes lowercased to c, 16 at a time up to its newline; gives the
// length of its content, and in riga the bytes up to its newline and that newline. kRiga or
// more when it is no short plain line: no newline among its first kSporge bytes, a NUL before
// it, or (grezzo) a CR before it other than just before it, which the text mode drops. The
// first 48 bytes are taken whole, so that the branches do not follow the lengths of the names.
template <bool grezzo>
std::size_t a_capo_breve(const char* q, char* c, std::size_t& riga) {
  const __m128i a_capo = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const __m128i ritorno = _mm_set1_epi8('\r');
  // The newlines, and the bytes that end a plain line before them: NULs, and CRs as they lie.
  Segni fini = 0, fuori = 0;
  std::size_t j = 0;
  const auto passo = [&] {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + j));
    fini |= segni(_mm_cmpeq_epi8(w, a_capo), j);
    __m128i f = _mm_cmpeq_epi8(w, zero);
    if constexpr (grezzo) f = _mm_or_si128(f, _mm_cmpeq_epi8(w, ritorno));
    fuori |= segni(f, j);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + j), minuscole16(w));
    j += 16;
  };
  while (j < 48) passo();
  while (fini == 0 && j < kSporge) passo();
  if (fini == 0) return kRiga;
  const std::size_t f = primo_segno(fini);
  // A CR just before the newline is dropped with it.
  const bool cr = grezzo && f > 0 && q[f - 1] == '\r';
  if ((fuori & ((Segni{1} << (f - cr)) - 1)) != 0) return kRiga;
  riga = f + 1;
  return f - cr;
}

template <bool grezzo>
std::size_t Righe::brevi(const char* s, std::size_t n, const char* pieno) {
  // Cutting, lowercasing and copying each record in one pass over its bytes took half the time
  // of taglia_in_fila and una; from bytes as they lie, it spares their translation too. The
  // members in locals: the stores through char pointers would have them read again each time.
  const Confronto1 c1 = c1_;
  const char* const riga1 = riga1_;
  const std::size_t mostra1 = mostra1_;
  bool preso = false;
  std::size_t pos = 0;
  char* out = o;
  while (pos < n && out <= pieno) {
    char* c = inizio_riga_log(out, riga1, mostra1);
    std::size_t riga = 0;
    const std::size_t e = a_capo_breve<grezzo>(s + pos, c, riga);
    if (e >= kRiga || riga > n - pos) break;
    if (e == kRiga - 1) lunghe_.push_back('\n');
    const bool uguale = c1.corrisponde(Record{c, static_cast<int>(e), '\n'});
    out = fine_riga_log(c + e, uguale);
    preso |= uguale;
    pos += riga;
  }
  trovato |= preso;
  o = out;
  return pos;
}
#else
template <bool grezzo>
std::size_t Righe::brevi(const char*, std::size_t, const char*) {
  return 0;
}
#endif

}  // namespace

// What the threads of one call share. One thread reads the pieces, in turn, and the others cut
// them; with two threads or fewer any thread does what there is to do.
struct RegistroFlusso::Passata {
  Passata(Blocco& blocco, std::size_t primo, std::size_t ultimo, bool fine, const Elenco& e,
          Scrittura& o, console::TextWriter& scrittore,
          const std::function<void(std::size_t)>& racconta)
      : b(blocco),
        a(ultimo),
        fine_riga(fine),
        elenco(e),
        out(o),
        w(scrittore),
        avanza(racconta),
        riga_letta(primo),
        fatti(primo) {}

  Blocco& b;
  const std::size_t a;  // the record after the last to answer
  const bool fine_riga;
  const Elenco& elenco;
  Scrittura& out;
  console::TextWriter& w;
  const std::function<void(std::size_t)>& avanza;
  std::vector<char*> blocchi;                      // a log block for each thread
  std::vector<std::vector<unsigned char>> lunghe;  // for each thread: the 100th characters of
                                                   // the cut records of its piece

  // The reader's own: the read under way, whether its bytes are still read as they lie, and
  // the record of "dir.txt" it belongs to.
  Fonti fonti;
  bool aperta = false;
  bool grezzo = false;
  std::size_t riga_letta;

  std::mutex m;
  std::condition_variable per_leggere;   // the reader waits here for a piece to read into
  std::condition_variable per_tagliare;  // the others wait here for a piece read
  std::size_t letti = 0;                 // pieces read
  std::size_t presi = 0;                 // pieces taken to be cut
  int lettore = -1;                      // the thread that reads, from the first piece on
  bool leggendo = false;                 // a thread reads the next piece
  unsigned vivi = 0;                     // threads at work
  bool finita = false;                   // no piece is left to read
  bool fermo = false;                    // a write failed, or a thread threw
  std::exception_ptr errore;             // what a read threw, once the pieces before it are written

  // In turn: the record whose pieces are written, and whether one of them matched.
  Turni turni;
  std::size_t riga_in_turno = SIZE_MAX;
  bool trovato = false;
  std::atomic<std::size_t> fatti;  // records whose log is written whole

  void sveglia() {
    per_leggere.notify_all();
    per_tagliare.notify_all();
  }
  void ferma() {
    {
      const std::lock_guard<std::mutex> g(m);
      fermo = true;
    }
    sveglia();
    turni.ferma();
  }
};

RegistroFlusso::RegistroFlusso(std::size_t memoria, std::uint64_t byte) {
  // As many threads as the list has pieces for, while their pieces and the log blocks that the
  // log does not lend fit in memoria: pieces of kPezzo bytes, else fewer (not under minimo).
  // With the piece that holds what the one before left (coda_).
  const auto pezzi_per = [](unsigned fili) { return fili == 1 ? 2u : fili + 3; };
  const auto trova = [&](std::size_t minimo) {
    for (fili_ = kFiliFlusso; fili_ > 1; --fili_) {
      const std::size_t oltre =
          fili_ > Uscita::kAnelli ? (fili_ - Uscita::kAnelli) * kBloccoUscita : 0;
      const std::size_t ciascuno = memoria > oltre ? (memoria - oltre) / pezzi_per(fili_) : 0;
      capienza_ = std::min(kPezzo, ciascuno > kRiga + kSporge ? ciascuno - kRiga - kSporge : 0);
      const std::uint64_t pezzi = capienza_ > 0 ? byte / capienza_ : 0;
      if (capienza_ >= minimo &&
          fili_per(static_cast<std::size_t>(std::min<std::uint64_t>(pezzi, SIZE_MAX)), 1) >= fili_)
        return true;
    }
    return false;
  };
  if (!trova(kPezzo) && !trova(kPezzoMinimo))
    capienza_ = std::clamp<std::size_t>(memoria, 1, kPezzo);
  pezzi_.resize(pezzi_per(fili_) - 1);
  for (Pezzo& p : pezzi_)
    p.testo = Spazio<char>(kRiga + capienza_ + kSporge, console::Pagine::piccole);
  coda_ = Spazio<char>(kRiga + capienza_, console::Pagine::piccole);
  for (unsigned k = Uscita::kAnelli; k < fili_; ++k)
    blocchi_.emplace_back(kBloccoUscita, console::Pagine::piccole);
}

bool RegistroFlusso::leggi(Passata& p, std::size_t u, std::exception_ptr& errore) {
  Pezzo& pz = pezzi_[u % pezzi_.size()];
  char* d = pz.testo.dati();
  // Reads n bytes at o from the read under way, as they lie or translated; false, with what was
  // thrown in errore, when the read failed (a piece that failed is not answered).
  const auto leggi_da = [&](Lettore::Fonte& fonte, char* o, std::size_t n, std::size_t& letti) {
    try {
      letti = fonte(o, n);
      if (p.elenco.fallito()) throw Guasto(Errore::lettura2);
      return true;
    } catch (...) {
      errore = std::current_exception();
      return false;
    }
  };
  try {
    if (!p.aperta) {
      p.fonti = p.elenco.apri();
      p.aperta = true;
      p.grezzo = static_cast<bool>(p.fonti.grezza);
      in_coda_ = 0;
    }
  } catch (...) {
    errore = std::current_exception();
    return false;
  }
  std::memcpy(d, coda_.dati(), in_coda_);
  // A long line left as it lies may leave more than kRiga bytes, and less room.
  const std::size_t chiesti = std::min(capienza_, kRiga + capienza_ - in_coda_);
  std::size_t letti = 0;
  if (!leggi_da(p.grezzo ? p.fonti.grezza : p.fonti.tradotta, d + in_coda_, chiesti, letti))
    return false;
  std::size_t len = in_coda_ + letti;
  // A short read ends the list, and so does its first 0xFF byte, as Lettore reads it; in the
  // bytes as they lie, so does the first Ctrl-Z that no CR takes as it stands.
  bool fine = letti < chiesti;
  if (const void* ff = std::memchr(d + in_coda_, kFine, letti)) {
    len = static_cast<std::size_t>(static_cast<const char*>(ff) - d);
    fine = true;
  }
  if (p.grezzo) {
    const std::size_t z = console::raw_text_end(d, in_coda_, len);
    fine |= z < len;
    len = z;
  }
  in_coda_ = 0;
  pz.riga = p.riga_letta;
  pz.grezzo = p.grezzo;
  pz.ultimo = fine;
  if (!fine && p.grezzo) {
    // Bytes as they lie end the piece after its last newline, where no CR waits for its byte.
    if (const void* nl = memrchr(d, '\n', len)) {
      pz.fin = static_cast<std::size_t>(static_cast<const char*>(nl) - d) + 1;
      in_coda_ = len - pz.fin;
      std::memcpy(coda_.dati(), d + pz.fin, in_coda_);
      std::memset(d + len, 0, kSporge);
      return true;
    }
    // A line longer than the piece: the rest of this read is translated as it is read.
    bool ctrl_z = false, cr = false;
    len = console::translate(d, len, ctrl_z, cr);
    p.grezzo = pz.grezzo = false;
    if (cr) {
      // The byte that the last CR takes as it stands.
      char c = 0;
      if (!leggi_da(p.fonti.grezza, &c, 1, letti)) return false;
      if (letti == 0 || static_cast<unsigned char>(c) == kFine)
        pz.ultimo = fine = true;
      else
        d[len++] = c;
    }
  }
  // Zeros past the end, for the reads past it (kSporge), which never change an answer.
  std::memset(d + len, 0, kSporge);
  if (fine) {
    pz.fin = len;
    p.aperta = false;
    ++p.riga_letta;
    try {
      p.elenco.controlla();
    } catch (...) {
      errore = std::current_exception();
    }
    return true;
  }
  // A record starts after every newline, and then every 100 bytes up to the next: the bytes
  // after the last whole one start the next piece.
  const void* nl = memrchr(d, '\n', len);
  const std::size_t dopo = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - d) + 1 : 0;
  pz.fin = dopo + (len - dopo) / kRiga * kRiga;
  in_coda_ = len - pz.fin;
  std::memcpy(coda_.dati(), d + pz.fin, in_coda_);
  return true;
}

void RegistroFlusso::fai(Passata& p, std::size_t u, unsigned k) {
  Pezzo& pz = pezzi_[u % pezzi_.size()];
  // The piece is given back before its turn: what the turn needs of it is kept here.
  const std::size_t riga = pz.riga;
  const bool ultimo = pz.ultimo;
  char* const blocco = p.blocchi[k];
  char* const pieno = blocco + kBloccoUscita - kPosto;
  std::vector<unsigned char>& lunghe = p.lunghe[k];
  lunghe.clear();
  bool in_turno = false;
  // Waits for the piece's turn; false once another thread stopped.
  const auto entra = [&] {
    if (!p.turni.aspetta(u)) return false;
    in_turno = true;
    if (p.riga_in_turno != riga) {
      p.riga_in_turno = riga;
      p.trovato = false;
    }
    return true;
  };
  // Writes the block up to fine; false once a write has failed.
  const auto scrivi = [&](const char* fine) {
    if (fine > blocco)
      p.w.write_raw(std::string_view(blocco, static_cast<std::size_t>(fine - blocco)));
    if (p.w.ok()) return true;
    p.ferma();
    return false;
  };

  Righe righe(p.b.record(riga), blocco, lunghe);
  bool buono = true;
  char* testo = pz.testo.dati();
  std::size_t fin = pz.fin;
  bool grezzo = pz.grezzo;
  // As taglia_in_fila cuts them: short plain lines many at once, the others one by one.
  for (std::size_t pos = 0;;) {
    pos += grezzo ? righe.brevi<true>(testo + pos, fin - pos, pieno)
                  : righe.brevi<false>(testo + pos, fin - pos, pieno);
    if (righe.o > pieno) {
      if (!(buono = (in_turno || entra()) && scrivi(righe.o))) break;
      righe.o = blocco;
      continue;
    }
    if (grezzo) {
      // A line that is not short and plain: from it on, the piece is translated in place (it
      // starts where no CR waits for its byte), then cut as the text mode reads it.
      bool ctrl_z = false, cr = false;
      fin = pos + console::translate(testo + pos, fin - pos, ctrl_z, cr);
      std::memset(testo + fin, 0, kSporge);
      grezzo = false;
      continue;
    }
    Record r2;
    if (!taglia(testo + pos, fin - pos, ultimo, r2)) break;
    righe.una(r2);
    if (r2.ultimo == kFine) break;
    pos += fino_al_prossimo(r2);
  }
  // A store to each line read: the next read into the piece takes lines that this thread
  // holds changed faster than lines that it holds unchanged.
  for (std::size_t i = 0; i < pz.fin + kSporge; i += 64)
    static_cast<volatile char*>(testo)[i] = testo[i];
  {
    const std::lock_guard<std::mutex> g(p.m);
    pz.in_uso = false;
  }
  // With two threads, either may be waiting to read.
  if (fili_ <= 2)
    p.sveglia();
  else
    p.per_leggere.notify_one();
  // With two threads, the one that waits for its turn reads the next piece meanwhile.
  if (buono && !in_turno && fili_ <= 2 && p.turni.passati() != u) {
    std::unique_lock<std::mutex> g(p.m);
    if (puo_leggere(p, k)) leggi_il_prossimo(p, k, g);
  }
  if (!buono || (!in_turno && !entra())) return;
  p.trovato |= righe.trovato;
  if (ultimo) {
    p.b.trovati[riga] = p.trovato;
    if (p.fine_riga && !p.trovato) righe.o = std::copy(kFineRiga.begin(), kFineRiga.end(), righe.o);
  }
  if (!scrivi(righe.o)) return;
  for (const unsigned char c : lunghe) p.out.diagnostica(sforamento(2, c));
  if (ultimo) p.fatti = riga + 1;
  p.turni.passa();
}

bool RegistroFlusso::puo_leggere(const Passata& p, unsigned k) const {
  const bool solo = fili_ <= 2 || p.vivi == 1;
  return !p.leggendo && !p.finita && !pezzi_[p.letti % pezzi_.size()].in_uso &&
         (p.lettore < 0 || p.lettore == static_cast<int>(k) || solo);
}

void RegistroFlusso::leggi_il_prossimo(Passata& p, unsigned k, std::unique_lock<std::mutex>& g) {
  const std::size_t u = p.letti;
  Pezzo& dopo = pezzi_[u % pezzi_.size()];
  dopo.in_uso = true;
  p.leggendo = true;
  p.lettore = static_cast<int>(k);
  g.unlock();
  std::exception_ptr errore;
  const bool letto = leggi(p, u, errore);
  g.lock();
  p.leggendo = false;
  if (letto)
    ++p.letti;
  else
    dopo.in_uso = false;
  if (errore) p.errore = errore;
  p.finita = errore || p.riga_letta == p.a;
  // With two threads, either may be waiting to cut.
  if (p.finita || fili_ <= 2)
    p.sveglia();
  else
    p.per_tagliare.notify_one();
}

void RegistroFlusso::lavora(Passata& p, unsigned k) {
  std::unique_lock<std::mutex> g(p.m);
  ++p.vivi;
  try {
    while (!p.fermo) {
      const bool solo = fili_ <= 2 || p.vivi == 1;
      const bool lettore = p.lettore == static_cast<int>(k);
      if (puo_leggere(p, k)) {
        leggi_il_prossimo(p, k, g);
      } else if (p.presi < p.letti && (!lettore || solo || p.finita)) {
        const std::size_t u = p.presi++;
        g.unlock();
        fai(p, u, k);
        g.lock();
      } else if (p.finita && p.presi == p.letti) {
        break;
      } else {
        (lettore ? p.per_leggere : p.per_tagliare).wait(g);
        continue;
      }
      if (k == 0 && p.avanza) {
        g.unlock();
        p.avanza(p.fatti);
        g.lock();
      }
    }
  } catch (...) {
    if (!g.owns_lock()) g.lock();
    --p.vivi;
    g.unlock();
    p.ferma();
    throw;
  }
  --p.vivi;
  g.unlock();
  // One thread fewer: the reader may have to cut.
  p.sveglia();
}

std::size_t RegistroFlusso::registra(Blocco& b, std::size_t da, std::size_t a, bool fine_riga,
                                     const Elenco& elenco, Scrittura& out,
                                     const std::function<void(std::size_t)>& avanza) {
  if (da == a) return a;
  const Uscita::Prestito prestito = out.registro.presta();
  Passata p(b, da, a, fine_riga, elenco, out, *prestito.w, avanza);
  for (unsigned k = 0; k < fili_; ++k)
    p.blocchi.push_back(k < Uscita::kAnelli ? prestito.blocchi[k]
                                            : blocchi_[k - Uscita::kAnelli].dati());
  p.lunghe.resize(fili_);
  for (Pezzo& pz : pezzi_) pz.in_uso = false;
  in_parallelo(fili_, [&](unsigned k) { lavora(p, k); });
  if (p.errore && p.w.ok()) std::rethrow_exception(p.errore);
  return p.fatti;
}

}  // namespace tavo
