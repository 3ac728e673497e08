// Fuzzes the comparison pass: confronto, in every way it can run, must leave the same
// "dir3.txt", "tavo.log", diagnostics, messages and status as the reference comparison.
//
// Input: one byte of options, two bytes n (little-endian), then "dir.txt" (its first n bytes,
// or all that is left) and "dir2.txt" (the rest). Options: bit 0 chooses '2' over '1'; bits 1-7
// size the blocks of the first list, and the memory of the last way of running, so that the
// second list is held or not, and the runs of the sort outside.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/cartella.h"
#include "fuzz/verifica.h"
#include "tests/passata.h"
#include "tests/prova.h"
#include "tool/motore/confronto.h"
#include "tool/motore/leggiriga.h"

namespace {

using fuzz::uguali;
using fuzz::verifica;

// The reference reads "dir2.txt" once per record of "dir.txt": the inputs whose pass would take
// more than this many steps are left out.
constexpr std::size_t kPassi = std::size_t{1} << 19;

// At least as many as the records of a list of these bytes.
std::size_t righe(std::string_view s) {
  return s.size() / tavo::kRiga + 1 +
         static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Dentro dentro;
  if (size < 3) return -1;
  const unsigned opzioni = data[0];
  const std::string_view resto(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t n = std::min<std::size_t>(data[1] | data[2] << 8, resto.size());
  const std::string_view dir = resto.substr(0, n);
  const std::string_view dir2 = resto.substr(n);
  if (righe(dir) * (dir2.size() + righe(dir2)) > kPassi) return -1;
  prova::scrivi_elenchi(std::string(dir), std::string(dir2));

  const char scelta = opzioni & 1 ? '2' : '1';
  const prova::Esito atteso = prova::atteso(scelta);

  const std::size_t piccola = (opzioni >> 1) * 24;
  const struct {
    const char* nome;
    tavo::Limiti limiti;
  } modi[] = {
      {"(held)", {}},
      {"(held, small blocks)", {.blocco = 1 + (opzioni >> 1) % 5}},
      {"(streamed)", {.via = tavo::Via::flusso}},
      {"(small memory)", {.memoria = piccola, .blocco = 1 + piccola % 97}},
      {"(first list held)", {.blocco = 1 + piccola % 97, .via = tavo::Via::prefissi}},
      {"(sorted outside)",
       {.corsa = 64 + piccola, .ventaglio = 2 + (opzioni >> 1) % 3, .via = tavo::Via::esterno}},
      {"(held, then handed on)",
       {.tetto = 1 + piccola,
        .via = opzioni & 2 ? std::optional(tavo::Via::esterno) : std::nullopt}},
  };
  for (const auto& modo : modi) {
    fuzz::contesto() = modo.nome;
    const prova::Esito e = prova::esegui_confronto(scelta, modo.limiti);
    verifica(e.stato == atteso.stato, "the same status");
    verifica(e.creati && e.chiusi, "the outputs written and closed");
    verifica(e.messaggi == atteso.messaggi, "the same messages");
    uguali(atteso.dir3, e.dir3, "the same dir3.txt");
    uguali(atteso.log, e.log, "the same tavo.log");
    uguali(atteso.diagnostiche, e.diagnostiche, "the same diagnostics");
  }
  fuzz::contesto().clear();
  return 0;
}
