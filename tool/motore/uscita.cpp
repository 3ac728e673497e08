#include "tool/motore/uscita.h"

#include <algorithm>
#include <cerrno>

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
