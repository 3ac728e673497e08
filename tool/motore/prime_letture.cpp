#include "tool/motore/prime_letture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "tool/motore/fili.h"
#include "tool/motore/guasto.h"

namespace tavo {

namespace {

// due.calcola(), which may take long, on a thread of its own while this one tells the
// progress.
void calcola(DueLetture& due, Notiziario& notizie) {
  std::mutex m;
  std::condition_variable cv;
  bool finito = false;
  Filo lavoro([&] {
    const auto segna = [&] {
      const std::lock_guard<std::mutex> g(m);
      finito = true;
      cv.notify_one();
    };
    try {
      due.calcola();
    } catch (...) {
      segna();
      throw;
    }
    segna();
  });
  {
    std::unique_lock<std::mutex> g(m);
    while (!cv.wait_for(g, std::chrono::milliseconds(100), [&] { return finito; })) {
      g.unlock();
      notizie.forse_racconta();
      g.lock();
    }
  }
  lavoro.aspetta();
}

}  // namespace

// How far a second list read on a thread of its own is: its bytes so far, whether it ended,
// and whether it failed (the first list then need not be read on: that failure wins).
struct PrimeLetture::Accanto {
  std::atomic<std::uint64_t> byte{0};
  std::atomic<bool> finito{false};
  std::atomic<bool> fallito{false};
  bool chiuso = false;  // its phase of the progress has ended
};

void PrimeLetture::leggi(DueLetture& due) {
  if (due.prima_il_primo()) {
    dai_primo(due);
    dai_secondo(due);
  } else {
    dai_insieme(due);
  }
  secondo_.chiudi();
  tenuti_ = basta_una();
  if (tenuti_) due.tieni_mancanti();
  notizie_.fase(Fase::ordina, 0);
  calcola(due, notizie_);
  notizie_.chiudi();
}

// "dir2.txt" on a thread of its own, "dir.txt" here. The progress tells the second list's
// phase until it ends, then the first's. A failure of the second list wins over one of the
// first, as when the second is read first.
void PrimeLetture::dai_insieme(DueLetture& due) {
  Accanto accanto;
  notizie_.fase(Fase::secondo, secondo_.file().size());
  std::exception_ptr errore1;
  {
    Filo lettura2([&] {
      try {
        dai_secondo(due, &accanto);
      } catch (...) {
        accanto.fallito = true;
        accanto.finito = true;
        throw;
      }
      accanto.finito = true;
    });
    try {
      dai_primo(due, &accanto);
    } catch (...) {
      errore1 = std::current_exception();
    }
    while (!accanto.finito) {
      notizie_.progresso().byte = accanto.byte;
      notizie_.forse_racconta();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    lettura2.aspetta();
  }
  if (errore1) std::rethrow_exception(errore1);
  if (!accanto.chiuso) {
    notizie_.chiudi();
    notizie_.fase(Fase::primo, primo_.file().size());
    notizie_.progresso().byte = primo_.file().consumed();
    notizie_.progresso().nomi = righe1_;
  }
  notizie_.chiudi();
}

// Every content of the second list to due, read once from its start. On a thread of its own
// (accanto given) it tells its progress there instead.
void PrimeLetture::dai_secondo(DueLetture& due, Accanto* accanto) {
  if (!accanto) notizie_.fase(Fase::secondo, secondo_.file().size());
  Lettore l2(secondo_.fonte(), Lettore::memoria(bilancio_.blocco2));
  Vuoti vuoti;
  while (l2.ricarica()) {
    secondo_.controlla();
    Record r;
    while (l2.prossima(r)) {
      if (sforato(r)) ripetute2_.aggiungi(sforamento(2, r.ultimo));
      vuoti.vedi(r);
      if (r.contenuto() > 0) due.contenuto2(r.testo, r.contenuto());
    }
    if (accanto) {
      accanto->byte = secondo_.file().consumed();
    } else {
      notizie_.progresso().byte = secondo_.file().consumed();
      notizie_.forse_racconta();
    }
  }
  secondo_.controlla();
  vuoti2_ = vuoti;
  if (!accanto) notizie_.chiudi();
}

// Every record of "dir.txt" with content to due, by its number. While a second list read
// side by side (accanto) goes on, the progress is its own, and this phase starts when it ends.
void PrimeLetture::dai_primo(DueLetture& due, Accanto* accanto) {
  const console::TextReader& elenco1 = primo_.file();
  if (!accanto) notizie_.fase(Fase::primo, elenco1.size());
  Lettore primo = primo_.prima_lettura();
  std::uint64_t numero = 0;
  while (primo.ricarica()) {
    if (elenco1.failed()) throw Guasto(Errore::lettura1);
    if (accanto && accanto->fallito) return;
    Record r;
    while (primo.prossima(r)) {
      if (r.p > 0)
        due.record1(r.testo, r.p, numero);
      else if (r.ultimo == kFine)
        solo_fine1_ = true;
      if (sforato(r)) tieni_diagnostica(sforamento(1, r.ultimo));
      ++numero;
    }
    if (accanto && !accanto->chiuso && accanto->finito) {
      notizie_.chiudi();
      notizie_.fase(Fase::primo, elenco1.size());
      accanto->chiuso = true;
    }
    if (accanto && !accanto->chiuso) {
      notizie_.progresso().byte = accanto->byte;
    } else {
      notizie_.progresso().byte = elenco1.consumed();
      notizie_.progresso().nomi = numero;
    }
    notizie_.forse_racconta();
  }
  if (elenco1.failed()) throw Guasto(Errore::lettura1);
  due.fine_primo();
  righe1_ = numero;
  if (!accanto) notizie_.chiudi();
}

// A diagnostic of the first read of "dir.txt", kept for answers that need no second read
// while they stay few.
void PrimeLetture::tieni_diagnostica(std::string_view d) {
  if (!diagnostiche1_tutte_) return;
  diagnostiche1_tutte_ = diagnostiche1_.size() + d.size() <= bilancio_.diagnostiche1;
  if (diagnostiche1_tutte_)
    diagnostiche1_ += d;
  else
    diagnostiche1_ = std::string();
}

// Whether the missing records, with the diagnostics that the first read of "dir.txt" kept,
// are all that the answers need, once both lists were read: no diagnostics of the second list
// to repeat for every record, and no end-only record of "dir.txt" that the second list leaves
// missing.
bool PrimeLetture::basta_una() const {
  return ripetute2_.vuote() && diagnostiche1_tutte_ && !(solo_fine1_ && !vuoti2_.trovato(kFine));
}

bool PrimeLetture::rispondi_da_tenuti(DueLetture& due, Scrittura& out) {
  if (!tenuti_) return false;
  notizie_.fase(Fase::confronto, primo_.file().size());
  const bool scritti = due.mancanti_in_ordine(
      [&out](const char* s, std::size_t n) { out.risultato.mancante(s, n); });
  if (!scritti) return false;
  if (!diagnostiche1_.empty()) out.diagnostica(diagnostiche1_);
  notizie_.progresso().nomi = righe1_;
  out.controlla();
  notizie_.chiudi();
  return true;
}

}  // namespace tavo
