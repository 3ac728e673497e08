// The step log against a second list read again for every record, made by pieces on several
// threads: one thread reads the list, record after record, in pieces that each start at a
// record of it; the others each cut a piece, make its log lines and write them when its turn
// comes, in the order of the pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "console/memory.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/metodo.h"
#include "tool/motore/uscita.h"

namespace tavo {

class RegistroFlusso {
 public:
  // One read of the second list from its start, through one of two sources of the same bytes.
  struct Fonti {
    // The bytes as they lie in the file, for the pieces to translate as they are cut
    // (TextReader::read_raw); none for a list that is read translated only (a pipe's copy).
    Lettore::Fonte grezza;
    // The same bytes translated, as Lettore reads a source (TextReader::read), from where
    // grezza has left them while no CR waits for its byte.
    Lettore::Fonte tradotta;
  };
  // Where the second list is read from.
  struct Elenco {
    // The list from its start; throws Guasto when it cannot be read again.
    std::function<Fonti()> apri;
    // Whether a read has failed, asked after every read.
    std::function<bool()> fallito;
    // Once it has been read whole: throws Guasto when a read failed or it is no longer the file
    // first opened.
    std::function<void()> controlla;
  };

  // Room for the pieces of a list of about byte bytes, and for log blocks beyond those that the
  // log lends, in about memoria bytes (at least 1: a piece holds a record at least).
  RegistroFlusso(std::size_t memoria, std::uint64_t byte);

  // For each record from da to a of b in turn, the whole list read from elenco: the overflow
  // diagnostic of each of its records to out, and the log line of the pair; then, with
  // fine_riga, the line end when none matched. Sets b.trovati, and tells avanza now and then
  // how many records of b are done. Gives how many are, all of them unless a write of the log
  // failed. Throws what elenco throws, once the records read before it are written.
  std::size_t registra(Blocco& b, std::size_t da, std::size_t a, bool fine_riga,
                       const Elenco& elenco, Scrittura& out,
                       const std::function<void(std::size_t)>& avanza);

 private:
  struct Passata;
  // One piece of the list: a record of it starts at its first byte, where no CR waits for its
  // byte.
  struct Pezzo {
    Spazio<char> testo;    // up to capienza_ bytes after what the piece before left, a margin
    std::size_t fin = 0;   // bytes of the records that it holds whole
    bool grezzo = false;   // as they lie in the file: then it ends after a newline, or the list
    std::size_t riga = 0;  // the record of "dir.txt" whose read it belongs to
    bool ultimo = false;   // the last piece of that read
    bool in_uso = false;   // read, and not yet cut
  };

  // The work of thread k: reading pieces, or cutting them, until every read is done.
  void lavora(Passata& p, unsigned k);
  // Reads piece u: from where the piece before left, or from the list's start for the next
  // record. False, with what was thrown in errore, when there is no piece to answer; errore
  // may be set too when the read that the piece ends has found the list changed.
  bool leggi(Passata& p, std::size_t u, std::exception_ptr& errore);
  // Whether thread k may read the next piece now, and that read, under p's lock g.
  bool puo_leggere(const Passata& p, unsigned k) const;
  void leggi_il_prossimo(Passata& p, unsigned k, std::unique_lock<std::mutex>& g);
  // Cuts piece u, makes its log lines in the block of thread k and writes them in turn.
  void fai(Passata& p, std::size_t u, unsigned k);

  std::size_t capienza_ = 0;  // bytes a piece reads
  unsigned fili_ = 1;
  std::vector<Pezzo> pezzi_;
  std::vector<Spazio<char>> blocchi_;  // log blocks beyond those lent
  // What the last piece read leaves to the next: the start of a record not whole in it (of a
  // line, in bytes as they lie; under kRiga bytes, translated).
  Spazio<char> coda_;
  std::size_t in_coda_ = 0;
};

}  // namespace tavo
