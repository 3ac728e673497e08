// The comparison of two lists that need not fit in memory: both sorted in runs on temporary
// files, merged, and walked side by side once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavo {

// The least memory the external way takes, whatever it is given.
inline constexpr std::size_t kMemoriaEsterno = std::size_t{16} << 10;

// Sizes; small ones force many runs and several merge levels.
struct Misure {
  // Most bytes the method holds at once, all buffers included (a few KiB at the least); the
  // pass gives it Bilancio::esterno.
  std::size_t memoria = std::size_t{96} << 20;
  std::size_t corsa = 0;       // bytes of records per sorted run (0: derived from memoria)
  std::size_t ventaglio = 64;  // most runs merged at once; more runs take further merge levels
  std::size_t parallelo = std::size_t{1} << 15;  // least records of a run sorted on several threads
  // Most temporary files open at once: the runs of each list in two (as they come, and
  // merged), and the missing numbers of each range of the walk in one when they outgrow memory;
  // fewer files, fewer ranges.
  std::size_t file = SIZE_MAX;
};

// Which records of the first list no content of the second list begins with. The contents and
// records are given first, in any order, then calcola(), then the answers in record order. The
// contents may come on one thread while the records come on another.
// Temporary files are made only when the records outgrow one run; their failures throw
// ErroreTemporaneo (tool/motore/temporaneo.h), after which the object gives no more answers.
// Runs are sorted, written and merged on a few threads of its own, which have all ended when a
// call returns or throws, except on return the one writing out a full run while the next one
// fills, which the next call that needs it, or the destructor, waits for.
class Esterno {
 public:
  explicit Esterno(const Misure& m);
  ~Esterno();
  Esterno(const Esterno&) = delete;
  Esterno& operator=(const Esterno&) = delete;

  // A content of the second list, n 0 to 100 (an empty one begins with no record).
  void contenuto2(const char* s, std::size_t n);
  // A record of the first list, n 1 to 99; numero grows strictly from call to call.
  void record1(const char* s, std::size_t n, std::uint64_t numero);
  // Before calcola: keep the bytes of the missing records too, for mancanti_in_ordine.
  void tieni_mancanti();
  // After all contents and records.
  void calcola();
  // Then for every numero given to record1, in increasing order: true when no content of the
  // second list begins with that record.
  bool mancante(std::uint64_t numero);
  // After calcola: whether the answers are held as one bit a record, which mancante_a_caso
  // reads for numbers in any order, on several threads at once.
  bool a_caso() const;
  bool mancante_a_caso(std::uint64_t numero) const;
  // Or, once after calcola: f(s, n) for the bytes of every record missing, in the order of
  // their numbers, when they were to be kept and the walk could keep them all in its budget;
  // else false, f never called. Their memory is given back either way.
  bool mancanti_in_ordine(const std::function<void(const char*, std::size_t)>& f);

 private:
  struct Stato;
  std::unique_ptr<Stato> s_;
};

}  // namespace tavo
