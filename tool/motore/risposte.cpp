#include "tool/motore/risposte.h"

#include <algorithm>
#include <optional>

#include "tool/motore/guasto.h"
#include "tool/motore/per_parti.h"

namespace tavo {

namespace {

class Risposte {
 public:
  Risposte(Metodo& metodo, const DalSecondo& secondo, Primo& primo, Scrittura& out, bool log,
           const Bilancio& bilancio, Notiziario& notizie)
      : metodo_(metodo),
        secondo_(secondo),
        primo_(primo),
        out_(out),
        log_(log),
        righe1_(bilancio.righe1),
        notizie_(notizie),
        parti_(metodo, secondo.vuoti, primo, out, bilancio, notizie) {}

  void esegui() {
    notizie_.fase(Fase::confronto, primo_.file().size());
    const bool a_parti = metodo_.a_parti() && !log_ && secondo_.senza_diagnostiche();
    if (!primo_.ha_lettore() && a_parti) primo_.leggi_avanti();
    Lettore& l1 = primo_.lettore();
    std::uint64_t numero = 0;  // of the next record in the whole list
    while (l1.ricarica()) {
      if (primo_.fallito()) throw Guasto(Errore::lettura1);
      if (a_parti && parti_.rispondi(l1, numero)) continue;
      blocco(l1, numero);
    }
    primo_.fine(numero);
    out_.controlla();
    notizie_.chiudi();
  }

 private:
  // The next records of l1, at most righe1, answered and written; numero, that of the first
  // in the whole list, moves past them.
  void blocco(Lettore& l1, std::uint64_t& numero) {
    leggi_blocco(l1);
    blocco_.primo = numero;
    numero += blocco_.size();
    // A way that answers by the numbers of a first read is never asked past them.
    primo_.controlla_numero(numero);
    metodo_.rispondi(blocco_);
    Progresso& progresso = notizie_.progresso();
    const std::uint64_t prima = progresso.nomi;
    std::optional<std::size_t> registrati;
    if (log_) {
      registrati = metodo_.registra(blocco_, out_, [&](std::size_t fatti) {
        progresso.nomi = prima + fatti;
        progresso.byte = primo_.letti();
        notizie_.forse_racconta();
      });
    }
    progresso.nomi = prima;
    // The log record by record, unless the way wrote it already.
    const bool per_record = log_ && !registrati;
    for (std::size_t i = 0; i < blocco_.size(); ++i) {
      // A write of the log failed after the records before i.
      if (registrati && i == *registrati) out_.controlla();
      const Record r1 = blocco_.record(i);
      if (sforato(r1)) out_.diagnostica(sforamento(1, r1.ultimo));
      if (!secondo_.senza_diagnostiche()) secondo_.diagnostiche->ripeti(out_);
      if (!registrati) metodo_.record(blocco_, i, out_);
      if (!blocco_.trovati[i]) {
        out_.risultato.mancante(r1.testo, static_cast<std::size_t>(r1.p));
        if (per_record) out_.registro.metti(kFineRiga);
      }
      ++progresso.nomi;
      if (per_record || (i & 4095) == 0) {
        progresso.byte = primo_.letti();
        notizie_.forse_racconta();
      }
    }
    out_.controlla();
  }

  // The next records of l1, at most righe1, into blocco_.
  void leggi_blocco(Lettore& l1) {
    blocco_.riparti(const_cast<char*>(l1.dati()), std::min(l1.stima(), righe1_));
    Record r;
    while (blocco_.size() < righe1_ && l1.prossima(r))
      blocco_.aggiungi(r, secondo_.vuoti.deciso(r));
  }

  Metodo& metodo_;
  const DalSecondo& secondo_;
  Primo& primo_;
  Scrittura& out_;
  const bool log_;
  const std::size_t righe1_;
  Notiziario& notizie_;
  Blocco blocco_;
  PerParti parti_;
};

}  // namespace

void rispondi(Metodo& metodo, const DalSecondo& secondo, Primo& primo, Scrittura& out, bool log,
              const Bilancio& bilancio, Notiziario& notizie) {
  Risposte(metodo, secondo, primo, out, log, bilancio, notizie).esegui();
}

}  // namespace tavo
