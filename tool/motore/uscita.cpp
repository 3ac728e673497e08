/*
 * Gathers output in blocks and passes them to the text writers. The log's blocks go round a ring:
 * scarica queues the full one under m_, and a thread running scrivi_in_fondo writes them in order.
 * Other output is written on the caller's thread. consegna empties queue and block without judging
 * the result; controlla does so for every output, then throws for the first that failed.
 */
#include "tool/motore/uscita.h"

#include <algorithm>
#include <cerrno>

#include "tool/motore/guasto.h"

namespace tavo {

Uscita::Uscita(Scrittura& padre, console::TextWriter* w, bool in_fondo, std::size_t blocco)
    : padre_(padre), w_(w), blocco_(in_fondo ? kBloccoUscita : blocco), in_fondo_(in_fondo) {
  if (!w_) return;
  for (std::size_t k = 0; k < (in_fondo ? kAnelli : 1); ++k) anelli_[k].reset(new char[blocco_]);
  dati_ = anelli_[0].get();
}

Uscita::~Uscita() {
  // The thread still writes the queued blocks before it ends, but bytes in the block being filled
  // are dropped unless consegna came first.
  if (!scrittore_.attivo()) return;
  {
    const std::lock_guard<std::mutex> g(m_);
    chiudi_ = true;
  }
  cv_.notify_all();
  scrittore_.lascia();
}

void Uscita::scrivi_in_fondo() {
  std::unique_lock<std::mutex> g(m_);
  for (;;) {
    cv_.wait(g, [this] { return in_coda_ > 0 || chiudi_; });
    if (in_coda_ == 0) return;
    // Written without the lock, yet still counted in in_coda_ until done, so scarica cannot refill
    // it meanwhile.
    const std::string_view blocco(anelli_[testa_].get(), lunghi_[testa_]);
    g.unlock();
    w_->write_raw(blocco);
    const bool scritto = w_->ok();
    g.lock();
    fallito_ |= !scritto;
    testa_ = (testa_ + 1) % kAnelli;
    --in_coda_;
    cv_.notify_all();
  }
}

bool Uscita::aspetta(std::size_t coda) {
  std::unique_lock<std::mutex> g(m_);
  cv_.wait(g, [this, coda] { return in_coda_ <= coda; });
  return !fallito_;
}

void Uscita::scarica() {
  // The writer waits for blocks: without a thread of its own, they are written here.
  if (in_fondo_ && !senza_filo_ && !scrittore_.attivo())
    senza_filo_ = !scrittore_.avvia_accanto([this] { scrivi_in_fondo(); });
  if (!in_fondo_ || senza_filo_) {
    consegna();
    if (!ok()) padre_.controlla();
    return;
  }
  {
    const std::lock_guard<std::mutex> g(m_);
    lunghi_[attuale_] = usati_;
    ++in_coda_;
  }
  cv_.notify_all();
  // The next block is free once fewer than all wait. A write that failed is seen here, some
  // blocks late.
  const bool buono = aspetta(kAnelli - 1);
  // With three blocks, filling goes 0, 1, 2, 0; at most two wait, so the next one is free.
  attuale_ = (attuale_ + 1) % kAnelli;
  dati_ = anelli_[attuale_].get();
  usati_ = 0;
  if (!buono) {
    aspetta(0);
    padre_.controlla();
  }
}

void Uscita::consegna() {
  // The blocks handed on go first.
  if (scrittore_.attivo()) aspetta(0);
  if (usati_ > 0) w_->write_raw(std::string_view(dati_, usati_));
  usati_ = 0;
}

Scrittura::Scrittura(console::Console& con, console::TextWriter& w_risultato,
                     console::TextWriter* w_registro, std::size_t blocco)
    : risultato(*this, &w_risultato, false, blocco), registro(*this, w_registro, true), con_(con) {}

void Scrittura::controlla() {
  consegna();
  // Tested only after everything is handed over, since queued writes may still fail.
  if (!risultato.ok()) throw Guasto(Errore::scrittura3);
  if (!registro.ok()) throw Guasto(Errore::scrittura_log);
  if (!con_.flush_diagnostics()) throw Guasto(Errore::uscita_standard);
}

void Scrittura::consegna() {
  consegna_diagnostiche();
  risultato.consegna();
  registro.consegna();
}

void Scrittura::consegna_diagnostiche() {
  if (!diagnostiche_.empty()) con_.diagnostic(diagnostiche_);
  diagnostiche_.clear();
}

void Ripetute::aggiungi(std::string_view s) {
  tenute_.append(s);
  if (!tenute_.ok()) fallisci(tenute_.error());
}

void Ripetute::ripeti(Scrittura& out) {
  if (!tenute_.replay([&out](std::string_view pezzo) {
        out.diagnostica(pezzo);
        return true;
      }))
    fallisci(errno);
}

void Ripetute::fallisci(int errore) const { fallisci_temporaneo(errore, cartella_temporanea()); }

}  // namespace tavo
