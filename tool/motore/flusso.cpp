#include "tool/motore/flusso.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tool/motore/guasto.h"
#include "tool/motore/regola.h"

namespace tavo {

namespace {

class Flusso : public Metodo {
 public:
  Flusso(bool log, std::size_t blocco, console::TextReader* elenco2, const Temporaneo* copia,
         std::function<void()> tocca)
      : log_(log), blocco_(blocco), elenco2_(elenco2), copia_(copia), tocca_(std::move(tocca)) {}

  void record(Blocco& b, std::size_t i, Scrittura& out) override {
    const Record r1 = b.record(i);
    const auto mostra1 = static_cast<std::size_t>(r1.contenuto());
    // A copy with room for the reads past its end.
    char riga1[kRiga + kMargine] = {};
    std::memcpy(riga1, r1.testo, mostra1);
    bool trovato = false;
    scorri([&](const Record& r2) {
      if (r2.p == kRiga - 1) out.diagnostica(sforamento(2, r2.ultimo));
      const bool uguale = corrisponde(r1, r2);
      if (log_) {
        out.registro.coppia(riga1, mostra1, r2.testo, static_cast<std::size_t>(r2.contenuto()),
                            uguale);
      }
      trovato |= uguale;
    });
    b.trovati[i] = trovato;
  }

 private:
  // Every record of the second list from its start: the file read again through the
  // descriptor opened first (a list renamed over it is not seen), checked to be the same file
  // once read; or its copy.
  template <class F>
  void scorri(F&& fai) {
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
      if (!riapri_elenco(*elenco2_)) throw Guasto(Errore::lettura2);
      l2.emplace(*elenco2_, blocco_);
    }
    const auto fallito = [this] { return !copia_ && elenco2_->failed(); };
    while (l2->ricarica()) {
      if (fallito()) break;
      Record r2;
      while (l2->prossima(r2)) fai(r2);
      if (tocca_) tocca_();
    }
    if (fallito()) throw Guasto(Errore::lettura2);
    if (!copia_ && !stesso_file(*elenco2_)) throw Guasto(Errore::cambiato2);
  }

  bool log_;
  std::size_t blocco_;
  console::TextReader* elenco2_;
  const Temporaneo* copia_;
  std::function<void()> tocca_;
};

}  // namespace

std::unique_ptr<Metodo> flusso(bool log, std::size_t blocco, console::TextReader* elenco2,
                               const Temporaneo* copia, std::function<void()> tocca) {
  return std::make_unique<Flusso>(log, blocco, elenco2, copia, std::move(tocca));
}

}  // namespace tavo
