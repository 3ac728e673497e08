#include "tool/motore/flusso.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tool/motore/guasto.h"
#include "tool/motore/regola.h"

namespace tavo {

void controlla_elenchi(int errore1, int errore2) {
  if (troppi_file(errore1) || troppi_file(errore2)) throw Guasto(Errore::descrittori);
  const bool aperto1 = errore1 == 0, aperto2 = errore2 == 0;
  if (!aperto1 && aperto2) throw Guasto(Errore::aprire1);
  if (aperto1 && !aperto2) throw Guasto(Errore::aprire2);
  if (!aperto1 && !aperto2) throw Guasto(Errore::aprire12);
}

namespace {

class Flusso : public Metodo {
 public:
  Flusso(bool log, std::size_t blocco, const Temporaneo* copia, std::function<void()> tocca)
      : log_(log), blocco_(blocco), copia_(copia), tocca_(std::move(tocca)) {}

  void record(Blocco& b, std::size_t i, Scrittura& out) override {
    const Record r1 = b.record(i);
    const int lung1 = r1.p;
    const auto mostra1 = static_cast<std::size_t>(r1.contenuto());
    // A copy with room for the reads past its end.
    char riga1[kRiga + kMargine] = {};
    std::memcpy(riga1, r1.testo, mostra1);
    bool trovato = false;
    scorri([&](const Record& r2) {
      if (r2.p == kRiga - 1) out.diagnostica(sforamento(2, r2.ultimo));
      const int n2 = r2.contenuto();
      const bool uguale = lung1 == 0 ? corrisponde_vuoto(r1.ultimo, primo_carattere(r2))
                                     : corrisponde_da_contenuto(riga1, lung1, r2.testo, n2);
      if (log_) out.registro.coppia(riga1, mostra1, r2.testo, static_cast<std::size_t>(n2), uguale);
      trovato |= uguale;
    });
    b.trovati[i] = trovato;
  }

 private:
  // Every record of the second list from its start: the file opened again, as the tool's pass
  // does for every record, or its copy.
  template <class F>
  void scorri(F&& fai) {
    console::TextReader elenco2;
    std::uint64_t letti = 0;
    std::optional<Lettore> l2;
    if (copia_) {
      l2.emplace(
          [this, &letti](char* o, std::size_t n) {
            const auto k =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, copia_->lunghezza() - letti));
            copia_->leggi(o, k, letti);
            letti += k;
            return k;
          },
          Lettore::memoria(blocco_));
    } else {
      apri_elenco(elenco2, "dir2.txt");
      controlla_elenchi(0, elenco2.open_error());
      l2.emplace(elenco2, blocco_);
    }
    while (l2->ricarica()) {
      if (elenco2.failed()) break;
      Record r2;
      while (l2->prossima(r2)) fai(r2);
      if (tocca_) tocca_();
    }
    if (elenco2.failed()) throw Guasto(Errore::lettura2);
  }

  bool log_;
  std::size_t blocco_;
  const Temporaneo* copia_;
  std::function<void()> tocca_;
};

}  // namespace

std::unique_ptr<Metodo> flusso(bool log, std::size_t blocco, const Temporaneo* copia,
                               std::function<void()> tocca) {
  return std::make_unique<Flusso>(log, blocco, copia, std::move(tocca));
}

}  // namespace tavo
