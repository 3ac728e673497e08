#include "tool/motore/primo.h"

#include <algorithm>
#include <cstring>

#include "tool/motore/fili.h"
#include "tool/motore/guasto.h"
#include "tool/motore/ordina.h"

namespace tavo {

namespace {

// The write buffer of a temporary copy of a list.
constexpr std::size_t kBufferCopia = std::size_t{1} << 20;

}  // namespace

Lettore::Fonte da_copia(const Temporaneo& copia, std::uint64_t& letti) {
  letti = 0;
  return [&copia, &letti](char* o, std::size_t n) {
    const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, copia.lunghezza() - letti));
    copia.leggi(o, k, letti);
    letti += k;
    return k;
  };
}

// The list read a block ahead: the next block is read on a thread of its own while this one
// is answered. Whether a read failed and how far the list was read are asked here, not of the
// list, which is not touched while a read is under way.
class Primo::Anticipo {
 public:
  Anticipo(console::TextReader& elenco, std::size_t blocco)
      : elenco_(elenco), dati_(blocco, console::Pagine::piccole) {}
  ~Anticipo() { filo_.lascia(); }
  Anticipo(const Anticipo&) = delete;
  Anticipo& operator=(const Anticipo&) = delete;

  // A Lettore's source: the bytes read ahead, then what the list still gives now; then the
  // buffer is filled ahead again behind the bytes it still holds. (A Lettore that keeps some
  // records for its next block asks for less than a block: waiting until every byte read
  // ahead was taken would leave every other block to be read on the thread that answers.)
  std::size_t leggi(char* o, std::size_t n) {
    filo_.aspetta();
    std::size_t dati = std::min(n, pronti_ - usati_);
    std::memcpy(o, dati_.dati() + usati_, dati);
    usati_ += dati;
    for (; dati < n && !finito_; dati += riempi(o + dati, n - dati)) {
    }
    fallito_ = elenco_.failed();
    consumati_ = elenco_.consumed() - (pronti_ - usati_);
    if (!finito_) {
      std::memmove(dati_.dati(), dati_.dati() + usati_, pronti_ - usati_);
      pronti_ -= usati_;
      usati_ = 0;
      leggi_avanti();
    }
    return dati;
  }
  // Starts reading the first block ahead, before the Lettore asks for it.
  void avvia() {
    if (!filo_.attivo() && pronti_ == 0 && !finito_) leggi_avanti();
  }
  // Waits for the read under way.
  void aspetta() {
    filo_.aspetta();
    fallito_ = elenco_.failed();
  }
  bool fallito() const { return fallito_; }
  std::uint64_t consumati() const { return consumati_; }

 private:
  void leggi_avanti() {
    // Off the processors of the threads that in_parallelo starts, where there are more.
    filo_.avvia(
        [this] {
          while (pronti_ < dati_.size() && !finito_)
            pronti_ += riempi(dati_.dati() + pronti_, dati_.size() - pronti_);
        },
        kFili);
  }
  std::size_t riempi(char* o, std::size_t n) {
    const std::size_t r = elenco_.read(o, n);
    if (r == 0) finito_ = true;
    return r;
  }
  console::TextReader& elenco_;
  Spazio<char> dati_;
  std::size_t pronti_ = 0;  // bytes read ahead, usati_ of them given
  std::size_t usati_ = 0;
  bool finito_ = false;  // the list gives no more
  bool fallito_ = false;
  std::uint64_t consumati_ = 0;
  Filo filo_;
};

Primo::Primo(console::TextReader& elenco, std::size_t blocco) : elenco_(elenco), blocco_(blocco) {}

Primo::~Primo() = default;

void Primo::leggi_avanti() {
  Spazio<char> memoria = Lettore::memoria(elenco_, blocco_);
  anticipo_ = std::make_unique<Anticipo>(elenco_, memoria.size() - kMargine);
  lettore_ = std::make_unique<Lettore>(
      [this](char* o, std::size_t n) { return anticipo_->leggi(o, n); }, std::move(memoria));
  anticipo_->avvia();
}

void Primo::rendi_anticipo() {
  lettore_.reset();
  anticipo_.reset();
  if (!riapri_elenco(elenco_)) throw Guasto(Errore::lettura1);
}

Lettore& Primo::lettore() {
  if (!lettore_) lettore_ = std::make_unique<Lettore>(elenco_, blocco_);
  return *lettore_;
}

Lettore Primo::prima_lettura() {
  if (!elenco_.regular()) copia_ = std::make_unique<Temporaneo>(kBufferCopia);
  return Lettore(
      [this](char* o, std::size_t n) {
        const std::size_t letti = elenco_.read(o, n);
        if (copia_) copia_->scrivi(o, letti);
        return letti;
      },
      Lettore::memoria(elenco_, blocco_));
}

void Primo::rileggi(std::uint64_t righe) {
  righe_ = righe;
  if (copia_) {
    copia_->scarica();
    lettore_ =
        std::make_unique<Lettore>(da_copia(*copia_, letti_copia_), Lettore::memoria(blocco_));
    return;
  }
  controlla_identita();
  if (!riapri_elenco(elenco_)) throw Guasto(Errore::lettura1);
}

void Primo::controlla_numero(std::uint64_t numero) const {
  if (righe_ && numero > *righe_) throw Guasto(Errore::cambiato1);
}

void Primo::fine(std::uint64_t numero) {
  if (anticipo_) anticipo_->aspetta();
  if (fallito()) throw Guasto(Errore::lettura1);
  if (righe_) {
    if (numero != *righe_) throw Guasto(Errore::cambiato1);
    if (!copia_) controlla_identita();
  }
}

bool Primo::fallito() const { return anticipo_ ? anticipo_->fallito() : elenco_.failed(); }

std::uint64_t Primo::letti() const {
  return anticipo_ ? anticipo_->consumati() : copia_ ? letti_copia_ : elenco_.consumed();
}

// A file "dir.txt" that is no longer as it was at its first read.
void Primo::controlla_identita() const {
  if (!stesso_file(elenco_)) throw Guasto(Errore::cambiato1);
}

}  // namespace tavo
