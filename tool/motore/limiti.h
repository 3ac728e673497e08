// What a pass may use: its memory budget and sizes, and the way tests force; the flow gives
// them, the plan splits them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavo {

// Most memory that the pass takes, all of its buffers together.
inline constexpr std::size_t kMemoria = std::size_t{224} << 20;

// The ways of comparing when the second list is not held whole in memory (the plan holds it
// first wherever it fits: tenuto.h).
enum class Via {
  prefissi,  // the first list held, the second read once (choice '1')
  esterno,   // both lists sorted through temporary files (choice '1')
  flusso,    // the second list read again for every record of "dir.txt"
};

// The threads a pass may start: by default as many as the processors the process may run on;
// tests ask for fewer, or for none to be had, as taskset or a process limit would.
struct Fili {
  unsigned processori = 0;  // the processors the pass counts (0: those of the process)
  bool nessuno = false;     // no thread can be started
  // Threads started stay where the system starts them (scosta moves none): while every
  // processor is busy already, a move only takes one from a thread that was using it.
  bool fermi = false;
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
  // A way forced by tests: the second list is then held only as far as tetto allows, and
  // handed on to it even when it fits (none: the plan chooses).
  std::optional<Via> via = std::nullopt;
  Fili fili = {};  // the threads it may start
  // Descriptors that the open-file limit leaves when the flow reads it, before it opens the
  // lists and the outputs (console::descriptors_left()).
  std::size_t descrittori = SIZE_MAX;
};

// The most memory the pass can be given with spazio bytes of address space left
// (console::address_space_left()): what is left once the stacks of its threads and what it
// maps beside its buffers are set apart; SIZE_MAX for SIZE_MAX (no limit).
std::size_t memoria_nello_spazio(std::size_t spazio);

}  // namespace tavo
