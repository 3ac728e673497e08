// What a pass tells while it runs: its steps, and how far each phase has got.
#pragma once

#include <cstdint>

namespace tavo {

// The steps of a pass, in the order they may come: each names the next.
enum class Passo {
  apri,         // "dir2.txt" opened, the plan made
  tieni,        // the second list read into memory, as far as the plan allows
  tenuto,       // the held list made ready to answer
  flusso,       // the second list to be read again for every record
  due_letture,  // both lists read once into a way that sorts, then sorted
  rispondi,     // every record of "dir.txt" answered
  fatto,
};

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
  // Each step as it starts.
  virtual void passo(Passo p) { (void)p; }
};

}  // namespace tavo
