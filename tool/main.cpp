// tavo: compares "dir.txt" with "dir2.txt" and writes the names missing from the second list.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/guard.h"
#include "console/scripted.h"
#include "console/terminal.h"
#include "tool/tavo.h"

namespace {

// What --help prints: plain ASCII, since it goes to whatever standard output is.
constexpr const char* kUso =
    "Uso: tavo [-h | --help | -V | --version]\n"
    "Confronta gli elenchi di nomi di file 'dir.txt' e 'dir2.txt' della cartella corrente\n"
    "e scrive in 'dir3.txt' (svuotato all'avvio) i nomi del primo elenco che mancano nel\n"
    "secondo.\n"
    "Tasti: 1 confronta; 2 confronta e scrive anche i passi in 'tavo.log'; ? aiuto; ESC esce.\n"
    "Senza terminale i tasti vengono dallo standard input, un byte per tasto: printf 1 | tavo\n"
    "Ogni altro argomento viene rifiutato, con stato 2, prima di toccare qualsiasi file.\n"
    "Il manuale: man tavo\n";

// What the command line asks for: the comparison (no argument), the help or the version (either
// option, alone), or a refusal, which names the first argument that is not valid.
struct Comando {
  enum Cosa { confronto, aiuto, versione, rifiuto } cosa = confronto;
  const char* rifiutato = nullptr;
};

Comando leggi_comando(int argc, char** argv) {
  if (argc < 2) return {};
  const std::string_view primo = argv[1];
  const bool aiuto = primo == "-h" || primo == "--help";
  if (!aiuto && primo != "-V" && primo != "--version") return {Comando::rifiuto, argv[1]};
  if (argc > 2) return {Comando::rifiuto, argv[2]};
  return {aiuto ? Comando::aiuto : Comando::versione};
}

// Prints text for --help or --version; the status, 1 when standard output cannot take it.
int stampa(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A standard stream that the caller closed gets /dev/null, for reading only: no list or
  // result file takes its number (keys would be read from a list, messages written into
  // "dir3.txt"), and writes to it fail, so that they count as lost.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDONLY);
  // A reader of standard output that goes away makes the write fail, which is reported, instead
  // of ending the program with the terminal still taken.
  std::signal(SIGPIPE, SIG_IGN);
  // A file grown past the size limit (ulimit -f) fails its write with EFBIG, which is reported,
  // instead of ending the program with nothing said and the terminal still taken.
  std::signal(SIGXFSZ, SIG_IGN);
  // Every thread's malloc arena reserves address space of its own (64 MiB each): a few arenas
  // keep a limit on it (ulimit -v) near what the pass really uses.
  mallopt(M_ARENA_MAX, 1);
  std::setlocale(LC_ALL, "");
  // The command line is settled before any file or the terminal is touched: a refused one
  // leaves "dir3.txt" as it was, which a run would empty at once.
  const Comando comando = leggi_comando(argc, argv);
  switch (comando.cosa) {
    case Comando::aiuto:
      return stampa(kUso);
    case Comando::versione:
      return stampa("tavo (CONFRONTO DIRECTORY) " TAVO_VERSION "\n");
    case Comando::rifiuto:
      console::error_line(std::string("argomento non valido: ") + comando.rifiutato);
      std::fputs("Usare 'tavo --help' per l'aiuto.\n", stderr);
      return 2;
    case Comando::confronto:
      break;
  }
  std::unique_ptr<console::Console> con;
  if (isatty(STDIN_FILENO)) {
    std::string why;
    con = console::open_terminal(why);
    if (!con) {
      console::error_line(why);
      return 2;
    }
  } else {
    // Keys come from standard input: scripts, cron and tests drive the tool this way. Nothing
    // is drawn, so the signals need no handler but the one that empties a result cut short.
    console::install_guard_handlers();
    con = std::make_unique<console::ScriptedConsole>(STDIN_FILENO);
  }
  const int stato = tavo::esegui(*con);
  con.reset();  // restores the terminal and writes what it held for standard output
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return stato ? stato : 1;
  return stato;
}
