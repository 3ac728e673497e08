/*
 * Runs the pass and the reference comparison over the same two files of the current directory,
 * each giving an Esito to compare. Both lists must be written first. The expected Esito keeps its
 * defaults for status and messages, as after a run without failure.
 */
#include "tests/passata.h"

#include <filesystem>

#include "tests/prova.h"
#include "tests/riferimento.h"
#include "tool/motore/guasto.h"
#include "tool/motore/leggiriga.h"

namespace prova {

using console::TextReader;
using console::TextWriter;
using tavo::apri_elenco;

Esito esegui_confronto(char scelta, const tavo::Limiti& limiti) {
  Tastiera con;
  TextReader elenco1;
  // The result is dropped: the pass itself checks that both lists are open.
  apri_elenco(elenco1, "dir.txt");
  Esito e;
  TextWriter risultato;
  e.creati = risultato.create("dir3.txt");
  TextWriter registro;
  // create stands before the &&, so the log is created even when "dir3.txt" was not.
  if (scelta == '2') e.creati = registro.create("tavo.log") && e.creati;
  TextWriter* log = scelta == '2' ? &registro : nullptr;
  try {
    tavo::confronto(con, elenco1, risultato, log, scelta, limiti);
  } catch (const tavo::Guasto& g) {
    // What the error screen would show, and its status.
    e.stato = 1;
    e.messaggi.emplace_back(g.what());
  }
  // Closed after a Guasto too, and before the files are read back.
  e.chiusi = risultato.close();
  e.chiusi = registro.close() && e.chiusi;
  // A link to /dev/full would read as endless zeros.
  auto leggi_file = [](const char* nome) {
    return std::filesystem::is_symlink(nome) ? std::string() : leggi(nome);
  };
  e.dir3 = leggi_file("dir3.txt");
  if (scelta == '2') e.log = leggi_file("tavo.log");
  e.diagnostiche = con.diagnostica;
  return e;
}

Esito atteso(char scelta) {
  const riferimento::Uscite u = riferimento::confronta(scelta, leggi("dir.txt"), leggi("dir2.txt"));
  Esito e;
  e.dir3 = u.dir3;
  e.log = u.log;
  e.diagnostiche = u.diagnostiche;
  return e;
}

void scrivi_elenchi(const std::string& dir, const std::string& dir2) {
  scrivi("dir.txt", dir);
  scrivi("dir2.txt", dir2);
}

}  // namespace prova
