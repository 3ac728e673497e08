// The outputs of the pass: "dir3.txt", "tavo.log" and the diagnostics, gathered in blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/held.h"
#include "console/memory.h"
#include "console/textfile.h"
#include "tool/motore/copia.h"
#include "tool/motore/fili.h"
#include "tool/motore/temporaneo.h"

namespace tavo {

// A line end as the text mode writes it, and the mark of a matching pair in the log.
inline constexpr std::string_view kFineRiga = "\r\n";
inline constexpr std::string_view kTrovata = "\t\t match!";

// Output blocks are this large.
inline constexpr std::size_t kBloccoUscita = std::size_t{1} << 20;
// The longest log line: two contents, the dash, the mark and the line end.
inline constexpr std::size_t kRigaLog = 2 * 100 + 1 + kTrovata.size() + kFineRiga.size();

// The mark and the line end, padded for copia.
inline constexpr char kSegno[48] = "\t\t match!\r\n";
static_assert(kTrovata.size() + kFineRiga.size() == 11);

// The start of a line of the step log at o: the n1 bytes at s1 and "-"; gives where the second
// content goes. Up to 31 bytes past s1's are read (kMargine), and written past the dash.
inline char* inizio_riga_log(char* o, const char* s1, std::size_t n1) {
  o = copia(o, s1, n1);
  *o++ = '-';
  return o;
}

// The end of a line of the step log at o, after the second content: the mark when trovata, the
// line end; gives its end. Up to 32 bytes past it are written.
inline char* fine_riga_log(char* o, bool trovata) {
  if (trovata) return copia(o, kSegno, kTrovata.size() + kFineRiga.size());
  return std::copy(kFineRiga.begin(), kFineRiga.end(), o);
}

// One line of the step log at o: the n1 bytes at s1, "-", the n2 bytes at s2, the mark when
// trovata, the line end; gives its end. Up to 31 bytes past either content are read
// (kMargine), and up to 32 past the line's end are written.
inline char* riga_log(char* o, const char* s1, std::size_t n1, const char* s2, std::size_t n2,
                      bool trovata) {
  return fine_riga_log(copia(inizio_riga_log(o, s1, n1), s2, n2), trovata);
}

// One line of "dir3.txt" at o: the n bytes at s, the line end; gives its end. Up to 31 bytes
// past the content are read (kMargine), and up to 32 past the line's end are written.
inline char* riga_mancante(char* o, const char* s, std::size_t n) {
  o = copia(o, s, n);
  return std::copy(kFineRiga.begin(), kFineRiga.end(), o);
}

class Scrittura;

// Output for one writer, gathered in a block. In fondo, a full block is written by a thread
// of its own while the next one fills (the step log, which is written far faster than it is
// made when both take turns on one thread).
class Uscita {
 public:
  // Blocks of blocco bytes; in fondo, of kBloccoUscita.
  Uscita(Scrittura& padre, console::TextWriter* w, bool in_fondo = false,
         std::size_t blocco = kBloccoUscita);
  ~Uscita();
  Uscita(const Uscita&) = delete;
  Uscita& operator=(const Uscita&) = delete;
  // Room for n more bytes (at most blocco()) at the returned place; fino() then says where they
  // end.
  char* riserva(std::size_t n) {
    assert(n <= blocco_);
    if (n > blocco_ - usati_) scarica();
    return dati_ + usati_;
  }
  std::size_t blocco() const { return blocco_; }
  void fino(const char* fine) { usati_ = static_cast<std::size_t>(fine - dati_); }
  void metti(const char* s, std::size_t n) {
    char* p = riserva(n);
    std::memcpy(p, s, n);
    usati_ += n;
  }
  void metti(std::string_view s) { metti(s.data(), s.size()); }
  // One line of "dir3.txt": the n bytes at s and the line end.
  void mancante(const char* s, std::size_t n) {
    metti(s, n);
    metti(kFineRiga);
  }
  // One line of the step log: the n1 bytes at s1, "-", the n2 bytes at s2, the mark when
  // trovata, the line end. Up to 31 bytes past either content are read (kMargine).
  void coppia(const char* s1, std::size_t n1, const char* s2, std::size_t n2, bool trovata) {
    fino(riga_log(riserva(kRigaLog + 32), s1, n1, s2, n2, trovata));
  }
  // Hands the block to the writer; a failed write ends the run (the other outputs are handed
  // over first).
  void scarica();
  // Hands the block over, with no check, once the block written in fondo is.
  void consegna();
  // Whether every write so far succeeded; after consegna.
  bool ok() const { return !w_ || w_->ok(); }
  // In fondo: the blocks taken in turn.
  static constexpr std::size_t kAnelli = 3;
  // For output made elsewhere in its place: what was gathered is handed over, and the writer
  // and the blocks in fondo are lent until the next output through this Uscita.
  struct Prestito {
    console::TextWriter* w;
    std::array<char*, kAnelli> blocchi;
  };
  Prestito presta() {
    consegna();
    Prestito p{w_, {}};
    for (std::size_t k = 0; k < kAnelli; ++k) p.blocchi[k] = anelli_[k].get();
    return p;
  }

 private:
  Scrittura& padre_;
  console::TextWriter* w_;
  std::size_t blocco_;
  char* dati_ = nullptr;
  std::size_t usati_ = 0;
  bool in_fondo_;
  // In fondo: dati_ is the block being filled; in_coda_ of them, from testa_ on, wait for the
  // thread that writes them, started at the first full one.
  void scrivi_in_fondo();
  // Waits until at most coda blocks wait; false once a write in fondo has failed.
  bool aspetta(std::size_t coda);
  std::unique_ptr<char[]> anelli_[kAnelli];
  std::size_t lunghi_[kAnelli] = {};
  std::size_t attuale_ = 0;
  std::size_t testa_ = 0;
  std::size_t in_coda_ = 0;
  bool chiudi_ = false;
  bool fallito_ = false;  // a write in fondo failed
  bool senza_filo_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  Filo scrittore_;
};

// The outputs of the pass: "dir3.txt", "tavo.log" (when given) and the diagnostics, in order
// within each.
class Scrittura {
 public:
  // The block of "dir3.txt" takes blocco bytes, more than a record and its line end.
  Scrittura(console::Console& con, console::TextWriter& w_risultato,
            console::TextWriter* w_registro, std::size_t blocco = kBloccoUscita);

  void diagnostica(std::string_view s) {
    diagnostiche_ += s;
    if (diagnostiche_.size() >= kPezzo) consegna_diagnostiche();
  }
  // Hands everything over; ends the run through errore when a write has failed.
  void controlla();
  // Hands everything over with no check (before an error screen).
  void consegna();
  // Memory that the outputs take: the block of blocco bytes for "dir3.txt", those of the log
  // when log, the diagnostics.
  static constexpr std::size_t memoria(bool log, std::size_t blocco = kBloccoUscita) {
    return blocco + (log ? Uscita::kAnelli * kBloccoUscita : 0) + 2 * (std::size_t{1} << 16);
  }

  Uscita risultato;
  Uscita registro;

 private:
  // Diagnostics are handed over in pieces of this size.
  static constexpr std::size_t kPezzo = std::size_t{1} << 16;
  void consegna_diagnostiche();
  console::Console& con_;
  std::string diagnostiche_;
};

// The diagnostics of one full read of the second list, written again for every record of the
// first: the first kTenute bytes in memory, the rest in a temporary file.
class Ripetute {
 public:
  static constexpr std::size_t kTenute = console::Held::kMemoryCap;
  // Memory that they take with the first tenute bytes in memory.
  static constexpr std::size_t memoria(std::size_t tenute = kTenute) {
    return tenute + 2 * (std::size_t{1} << 16);
  }

  Ripetute() = default;
  explicit Ripetute(std::size_t tenute) : tenute_(tenute) {}

  // A temporary file that fails throws ErroreTemporaneo.
  void aggiungi(std::string_view s);
  bool vuote() const { return tenute_.empty(); }
  // Writes them all to out; a temporary file that cannot be read throws ErroreTemporaneo.
  void ripeti(Scrittura& out);

 private:
  [[noreturn]] void fallisci(int errore) const;
  console::Held tenute_;
};

}  // namespace tavo
