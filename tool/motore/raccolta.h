// The gathering of the external way: the records of the first list, or the contents of the
// second, as they come, into a run in memory; a full run is sorted and written out, on a few
// threads, into the runs of its list while the next one fills. Each list has a gathering of
// its own, so the two lists can be read side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/memory.h"
#include "tool/motore/fili.h"
#include "tool/motore/fusione.h"
#include "tool/motore/ordina.h"

namespace tavo {

// Threads of a sort and of the writing of its parts, and the write buffer of each.
struct Parti {
  unsigned fili = 1;
  std::size_t parallelo = 0;  // least Voci of a run sorted on several threads
  std::size_t scrittura = 0;
};

// What was gathered, sorted, when it all stayed in one run: Voci da to a, their bytes at base.
struct Ordinata {
  const char* base;
  const Voce* da;
  const Voce* a;
};

class Raccolta {
 public:
  // Runs of corsa bytes at most (Voci included), written out into pila: records of the first
  // list (primo, each followed by its number) or contents of the second.
  Raccolta(std::size_t corsa, const Parti& parti, Pila& pila, bool primo);
  // The run being written out ends first: it uses the members.
  ~Raccolta() { scrittore_.lascia(); }
  Raccolta(const Raccolta&) = delete;
  Raccolta& operator=(const Raccolta&) = delete;

  // A record of the first list with its number, or a content of the second (numero unused).
  void metti(const char* s, std::size_t n, std::uint64_t numero);
  // Waits for the run being written out; its failure is this call's.
  void aspetta() { scrittore_.aspetta(); }
  // Waits for it and drops its failure, on a path that fails already.
  void lascia() { scrittore_.lascia(); }
  // After aspetta(): whether no run was written out, all still the one in memory.
  bool in_memoria() const { return pila_.vuota(); }
  // Then, when in memoria: the run sorted, valid until libera().
  Ordinata in_ordine();
  // Or else: writes the last run out.
  void svuota();
  // Gives back the memory of the runs.
  void libera();

 private:
  // A run being gathered: bytes from the front, its Voci from the back.
  struct Cumulo {
    console::Spazio<Voce> spazio;
    std::size_t alto = 0, voci = 0;
    char* base() const { return reinterpret_cast<char*>(spazio.dati()); }
    Voce* fondo() const { return spazio.dati() + spazio.size(); }
  };
  void svuota_dietro();
  void svuota(Cumulo& c);
  void scrivi_corsa(const char* b, Voce* da, Voce* a);

  const std::size_t corsa_;
  const Parti parti_;
  Pila& pila_;
  const bool primo_;
  // The one being filled, and the one written out meanwhile by scrittore_.
  Cumulo cumuli_[2];
  int attiva_ = 0;
  Filo scrittore_;
};

}  // namespace tavo
