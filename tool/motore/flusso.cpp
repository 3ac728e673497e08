#include "tool/motore/flusso.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tool/motore/flusso_registro.h"
#include "tool/motore/guasto.h"
#include "tool/motore/regola.h"

namespace tavo {

namespace {

class Flusso : public Metodo {
 public:
  Flusso(bool log, std::size_t blocco, std::size_t registro, console::TextReader* elenco2,
         const Temporaneo* copia, std::function<void()> tocca)
      : log_(log), blocco_(blocco), elenco2_(elenco2), copia_(copia), tocca_(std::move(tocca)) {
    if (!log_) return;
    registro_.emplace(blocco_ + registro, copia_ ? copia_->lunghezza() : elenco2_->size());
    elenco_.apri = [this] { return fonti(); };
    elenco_.fallito = [this] { return fallito(); };
    elenco_.controlla = [this] { controlla(); };
  }

  void record(Blocco& b, std::size_t i, Scrittura& out) override {
    if (log_) {
      const auto tocca = [this](std::size_t) {
        if (tocca_) tocca_();
      };
      // A write of the log failed.
      if (registro_->registra(b, i, i + 1, false, elenco_, out, tocca) == i) out.controlla();
      return;
    }
    const Record r1 = b.record(i);
    bool trovato = false;
    Lettore l2(fonte(), copia_ ? Lettore::memoria(blocco_) : Lettore::memoria(*elenco2_, blocco_));
    while (l2.ricarica()) {
      if (fallito()) break;
      Record r2;
      while (l2.prossima(r2)) {
        if (sforato(r2)) out.diagnostica(sforamento(2, r2.ultimo));
        trovato |= corrisponde(r1, r2);
      }
      if (tocca_) tocca_();
    }
    controlla();
    b.trovati[i] = trovato;
  }

  // The whole block at once, the read for each record begun as the one before ends; unless a
  // record has an overflow diagnostic of its own, which comes before those of its read.
  std::optional<std::size_t> registra(Blocco& b, Scrittura& out,
                                      const std::function<void(std::size_t)>& avanza) override {
    if (!log_) return std::nullopt;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (sforato(b.record(i))) return std::nullopt;
    return registro_->registra(b, 0, b.size(), true, elenco_, out, avanza);
  }

 private:
  // The second list from its start: the file read again through the descriptor opened first
  // (a list renamed over it is not seen), or its copy.
  Lettore::Fonte fonte() {
    if (!copia_) {
      if (!riapri_elenco(*elenco2_)) throw Guasto(Errore::lettura2);
      return [this](char* o, std::size_t n) { return elenco2_->read(o, n); };
    }
    letti_ = 0;
    return [this](char* o, std::size_t n) {
      const auto k =
          static_cast<std::size_t>(std::min<std::uint64_t>(n, copia_->lunghezza() - letti_));
      copia_->leggi(o, k, letti_);
      letti_ += k;
      return k;
    };
  }
  // The same read for the log's pieces: the file's bytes as they lie too.
  RegistroFlusso::Fonti fonti() {
    RegistroFlusso::Fonti f{nullptr, fonte()};
    if (!copia_) f.grezza = [this](char* o, std::size_t n) { return elenco2_->read_raw(o, n); };
    return f;
  }
  bool fallito() const { return !copia_ && elenco2_->failed(); }
  // Once the list is read whole: the file must be the one first opened.
  void controlla() const {
    if (fallito()) throw Guasto(Errore::lettura2);
    if (!copia_ && !stesso_file(*elenco2_)) throw Guasto(Errore::cambiato2);
  }

  bool log_;
  std::size_t blocco_;
  console::TextReader* elenco2_;
  const Temporaneo* copia_;
  std::function<void()> tocca_;
  std::uint64_t letti_ = 0;  // of the copy, in this read
  std::optional<RegistroFlusso> registro_;
  RegistroFlusso::Elenco elenco_;
};

}  // namespace

std::unique_ptr<Metodo> flusso(bool log, std::size_t blocco, std::size_t registro,
                               console::TextReader* elenco2, const Temporaneo* copia,
                               std::function<void()> tocca) {
  return std::make_unique<Flusso>(log, blocco, registro, elenco2, copia, std::move(tocca));
}

}  // namespace tavo
