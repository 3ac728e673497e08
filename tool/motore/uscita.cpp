#include "tool/motore/uscita.h"

#include <algorithm>

#include "tool/motore/guasto.h"

namespace tavo {

Uscita::Uscita(Scrittura& padre, console::TextWriter* w) : padre_(padre), w_(w) {
  if (w_) dati_.reset(new char[kBloccoUscita]);
}

void Uscita::scarica() {
  consegna();
  if (!ok()) padre_.controlla();
}

void Uscita::consegna() {
  if (usati_ > 0) w_->write_raw(std::string_view(dati_.get(), usati_));
  usati_ = 0;
}

Scrittura::Scrittura(console::Console& con, console::TextWriter& w_risultato,
                     console::TextWriter* w_registro)
    : risultato(*this, &w_risultato), registro(*this, w_registro), con_(con) {}

void Scrittura::controlla() {
  consegna();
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
  const std::size_t qui = std::min(s.size(), kTenute - std::min(kTenute, tenute_.size()));
  tenute_.append(s.substr(0, qui));
  if (qui == s.size()) return;
  if (!resto_) resto_ = std::make_unique<Temporaneo>(std::size_t{1} << 16);
  resto_->scrivi(s.data() + qui, s.size() - qui);
}

void Ripetute::ripeti(Scrittura& out) {
  out.diagnostica(tenute_);
  if (!resto_) return;
  if (!scaricato_) {
    resto_->scarica();
    pezzo_ = console::Spazio<char>(std::size_t{1} << 16);
    scaricato_ = true;
  }
  const std::uint64_t lung = resto_->lunghezza();
  for (std::uint64_t da = 0; da < lung;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(pezzo_.size(), lung - da));
    resto_->leggi(pezzo_.dati(), n, da);
    out.diagnostica(std::string_view(pezzo_.dati(), n));
    da += n;
  }
}

}  // namespace tavo
