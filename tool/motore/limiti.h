// What a pass may use: its memory budget and sizes, and the way tests force; the flow gives
// them, the plan splits them.
#pragma once

#include <cstddef>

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
// TAVO_MEMORIA_PROVA, which the flow reads: tool/tavo.cpp).
struct Limiti {
  std::size_t memoria = kMemoria;
  std::size_t blocco = std::size_t{8} << 20;  // most bytes of "dir.txt" read and answered together
  std::size_t corsa = 0;                      // bytes per sorted run of esterno (0: by memoria)
  std::size_t ventaglio = 64;                 // most runs that esterno merges at once
  std::size_t tetto = 0;  // most memory for holding the second list (0: what memoria leaves)
  Metodi metodo = Metodi::scelto;
};

}  // namespace tavo
