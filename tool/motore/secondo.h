// "dir2.txt" as the pass reads it: held in memory while it fits, and read again from its
// start when it is not held, a pipe through a copy of what was read of it.
#pragma once

#include <cstddef>
#include <memory>

#include "console/textfile.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/notizie.h"
#include "tool/motore/temporaneo.h"
#include "tool/motore/tenuto.h"

namespace tavo {

class Secondo {
 public:
  // Opens the file; throws Guasto when it, or "dir.txt" (errore1: why it could not be opened,
  // TextReader::open_error, 0 when open), could not be opened, naming the open-file limit when
  // that was the cause.
  Secondo(int errore1, Notiziario& notizie);

  const console::TextReader& file() const { return elenco_; }

  // How holding the list went.
  enum class Esito {
    tenuto,        // all of it is in memory
    troppo,        // it did not fit, or holding it is not wanted: it can be read again
    senza_memoria  // memory ran out while it was held: it can be read again
  };
  // Reads the list into t, as far as tetto allows (tool/motore/tenuto.h); a list not held
  // (or not wanted, da_tenere false) is made ready to be read again from its start: a file
  // from itself, a pipe from a copy of what was read and from the rest of the pipe.
  Esito tieni(std::size_t tetto, bool log, bool da_tenere, Tenuta& t);

  // For a way that reads the list again for every record: a pipe is first copied whole. Then
  // the file (which must stay the same file) or the copy, whichever there is.
  void copia_intera();
  console::TextReader* da_rileggere() { return copia_ ? nullptr : &elenco_; }
  const Temporaneo* copia() const { return copia_.get(); }

  // A source of the whole list from its start, for one read of it; controlla() after the read.
  Lettore::Fonte fonte();
  // Throws Guasto when a read failed, or when a file read a second time is no longer the file
  // of the first.
  void controlla() const;
  // Once the list is no longer read.
  void chiudi();

 private:
  // Reads the file again from its start, once it is known to be the file of the read before.
  void riapri();

  console::TextReader elenco_;
  Notiziario& notizie_;
  bool riletto_ = false;  // the file is read a second time
  // A pipe: what was read of it, and whether the rest is still in the pipe.
  std::unique_ptr<Temporaneo> copia_;
  bool resto_nel_tubo_ = false;
  std::uint64_t letti_copia_ = 0;
};

}  // namespace tavo
