// Answers by parts: the records of "dir.txt" in memory cut, answered and written out on a few
// threads, a part each, then handed on in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/motore/metodo.h"
#include "tool/motore/notizie.h"
#include "tool/motore/piano.h"
#include "tool/motore/primo.h"
#include "tool/motore/regola.h"
#include "tool/motore/uscita.h"

namespace tavo {

class PerParti {
 public:
  PerParti(const Metodo& metodo, const Vuoti& vuoti, Primo& primo, Scrittura& out,
           const Bilancio& bilancio, Notiziario& notizie)
      : metodo_(metodo),
        vuoti_(vuoti),
        primo_(primo),
        out_(out),
        righe1_(bilancio.righe1),
        notizie_(notizie) {}

  // The records of l1 in memory, at most righe1, answered and written; numero, that of the
  // first in the whole list, moves past them. False, l1 untouched, when they are too few for
  // threads or no line end tells where to cut them.
  bool rispondi(Lettore& l1, std::uint64_t& numero);

 private:
  // One part of the bytes in memory: its records, and what it writes, in order.
  struct Parte {
    std::size_t da = 0;  // its bytes, from Lettore::da_tagliare(): a record starts at da
    std::size_t a = 0;
    std::size_t tagliato = 0;  // where the first record not cut yet starts
    bool finita = false;       // its last record ended the list
    Blocco blocco;
    Spazio<char> risultato;  // its lines of "dir3.txt": usati bytes
    std::size_t usati = 0;
    std::string diagnostiche;
  };

  // The bytes of the n at testo that the parts take: all, or the whole lines of as many
  // pieces as are sure to hold at most righe1 records; 0 when no line end tells. stima: at
  // least as many as the records they hold.
  std::size_t presi(const char* testo, std::size_t n, std::size_t& stima) const;
  // Cuts presi bytes (of n) into fili parts that end after a line end; gives how many there are.
  unsigned dividi(const char* testo, std::size_t presi, std::size_t n, unsigned fili);
  // Cuts the records of p from p.tagliato on while they start before limite.
  void taglia(char* testo, Parte& p, std::size_t limite, bool fine) const;
  // The lines and diagnostics of p.
  void scrivi(Parte& p) const;

  const Metodo& metodo_;
  const Vuoti& vuoti_;
  Primo& primo_;
  Scrittura& out_;
  const std::size_t righe1_;
  Notiziario& notizie_;
  std::vector<Parte> parti_;
};

}  // namespace tavo
