/*
 * Opens the second list, tries to hold it in memory and, failing that, leaves it readable from its
 * start. A regular file is reopened; for a pipe, the text already taken goes to a temporary copy
 * and the rest may stay in the pipe. The copy and the flag for that rest together say where the
 * list's bytes stand, copy first. A new read is set up only after the attempt to hold the list.
 */
#include "tool/motore/secondo.h"

#include <new>

#include "console/memory.h"
#include "tool/motore/guasto.h"
#include "tool/motore/primo.h"

namespace tavo {

namespace {

// The write buffer of a temporary copy of a list.
constexpr std::size_t kBufferCopia = std::size_t{1} << 20;

}  // namespace

Secondo::Secondo(int errore1, Notiziario& notizie) : notizie_(notizie) {
  apri_elenco(elenco_, "dir2.txt");
  const int errore2 = elenco_.open_error();
  if (troppi_file(errore1) || troppi_file(errore2)) throw Guasto(Errore::descrittori);
  const bool aperto1 = errore1 == 0, aperto2 = errore2 == 0;
  if (!aperto1 && aperto2) throw Guasto(Errore::aprire1);
  if (aperto1 && !aperto2) throw Guasto(Errore::aprire2);
  if (!aperto1 && !aperto2) throw Guasto(Errore::aprire12);
}

Secondo::Esito Secondo::tieni(std::size_t tetto, bool log, bool da_tenere, Tenuta& t) {
  notizie_.fase(Fase::secondo, elenco_.size());
  Esito esito = Esito::troppo;
  try {
    if (tavo::tieni(elenco_, tetto, log, t, [this] {
          notizie_.progresso().byte = elenco_.consumed();
          notizie_.forse_racconta();
        }))
      esito = Esito::tenuto;
  } catch (const std::bad_alloc&) {
    esito = Esito::senza_memoria;
  }
  // A failed read can look like the list's end, so it is ruled out before a partial list passes
  // for a whole one.
  controlla();
  if (esito == Esito::tenuto && !da_tenere) esito = Esito::troppo;
  if (esito == Esito::tenuto) {
    notizie_.chiudi();
    return esito;
  }
  if (elenco_.regular()) {
    t = Tenuta{};
    riapri();
  } else {
    // What was read of the pipe goes to a copy, and its memory is given back, before another
    // way takes memory of its own.
    copia_ = std::make_unique<Temporaneo>(kBufferCopia);
    copia_->scrivi(t.testo.dati(), t.len);
    // When reading ended but the records did not fit, the copy already has everything and the pipe
    // is not read again.
    resto_nel_tubo_ = !t.letta;
    t = Tenuta{};
  }
  return esito;
}

void Secondo::copia_intera() {
  if (elenco_.regular()) return;
  if (!copia_) {
    copia_ = std::make_unique<Temporaneo>(kBufferCopia);
    resto_nel_tubo_ = true;
  }
  if (resto_nel_tubo_) {
    notizie_.fase(Fase::secondo, 0);
    console::Spazio<char> pezzo(kBufferCopia, console::Pagine::piccole);
    for (std::size_t n; (n = elenco_.read(pezzo.dati(), pezzo.size())) > 0;) {
      copia_->scrivi(pezzo.dati(), n);
      notizie_.progresso().byte = elenco_.consumed();
      notizie_.forse_racconta();
    }
    controlla();
    resto_nel_tubo_ = false;
    notizie_.chiudi();
  }
  copia_->scarica();
}

Lettore::Fonte Secondo::fonte() {
  if (!copia_) return [this](char* o, std::size_t n) { return elenco_.read(o, n); };
  copia_->scarica();
  Lettore::Fonte copia = da_copia(*copia_, letti_copia_);
  // A Lettore takes a short read for the end: the copy and the pipe fill one read together.
  return [this, copia](char* o, std::size_t n) {
    const std::size_t k = copia(o, n);
    // With n 100 and 30 bytes left in the copy, up to 70 come from the pipe. Those are not added
    // to the copy, so until copia_intera() runs only one source can give the whole list.
    return k == n || !resto_nel_tubo_ ? k : k + elenco_.read(o + k, n - k);
  };
}

void Secondo::controlla() const {
  if (elenco_.failed()) throw Guasto(Errore::lettura2);
  if (riletto_ && !stesso_file(elenco_)) throw Guasto(Errore::cambiato2);
}

void Secondo::chiudi() {
  copia_.reset();
  elenco_.close();
}

void Secondo::riapri() {
  if (!stesso_file(elenco_)) throw Guasto(Errore::cambiato2);
  if (!riapri_elenco(elenco_)) throw Guasto(Errore::lettura2);
  // From here controlla() compares the file again after the second read too.
  riletto_ = true;
}

}  // namespace tavo
