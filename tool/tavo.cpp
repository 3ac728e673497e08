#include "tool/tavo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <span>
#include <string>

#include "console/limits.h"
#include "console/textfile.h"
#include "screen/kit.h"
#include "tool/errore.h"
#include "tool/motore/confronto.h"
#include "tool/motore/guasto.h"
#include "tool/motore/leggiriga.h"
#include "tool/riga22.h"

namespace tavo {

namespace {

using console::Console;
using console::Screen;

struct RigaMenu {
  int riga;
  const char* testo;
};

// The menu; "à" is the code page 437 byte 0x85.
constexpr RigaMenu kMenu[] = {
    {5, "Il programma confronter\x85 i file 'dir.txt' e 'dir2.txt'"},
    {7, "Scegliere fra le opzioni"},
    {9, "1.   Confronta e scrivi solo il risultato in 'dir3.txt'"},
    {11, "2.   Crea un file log con i passi del confronto"},
    {13, "?.   Per maggiori informazioni"},
    {15, "ESC. Esci"},
};

// The credit line and the web address of the help screen name this project.
constexpr const char* kCrediti = "tavo - CONFRONTO DIRECTORY v1.1, un progetto libero";
constexpr const char* kSitoWeb = "https://tavo.example.org/";
constexpr unsigned char kAttributoCrediti = 0x2A;  // light green on green
constexpr unsigned char kAttributoSito = 0x0A;     // light green on black

struct RigaAiuto {
  int riga;
  const char* testo;
  int larghezza;  // padded with trailing blanks to this width
  int attributo;  // 0: formatted output in the current attribute; else through colore
};

constexpr RigaAiuto kAiuto[] = {
    {5, kCrediti, 65, kAttributoCrediti},
    {7, "Copiare nella directory del programma 'tavo.exe' i due file testo", 65, 0},
    {8, "contenenti l'elenco dei file presenti nelle due directory da confrontare", 72, 0},
    {9, "(creati con il programma 'lemrosta': dir.txt per la prima directory e", 69, 0},
    {10, "'dir2.txt' per la seconda. Il programma creer\x85 un file 'dir3.txt'", 65, 0},
    {11, "contenente l'elenco dei file presenti nella prima direcotry ma NON nella", 72, 0},
    {12, "seconda.", 8, 0},
    {13, "", 57, 0},
    {14, kSitoWeb, 57, kAttributoSito},
    {15, "", 57, 0},
    {16, "Premere un tasto per tornare al menu . . .", 57, 0},
};

void menu(Screen& s) {
  schermo::cornice(s);
  for (const RigaMenu& r : kMenu) {
    s.move(kColonnaTesti, r.riga);
    s.print("%s", r.testo);
  }
}

void aiuto(Screen& s) {
  for (const RigaAiuto& r : kAiuto) {
    s.move(kColonnaTesti, r.riga);
    std::string testo = riempito(r.testo, r.larghezza);
    if (r.attributo)
      schermo::colore(s, testo.c_str(), static_cast<unsigned char>(r.attributo));
    else
      s.print("%s", testo.c_str());
  }
}

// The completion screen; gives the exit status once a key is pressed.
int finale(Console& con, char scelta) {
  Screen& s = con.screen();
  pulisci_avanzamento(s);
  schermo::cornice(s);
  s.move(kColonnaTesti, 5);
  s.print("%s", scelta == '2' ? "Confronto effettuato con successo file 'tavo.log' creato"
                              : "Confronto effettuato con successo");
  s.move(kColonnaTesti, 7);
  s.print("%s", kPremiPerUscire);
  // Keys pressed during the pass do not dismiss the screen before it is seen.
  con.discard_typed_ahead();
  con.key();
  s.clear();
  return 0;
}

// Creates the output file nome unless it is the file of one of altri (a link to a list, say,
// which would lose its bytes) or, with blocco, another tavo holds its lock; gives "" when
// created, else the message of its error screen.
std::string crea(console::TextWriter& f, const char* nome, std::initializer_list<const char*> altri,
                 console::FileLock* blocco = nullptr) {
  const std::span<const char* const> tenuti(altri.begin(), altri.size());
  int stesso;
  if (f.create(nome, tenuti, &stesso, blocco)) return "";
  if (stesso == console::kInUse) return messaggio(Errore::in_uso, nome);
  if (stesso < 0) return messaggio(troppi_file(errno) ? Errore::descrittori : Errore::creare, nome);
  return messaggio(Errore::stesso, nome, tenuti[stesso]);
}

// The limits of the pass: the built-in ones, lowered to what the process's own limits leave
// (address space and descriptors, now), and the memory budget that the environment variable
// TAVO_MEMORIA_PROVA (bytes) sets for the tests of the built program, when it is a plain number
// lower than the rest.
Limiti limiti_di_prova() {
  Limiti l;
  l.memoria = std::min(l.memoria, memoria_nello_spazio(console::address_space_left()));
  l.descrittori = static_cast<std::size_t>(console::descriptors_left());
  const char* v = std::getenv("TAVO_MEMORIA_PROVA");
  if (!v || !*v) return l;
  char* fine = nullptr;
  const unsigned long long n = std::strtoull(v, &fine, 10);
  if (*fine == '\0') l.memoria = std::min<std::size_t>(l.memoria, n);
  return l;
}

// One session of the tool, from start-up to its last screen.
int sessione(Console& con) {
  // Read once, at the start.
  const Limiti limiti = limiti_di_prova();
  Screen& s = con.screen();
  // Before the menu: "dir3.txt" is emptied even when the user then quits. Its lock, held to the
  // end, keeps a second tavo in the same folder from emptying it under this one. A FIFO has
  // nothing to empty, and its open waits for a reader: it is opened after the choice, so that
  // the menu is shown and ESC quits meanwhile.
  console::TextWriter risultato;
  console::FileLock blocco;
  const auto crea3 = [&] { return crea(risultato, "dir3.txt", {"dir.txt", "dir2.txt"}, &blocco); };
  const bool dopo_la_scelta = console::waits_for_other_end("dir3.txt");
  std::string guasto = dopo_la_scelta ? std::string() : crea3();

  char scelta = 0;
  while (!scelta) {
    menu(s);
    const int tasto = con.key();
    if (tasto == '?') {
      aiuto(s);
      con.key();
    }
    if (tasto == console::kEscape) {
      s.clear();
      return 1;
    }
    if (tasto == '1' || tasto == '2') scelta = static_cast<char>(tasto);
  }

  // Nothing is ever written through a result file that could not be created.
  if (dopo_la_scelta) guasto = crea3();
  if (!guasto.empty()) errore(con, guasto);
  console::TextWriter registro;
  if (scelta == '2') {
    const std::string g = crea(registro, "tavo.log", {"dir.txt", "dir2.txt", "dir3.txt"});
    if (!g.empty()) errore(con, g);
  }
  // Opened once chosen, as "dir2.txt" is: the open of a FIFO waits for its writer, and the
  // menu must not wait with it.
  console::TextReader elenco1;
  apri_elenco(elenco1, "dir.txt");

  // A result is whole or none: a pass that fails, or a signal that ends it, leaves both
  // outputs as empty as they were when it began.
  risultato.guard();
  registro.guard();
  const auto fallita = [&](const std::string& messaggio_errore) {
    risultato.discard();
    registro.discard();
    errore(con, messaggio_errore);
  };
  Riga22 avanzamento(con);
  try {
    confronto(con, elenco1, risultato, scelta == '2' ? &registro : nullptr, scelta, limiti,
              &avanzamento);
  } catch (const Guasto& g) {
    fallita(g.what());
  } catch (const std::bad_alloc&) {
    fallita(messaggio(Errore::memoria));
  }

  elenco1.close();
  // Both written out while both can still be emptied, then closed.
  if (!risultato.flush()) fallita(messaggio(Errore::scrittura3));
  if (scelta == '2' && !registro.flush()) fallita(messaggio(Errore::scrittura_log));
  if (!risultato.close()) fallita(messaggio(Errore::scrittura3));
  if (scelta == '2' && !registro.close()) fallita(messaggio(Errore::scrittura_log));
  risultato.release();
  registro.release();
  return finale(con, scelta);
}

}  // namespace

int esegui(Console& con) {
  try {
    try {
      return sessione(con);
    } catch (const std::bad_alloc&) {
      // Memory ran out outside the pass, which ends on this screen by itself.
      errore(con, messaggio(Errore::memoria));
    }
  } catch (const Fine& fine) {
    return fine.stato;
  }
}

}  // namespace tavo
