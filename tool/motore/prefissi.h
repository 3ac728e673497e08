// The first list held in memory, the second streamed once: for every content of the second
// list, every held record it begins with is marked found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/memory.h"

namespace tavo {

class Prefissi {
 public:
  // Records are numbered 0 to numeri-1; a number never added is never found.
  explicit Prefissi(std::size_t numeri);
  // A record, n 1 to 99; its bytes stay valid and unchanged while the object lives (no copy).
  void aggiungi(const char* s, int n, std::uint32_t numero);
  // After every aggiungi, before the first contenuto2.
  void prepara();
  // A content of the second list, n 0 to 100: marks every held record it begins with.
  void contenuto2(const char* s, int n);
  // Whether some content given so far begins with the record numero.
  bool trovato(std::uint32_t numero) const;
  // The bytes the object takes for numeri numbers and that many records, so the driver can
  // decide whether to use it.
  static std::size_t memoria_per(std::size_t numeri, std::size_t records);

 private:
  // A held record; after prepara() the distinct ones in byte order.
  struct Tenuto {
    const char* s;
    std::uint32_t numero;
    std::int32_t padre;  // after prepara(): the longest held proper prefix, -1 for none
  };
  static constexpr std::uint32_t kNessuno = 0xFFFFFFFF;

  int lung(std::size_t i) const { return lung_[i]; }

  console::Vettore<Tenuto> tenuti_;
  console::Vettore<std::uint8_t> lung_;
  console::Vettore<std::uint8_t> segnato_;
  // For each number, its distinct record, or kNessuno.
  console::Spazio<std::uint32_t> dove_;
  // The distinct records whose first byte is b lie from inizio_[b] to inizio_[b+1].
  std::uint32_t inizio_[257] = {};
};

}  // namespace tavo
