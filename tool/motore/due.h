// Ways of comparing for choice '1' when the second list does not fit in memory: both lists are
// given first, "dir.txt" is then read a second time for the answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "tool/motore/metodo.h"

namespace tavo {

// The first list held and the second read once past it (Prefissi), or, when the first list
// does not fit either, both sorted through temporary files (Esterno).
class DueLetture : public Metodo {
 public:
  // prefissi: hold the first list, of byte1 bytes (its file's size), when it fits in
  // memoria1; else both are sorted in memoria2, through at most file temporary files open at
  // once. corsa and ventaglio as in Limiti.
  DueLetture(bool prefissi, std::size_t byte1, std::size_t memoria1, std::size_t memoria2,
             std::size_t corsa, std::size_t ventaglio, std::size_t file = SIZE_MAX);
  ~DueLetture() override;

  // Whether the second list's contents must come after every record of the first.
  bool prima_il_primo() const;
  // A record of the first list, n (lung1) 1 to 99, numero its place in the list.
  void record1(const char* s, int n, std::uint64_t numero);
  // After the last record1.
  void fine_primo();
  // A content of the second list, n 1 to 100.
  void contenuto2(const char* s, int n);
  // Before calcola: the answers are to be had from mancanti_in_ordine, when the way can.
  void tieni_mancanti();
  // After everything was given; may take long (a merge of sorted runs).
  void calcola();

  // Once after calcola, when tieni_mancanti was called: f(s, n) for the bytes of every record
  // found missing, in record order, when the way kept them all; else false, f never called,
  // and the answers come by blocks.
  bool mancanti_in_ordine(const std::function<void(const char*, std::size_t)>& f);

  // Marks the records of b with lung1 >= 1 that some content of the second list begins with.
  void rispondi(Blocco& b) override;
  // Whether the answers can be read for blocks in any order, on several threads at once: from
  // the first list held, or from one bit a record of the external way.
  bool a_parti() const override;
  void rispondi_parte(Blocco& b) const override;

 private:
  struct Stato;
  std::unique_ptr<Stato> s_;
};

}  // namespace tavo
