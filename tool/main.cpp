// tavo: compares "dir.txt" with "dir2.txt" and writes the names missing from the second list.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "console/scripted.h"
#include "console/terminal.h"
#include "tool/tavo.h"

int main() {
  std::setlocale(LC_ALL, "");
  std::unique_ptr<console::Console> con;
  if (isatty(STDIN_FILENO)) {
    std::string why;
    con = console::open_terminal(why);
    if (!con) {
      std::fprintf(stderr, "tavo: %s\n", why.c_str());
      return 2;
    }
  } else {
    // Keys come from standard input: scripts, cron and tests drive the tool this way.
    con = std::make_unique<console::ScriptedConsole>(STDIN_FILENO);
  }
  const int stato = tavo::esegui(*con);
  con.reset();  // restores the terminal and writes what it held for standard output
  if (std::fflush(stdout) != 0) return stato ? stato : 1;
  return stato;
}
