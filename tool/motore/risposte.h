// The answers of "dir.txt": its records read in blocks, answered by the way chosen, and
// written out in order (the missing ones to "dir3.txt", the log and the diagnostics).
#pragma once

#include "tool/motore/metodo.h"
#include "tool/motore/notizie.h"
#include "tool/motore/piano.h"
#include "tool/motore/primo.h"
#include "tool/motore/regola.h"
#include "tool/motore/uscita.h"

namespace tavo {

// What the second list's reading leaves for the answers.
struct DalSecondo {
  // The rule for the empty records of "dir.txt", once the whole list was seen; a way that
  // reads it again for every record decides them itself.
  Vuoti vuoti;
  // Its diagnostics, repeated for every record, when it was read once.
  Ripetute* diagnostiche = nullptr;
  bool senza_diagnostiche() const { return !diagnostiche || diagnostiche->vuote(); }
};

// Answers every record of primo, from where it stands, with metodo and writes them to out;
// the log too when log. Answers by parts on several threads where the way can.
void rispondi(Metodo& metodo, const DalSecondo& secondo, Primo& primo, Scrittura& out, bool log,
              const Bilancio& bilancio, Notiziario& notizie);

}  // namespace tavo
