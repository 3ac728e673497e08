// The second list held in memory: read once, then every record of "dir.txt" answered from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/textfile.h"
#include "tool/motore/metodo.h"

namespace tavo {

// Memory that each record of the held second list may take beside its bytes: for choice '1'
// its Voce (sorted in place) and its places in the hash table (up to four); for choice '2' its
// Voce and its first character. Empty records of choice '1' take nothing.
inline constexpr std::size_t kCostoRiga2 = sizeof(Voce) + 4 * sizeof(std::uint64_t);
inline constexpr std::size_t kCostoRiga2Log = sizeof(Voce) + 1;

// The second list as far as it was read.
struct Tenuta {
  Spazio<char> testo;     // its bytes, the records cut so far lowercased, and a margin
  std::size_t len = 0;    // bytes in testo
  bool fine = false;      // the list ends after them
  std::size_t pos = 0;    // where the first record not cut yet starts
  bool finita = false;    // its last record was cut
  bool altro = false;     // a record other than the end-only one was cut
  Vettore<Voce> righe;    // the records cut, in order (for choice '1' those with content)
  Ripetute diagnostiche;  // their overflow diagnostics
  // The list yields nothing but its end-only record.
  bool solo_fine() const { return finita && !altro; }
  // The memory it takes.
  std::size_t memoria(bool log) const {
    return len + righe.size() * (log ? kCostoRiga2Log : kCostoRiga2);
  }
};

// Reads elenco2 whole into t, each record cut and lowercased, the empty ones kept when log;
// false, with t as far as it got, as soon as it takes more than tetto bytes. tocca is called
// now and then.
bool tieni(console::TextReader& elenco2, std::size_t tetto, bool log, Tenuta& t,
           const std::function<void()>& tocca);

// Gives every content of the second list with at least one byte to contenuto, in order: those
// of t first, whose memory is given back as they pass, then the rest of elenco2 read in blocks
// of blocco bytes. Their diagnostics go to t.diagnostiche; tocca is called now and then. t is
// empty afterwards but for its diagnostics.
void versa(Tenuta& t, console::TextReader& elenco2, std::size_t blocco,
           const std::function<void(const char*, int)>& contenuto,
           const std::function<void()>& tocca);

// Choice '1': the records of "dir.txt" answered from the held list, by a hash table when they
// equal one of its contents, else from its contents sorted.
std::unique_ptr<Metodo> tenuto_risultato(Tenuta& t);
// Choice '2': every pair logged from the held list.
std::unique_ptr<Metodo> tenuto_registro(const Tenuta& t);

}  // namespace tavo
