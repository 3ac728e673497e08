/*
 * Runs a comparison of two directory lists and gathers its outcome for the tests. esegui_confronto
 * opens the files and hands them either to tavo::confronto, when limits are given, or to
 * letterale, a plain nested scan; the two take the same streams, so their outputs can be set side
 * by side. Both work on fixed names in the current folder, so the lists must be written there
 * first.
 */
#include "tests/letterale.h"

#include <filesystem>

#include "tests/prova.h"
#include "tool/leggiriga.h"
#include "tool/tavo.h"

namespace prova {

using console::TextReader;
using console::TextWriter;
using tavo::apri_elenco;
using tavo::errore;
using tavo::kFine;
using tavo::kRiga;
using tavo::leggiriga;
using tavo::Letta;

// registro may be null unless scelta is '2', the choice that fills the log.
void letterale(console::Console& con, TextReader& elenco1, TextWriter& risultato,
               TextWriter* registro, char scelta) {
  char riga1[kRiga] = {};
  char riga2[kRiga] = {};
  auto contenuto = [](Letta l) { return l.ultimo == '\n' || l.ultimo == kFine ? l.p : kRiga; };
  int trovato = 0;
  for (;;) {
    // Opened anew for each line of the first list, so each scan starts at the top of the second.
    TextReader elenco2;
    const bool aperto2 = apri_elenco(elenco2, "dir2.txt");
    if (!elenco1.is_open() && aperto2) errore(con, "Impossibile aprire il file dir.txt!");
    if (elenco1.is_open() && !aperto2) errore(con, "Impossibile aprire il file dir2.txt!");
    if (!elenco1.is_open() && !aperto2)
      errore(con, "Impossibile aprire i file dir.txt e dir2.txt!");
    const Letta l1 = leggiriga(con, elenco1, riga1, 1);
    const int lung1 = l1.p;
    Letta l2;
    do {
      l2 = leggiriga(con, elenco2, riga2, 2);
      if (scelta == '2') {
        for (int q = 0; q < contenuto(l1); ++q) registro->put(riga1[q]);
        registro->put('-');
        for (int q = 0; q < contenuto(l2); ++q) registro->put(riga2[q]);
      }
      int uguali = 0;
      int q = 0;
      do {
        if (riga1[q] == riga2[q]) ++uguali;
        ++q;
      } while (q < lung1);
      if (uguali == lung1) {
        if (scelta == '2') registro->write("\t\t match!");
        // The scan goes on after a match, so that the log gets a line for each pair.
        trovato = 1;
      }
      if (scelta == '2') registro->put('\n');
    } while (l2.ultimo != kFine);
    if (trovato == 0) {
      for (int k = 0; k < lung1; ++k) risultato.put(riga1[k]);
      risultato.put('\n');
      if (scelta == '2') registro->put('\n');
    }
    elenco2.close();
    trovato = 0;
    // Tested last, so that a line ended by the end of the list is still compared and written.
    if (l1.ultimo == kFine) return;
  }
}

Esito esegui_confronto(char scelta, const std::optional<tavo::Limiti>& limiti) {
  Tastiera con;
  TextReader elenco1;
  apri_elenco(elenco1, "dir.txt");
  Esito e;
  TextWriter risultato;
  e.creati = risultato.create("dir3.txt");
  TextWriter registro;
  // create stands before && so that the log is made even when dir3.txt could not be.
  if (scelta == '2') e.creati = registro.create("tavo.log") && e.creati;
  TextWriter* log = scelta == '2' ? &registro : nullptr;
  try {
    if (limiti)
      tavo::confronto(con, elenco1, risultato, log, scelta, *limiti);
    else
      letterale(con, elenco1, risultato, log, scelta);
  } catch (const tavo::Fine& fine) {
    e.stato = fine.stato;
  }
  // Closed after the catch, so that a run stopped by Fine has its files closed too before they are
  // read back.
  e.chiusi = risultato.close();
  e.chiusi = registro.close() && e.chiusi;
  // A link to /dev/full would read as endless zeros.
  auto leggi_file = [](const char* nome) {
    return std::filesystem::is_symlink(nome) ? std::string() : leggi(nome);
  };
  e.dir3 = leggi_file("dir3.txt");
  if (scelta == '2') e.log = leggi_file("tavo.log");
  e.diagnostiche = con.diagnostica;
  e.messaggi = con.messaggi;
  return e;
}

void scrivi_elenchi(const std::string& dir, const std::string& dir2) {
  scrivi("dir.txt", dir);
  scrivi("dir2.txt", dir2);
}

}  // namespace prova
