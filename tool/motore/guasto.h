// The failures that end a comparison, and the tool's error texts, all in one table.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tavo {

// What an error screen says.
enum class Errore {
  aprire1,          // "dir.txt" cannot be opened
  aprire2,          // "dir2.txt" cannot be opened
  aprire12,         // neither can
  lettura1,         // a read of "dir.txt" failed
  lettura2,         // a read of "dir2.txt" failed
  cambiato1,        // "dir.txt" changed between its two reads
  cambiato2,        // "dir2.txt" changed between two of its reads
  scrittura3,       // a write of "dir3.txt" failed
  scrittura_log,    // a write of "tavo.log" failed
  uscita_standard,  // a write of standard output failed
  creare,           // an output file cannot be created: %1 the file
  stesso,           // an output file is a list or another output: %1 and %2 the files
  in_uso,           // another tavo holds an output file's lock: %1 the file
  memoria,          // memory ran out
  temporaneo,       // the temporary folder cannot be used: %1 the folder
  temporaneo_file,  // a temporary file outgrew the file-size limit (ulimit -f)
  descrittori,      // the open-file limit (ulimit -n) left no descriptor for a list or a
                    // temporary file
};

struct TestoErrore {
  Errore errore;
  const char* testo;  // %1 and %2 stand for the names given
};

// The texts; "è" would be the code page 437 byte 0x8A.
inline constexpr TestoErrore kTestiErrore[] = {
    {Errore::aprire1, "Impossibile aprire il file dir.txt!"},
    {Errore::aprire2, "Impossibile aprire il file dir2.txt!"},
    {Errore::aprire12, "Impossibile aprire i file dir.txt e dir2.txt!"},
    {Errore::lettura1, "Errore di lettura sul file dir.txt!"},
    {Errore::lettura2, "Errore di lettura sul file dir2.txt!"},
    {Errore::cambiato1, "Il file dir.txt \x8A cambiato durante il confronto!"},
    {Errore::cambiato2, "Il file dir2.txt \x8A cambiato durante il confronto!"},
    {Errore::scrittura3, "Errore di scrittura sul file dir3.txt!"},
    {Errore::scrittura_log, "Errore di scrittura sul file tavo.log!"},
    {Errore::uscita_standard, "Errore di scrittura sull'uscita standard!"},
    {Errore::creare, "Impossibile creare il file %1!"},
    {Errore::stesso, "I file %1 e %2 sono lo stesso file!"},
    {Errore::in_uso, "Il file %1 \x8A in uso da un altro programma!"},
    {Errore::memoria, "Memoria insufficiente per il confronto!"},
    {Errore::temporaneo, "Errore nella cartella temporanea %1!"},
    {Errore::temporaneo_file, "Il file temporaneo supera il limite di dimensione!"},
    {Errore::descrittori, "Troppi file aperti per il confronto!"},
};

// The longest message an error screen shows.
inline constexpr std::size_t kLarghezzaMessaggio = 55;
// Every text fits, its names aside.
static_assert([] {
  for (const TestoErrore& t : kTestiErrore)
    if (std::string_view(t.testo).size() > kLarghezzaMessaggio) return false;
  return true;
}());

// Whether a file could not be opened for want of descriptors (errore an errno): the process's
// limit (EMFILE) or the system's (ENFILE).
bool troppi_file(int errore);

// The text of e with its names in place, in code page 437 as the screen shows them (names
// come in the locale's characters: see console::cp437_from_locale); a message longer than
// kLarghezzaMessaggio loses the start of its first name (the end of a folder tells it apart).
std::string messaggio(Errore e, std::string_view nome1 = {}, std::string_view nome2 = {});

// A failure that ends the comparison; what() is the message of its error screen.
class Guasto : public std::runtime_error {
 public:
  explicit Guasto(Errore e, std::string_view nome1 = {}, std::string_view nome2 = {})
      : std::runtime_error(messaggio(e, nome1, nome2)), errore_(e) {}
  Errore errore() const { return errore_; }

 private:
  Errore errore_;
};

}  // namespace tavo
