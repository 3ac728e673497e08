#include "tool/motore/flusso.h"

#include <cstring>

#include "tool/errore.h"
#include "tool/motore/regola.h"

namespace tavo {

void controlla_elenchi(console::Console& con, bool aperto1, bool aperto2) {
  if (!aperto1 && aperto2) errore(con, "Impossibile aprire il file dir.txt!");
  if (aperto1 && !aperto2) errore(con, "Impossibile aprire il file dir2.txt!");
  if (!aperto1 && !aperto2) errore(con, "Impossibile aprire i file dir.txt e dir2.txt!");
}

namespace {

class Flusso : public Metodo {
 public:
  Flusso(console::Console& con, bool log, std::size_t blocco, std::function<void()> tocca)
      : con_(con), log_(log), blocco_(blocco), tocca_(std::move(tocca)) {}

  void record(Blocco& b, std::size_t i, Scrittura& out) override {
    console::TextReader elenco2;
    const bool aperto2 = apri_elenco(elenco2, "dir2.txt");
    if (!aperto2) out.consegna();
    controlla_elenchi(con_, true, aperto2);
    const Record r1 = b.record(i);
    const int lung1 = r1.p;
    const auto mostra1 = static_cast<std::size_t>(r1.contenuto());
    // A copy with room for the reads past its end.
    char riga1[kRiga + kMargine] = {};
    std::memcpy(riga1, r1.testo, mostra1);
    const Record copia1{riga1, r1.p, r1.ultimo};
    bool trovato = false;
    Lettore l2(elenco2, blocco_);
    while (l2.ricarica()) {
      if (elenco2.failed()) break;
      Record r2;
      while (l2.prossima(r2)) {
        if (r2.p == kRiga - 1) out.diagnostica(sforamento(2, r2.ultimo));
        const int n2 = r2.contenuto();
        const bool uguale = lung1 == 0 ? corrisponde(copia1, r2)
                                       : corrisponde_da_contenuto(riga1, lung1, r2.testo, n2);
        if (log_)
          out.registro.coppia(riga1, mostra1, r2.testo, static_cast<std::size_t>(n2), uguale);
        trovato |= uguale;
      }
      if (tocca_) tocca_();
    }
    if (elenco2.failed()) {
      out.consegna();
      errore(con_, "Errore di lettura sul file dir2.txt!");
    }
    b.trovati[i] = trovato;
  }

 private:
  console::Console& con_;
  bool log_;
  std::size_t blocco_;
  std::function<void()> tocca_;
};

}  // namespace

std::unique_ptr<Metodo> flusso(console::Console& con, bool log, std::size_t blocco,
                               std::function<void()> tocca) {
  return std::make_unique<Flusso>(con, log, blocco, std::move(tocca));
}

}  // namespace tavo
