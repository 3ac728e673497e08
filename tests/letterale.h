// Test support: the comparison pass as its rules read, and a runner that gives what a pass left
// behind, for comparing the fast pass with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/textfile.h"
#include "tool/confronto.h"

namespace prova {

// The pass as its rules read, one character at a time: "dir2.txt" reopened and read from its
// start for every record of "dir.txt", every character written on its own.
void letterale(console::Console& con, console::TextReader& elenco1, console::TextWriter& risultato,
               console::TextWriter* registro, char scelta);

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

// Runs the pass (the literal one without limiti) in the current directory, as the tool's flow
// does: "dir.txt" opened, "dir3.txt" created, "tavo.log" too for choice '2'.
Esito esegui_confronto(char scelta, const std::optional<tavo::Limiti>& limiti);

// Writes "dir.txt" and "dir2.txt" in the current directory.
void scrivi_elenchi(const std::string& dir, const std::string& dir2);

}  // namespace prova
