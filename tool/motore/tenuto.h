// The second list held in memory: read once, then every record of "dir.txt" answered from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/textfile.h"
#include "tool/motore/metodo.h"
#include "tool/motore/regola.h"

namespace tavo {

// Memory that each record of the held second list may take beside its bytes: for choice '1'
// its Voce (sorted in place) and its places in the hash table (up to four); for choice '2' its
// Voce and its first character. Empty records of choice '1' take nothing.
inline constexpr std::size_t kCostoRiga2 = sizeof(Voce) + 4 * sizeof(std::uint64_t);
inline constexpr std::size_t kCostoRiga2Log = sizeof(Voce) + 1;

// The second list as far as it was read.
struct Tenuta {
  Spazio<char> testo;   // its bytes, the records cut lowercased, and a margin
  std::size_t len = 0;  // bytes in testo
  bool letta = false;   // the whole list is in testo: nothing of it is left to read
  // The records cut, in order (for choice '1' those with content): quante of them. Not
  // cleared when taken, so that the threads that cut them are the first to touch its pages.
  Spazio<Voce> righe;
  std::size_t quante = 0;
  Ripetute diagnostiche;  // their overflow diagnostics
  Vuoti vuoti;            // the rule for the empty records of "dir.txt"
  // The memory that a second list of byte bytes and righe records takes held (for choice '2'
  // when log), and the memory that this one takes.
  static constexpr std::size_t memoria_per(std::uint64_t byte, std::uint64_t righe, bool log) {
    return static_cast<std::size_t>(byte + righe * (log ? kCostoRiga2Log : kCostoRiga2));
  }
  std::size_t memoria(bool log) const { return memoria_per(len, quante, log); }
};

// Reads elenco2 whole into t, each record cut and lowercased, the empty ones kept when log;
// false, with t as far as it got, as soon as it takes more than tetto bytes. tocca is called
// now and then.
bool tieni(console::TextReader& elenco2, std::size_t tetto, bool log, Tenuta& t,
           const std::function<void()>& tocca);

// Choice '1': the records of "dir.txt" answered from the held list, by a hash table when they
// equal one of its contents, else from its contents sorted.
std::unique_ptr<Metodo> tenuto_risultato(Tenuta& t);
// Choice '2': every pair logged from the held list.
std::unique_ptr<Metodo> tenuto_registro(const Tenuta& t);

}  // namespace tavo
