// "dir.txt" as the pass reads it: from its file, a block ahead on a thread of its own, or twice
// for the ways that answer by record numbers (a pipe through a copy of its first read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "console/textfile.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/temporaneo.h"

namespace tavo {

class Primo {
 public:
  // blocco: the bytes read at once (Bilancio::blocco1).
  Primo(console::TextReader& elenco, std::size_t blocco);
  ~Primo();
  Primo(const Primo&) = delete;
  Primo& operator=(const Primo&) = delete;

  const console::TextReader& file() const { return elenco_; }

  // From now on each block is read on a thread of its own while the one before is answered;
  // the first one at once.
  void leggi_avanti();
  // Drops what was read ahead: the file is read from its start again.
  void rendi_anticipo();
  // The reader of the answers: the one read ahead, the one of the second read, or one from
  // where the file stands.
  Lettore& lettore();
  bool ha_lettore() const { return lettore_ != nullptr; }

  // The reader of a first read, for a way that answers by record numbers: a pipe is copied as
  // it is read. Its identity stands from the file's opening.
  Lettore prima_lettura();
  // After that read, of righe records: the second read is made ready, from the copy, or from
  // the file's start once it is known to be the same file. Its records are then counted
  // (numero) against righe.
  void rileggi(std::uint64_t righe);
  // Whether the records of a second read came to numero, more than the first read gave.
  void controlla_numero(std::uint64_t numero) const;
  // At the end of the answers, numero records answered: a read that failed throws; a second
  // read must have given as many records as the first, from the same file.
  void fine(std::uint64_t numero);

  bool fallito() const;
  std::uint64_t letti() const;  // bytes read of the list

 private:
  class Anticipo;
  void controlla_identita() const;

  console::TextReader& elenco_;
  std::size_t blocco_;
  std::unique_ptr<Temporaneo> copia_;  // a pipe's first read
  std::uint64_t letti_copia_ = 0;
  std::optional<std::uint64_t> righe_;  // the records of the first read, once read again
  std::unique_ptr<Lettore> lettore_;
  std::unique_ptr<Anticipo> anticipo_;  // the source of lettore_, so destroyed before it
};

// A source of a temporary copy's bytes from its start, for a Lettore; letti counts them.
Lettore::Fonte da_copia(const Temporaneo& copia, std::uint64_t& letti);

}  // namespace tavo
