// Test support: a runner that gives what a comparison pass left behind, and what the reference
// comparison expects of the same lists.
#pragma once

#include <string>
#include <vector>

#include "tool/motore/confronto.h"

namespace prova {

// What a pass left behind.
struct Esito {
  std::string dir3;
  std::string log;
  std::string diagnostiche;
  std::vector<std::string> messaggi;
  int stato = 0;       // the status errore ended the run with, or 0
  bool chiusi = true;  // both writers closed with no write failed
  bool creati = true;  // "dir3.txt" (and "tavo.log" for choice '2') could be created
};

// Runs the pass in the current directory, as the tool's flow does: "dir.txt" opened,
// "dir3.txt" created, "tavo.log" too for choice '2'.
Esito esegui_confronto(char scelta, const tavo::Limiti& limiti = {},
                       tavo::Avanzamento* avanzamento = nullptr);

// What the reference comparison gives for "dir.txt" and "dir2.txt" of the current directory.
Esito atteso(char scelta);

// Writes "dir.txt" and "dir2.txt" in the current directory.
void scrivi_elenchi(const std::string& dir, const std::string& dir2);

}  // namespace prova
