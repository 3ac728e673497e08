// The comparison pass: every record of the first list against the whole second list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/textfile.h"

namespace tavo {

// Most memory that the pass takes, all of its buffers together.
inline constexpr std::size_t kMemoria = std::size_t{224} << 20;

// The ways the pass can compare; the pass picks one by the lists and its memory, tests force
// one.
enum class Metodi {
  scelto,     // picked by the pass
  prefissi,   // the first list held, the second read once (choice '1')
  esterno,    // both lists sorted through temporary files (choice '1')
  letterale,  // "dir2.txt" read again for every record of "dir.txt", in small blocks
};

// The sizes the pass works with; tests give small ones (the built program's tests through
// TAVO_MEMORIA_PROVA, which the flow reads with the process's limits: tool/tavo.cpp).
struct Limiti {
  std::size_t memoria = kMemoria;  // the budget: at most kMemoria, and what the address space
                                   // leaves (memoria_nello_spazio)
  std::size_t blocco = std::size_t{8} << 20;  // most bytes of "dir.txt" read and answered together
  std::size_t corsa = 0;                      // bytes per sorted run of esterno (0: by memoria)
  std::size_t ventaglio = 64;                 // most runs that esterno merges at once
  std::size_t tetto = 0;  // most memory for holding the second list (0: what memoria leaves)
  Metodi metodo = Metodi::scelto;
  // Descriptors that the open-file limit leaves when the flow reads it, before it opens the
  // lists and the outputs (console::descriptors_left()).
  std::size_t descrittori = SIZE_MAX;
};

// The most memory the pass can be given with spazio bytes of address space left
// (console::address_space_left()): what is left once the stacks of its threads and what it
// maps beside its buffers are set apart; SIZE_MAX for SIZE_MAX (no limit).
std::size_t memoria_nello_spazio(std::size_t spazio);

// What the pass is doing.
enum class Fase {
  secondo,    // reading "dir2.txt" (byte and totale: its bytes)
  primo,      // a first read of "dir.txt" (its bytes), when the answers need two
  ordina,     // sorting and merging (no share known: byte and totale 0)
  confronto,  // answering the records of "dir.txt" (its bytes)
};

// How far the pass has got. The last report of each phase is always sent.
struct Progresso {
  Fase fase;
  std::uint64_t byte;    // bytes of the phase's list done
  std::uint64_t totale;  // its size (0 when not known)
  std::uint64_t nomi;    // records of that list done
};

// Told how the pass goes, a few times a second at most.
class Avanzamento {
 public:
  virtual ~Avanzamento() = default;
  virtual void avanza(const Progresso& p) = 0;
};

// Compares every record of elenco1 ("dir.txt", not open when it could not be opened) with
// every record of "dir2.txt" in the current directory; writes the unmatched ones to risultato
// and, when scelta is '2', every pair to registro. Throws Guasto (tool/motore/guasto.h) when a
// list cannot be opened or read or changes, a write fails, memory runs out or a temporary file
// fails; what was answered before is written out first.
void confronto(console::Console& con, console::TextReader& elenco1, console::TextWriter& risultato,
               console::TextWriter* registro, char scelta, const Limiti& limiti = {},
               Avanzamento* avanzamento = nullptr);

}  // namespace tavo
