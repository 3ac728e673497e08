// Choice '1' when the second list is not held: both lists read once into a way that needs less
// memory (due.h), which then sorts; the answers come from the missing records that the way
// kept, or from a second read of "dir.txt".
#pragma once

#include <cstdint>
#include <string>

#include "tool/motore/due.h"
#include "tool/motore/notizie.h"
#include "tool/motore/piano.h"
#include "tool/motore/primo.h"
#include "tool/motore/risposte.h"
#include "tool/motore/secondo.h"
#include "tool/motore/uscita.h"

namespace tavo {

class PrimeLetture {
 public:
  PrimeLetture(Primo& primo, Secondo& secondo, const Bilancio& bilancio, Notiziario& notizie)
      : primo_(primo),
        secondo_(secondo),
        bilancio_(bilancio),
        notizie_(notizie),
        ripetute2_(bilancio.ripetute) {}

  // Every record of both lists to due, one list after the other or side by side as the way
  // needs; then due sorts. The second list is then closed.
  void leggi(DueLetture& due);
  // After leggi: writes the answers from the missing records that due kept, with the
  // diagnostics that the first read kept; false, nothing written, when they are not all that
  // the answers need.
  bool rispondi_da_tenuti(DueLetture& due, Scrittura& out);

  std::uint64_t righe1() const { return righe1_; }
  // What the second list's read leaves for the answers of a second read.
  DalSecondo dal_secondo() { return {vuoti2_, &ripetute2_}; }

 private:
  struct Accanto;
  void dai_insieme(DueLetture& due);
  void dai_secondo(DueLetture& due, Accanto* accanto = nullptr);
  void dai_primo(DueLetture& due, Accanto* accanto = nullptr);
  void tieni_diagnostica(std::string_view d);
  bool basta_una() const;

  Primo& primo_;
  Secondo& secondo_;
  const Bilancio& bilancio_;
  Notiziario& notizie_;
  Ripetute ripetute2_;
  Vuoti vuoti2_;
  std::uint64_t righe1_ = 0;
  // What the first read of "dir.txt" saw that answers without a second read need: its
  // diagnostics (all of them, while they fit in their share of the budget), and whether some
  // record was an end-only one.
  std::string diagnostiche1_;
  bool diagnostiche1_tutte_ = true;
  bool solo_fine1_ = false;
  bool tenuti_ = false;  // due was asked to keep the missing records
};

}  // namespace tavo
