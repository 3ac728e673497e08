#include "tool/motore/due.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tool/motore/bisogni.h"
#include "tool/motore/esterno.h"
#include "tool/motore/prefissi.h"

namespace tavo {

namespace {

// A held record of the first list: where its bytes lie in the copy, and its length.
struct Tenuto1 {
  std::size_t inizio;
  int lung;
  std::uint64_t numero;
};

}  // namespace

struct DueLetture::Stato {
  Misure misure;
  // While the first list is held: its records' bytes, one after another, and their places.
  Spazio<char> copia;
  std::size_t usati = 0;
  Vettore<Tenuto1> tenuti;
  std::optional<Prefissi> prefissi;
  std::uint64_t numeri = 0;  // one more than the last numero given
  std::optional<Esterno> esterno;

  void a_esterno() {
    esterno.emplace(misure);
    for (const Tenuto1& t : tenuti)
      esterno->record1(copia.dati() + t.inizio, static_cast<std::size_t>(t.lung), t.numero);
    tenuti = Vettore<Tenuto1>();
    copia = Spazio<char>();
  }
};

DueLetture::DueLetture(bool prefissi, std::size_t byte1, std::size_t memoria1, std::size_t memoria2,
                       std::size_t corsa, std::size_t ventaglio, std::size_t file)
    : s_(std::make_unique<Stato>()) {
  s_->misure = Misure{.memoria = memoria2, .corsa = corsa, .ventaglio = ventaglio, .file = file};
  if (prefissi && memoria_prefissi(byte1) <= memoria1) {
    s_->copia = Spazio<char>(byte1 + kMargine);
    s_->tenuti.reserve(byte1 / 2 + 1);
  } else {
    s_->esterno.emplace(s_->misure);
  }
}

DueLetture::~DueLetture() = default;

std::size_t memoria_prefissi(std::size_t byte1) {
  // Every record with content takes two bytes of the file at least, its line end included.
  const std::size_t righe = byte1 / 2 + 1;
  return byte1 + kMargine + righe * sizeof(Tenuto1) + Prefissi::memoria_per(righe, righe);
}

bool DueLetture::prima_il_primo() const { return !s_->esterno; }

void DueLetture::record1(const char* s, int n, std::uint64_t numero) {
  Stato& st = *s_;
  st.numeri = numero + 1;
  if (!st.esterno) {
    // The list grew past the size it had when it was opened: it is sorted instead.
    if (st.usati + static_cast<std::size_t>(n) > st.copia.size() - kMargine ||
        numero >= 0xFFFFFFFFu) {
      st.a_esterno();
    } else {
      std::memcpy(st.copia.dati() + st.usati, s, static_cast<std::size_t>(n));
      st.tenuti.push_back({st.usati, n, numero});
      st.usati += static_cast<std::size_t>(n);
      return;
    }
  }
  st.esterno->record1(s, static_cast<std::size_t>(n), numero);
}

void DueLetture::fine_primo() {
  Stato& st = *s_;
  if (st.esterno) return;
  st.prefissi.emplace(static_cast<std::size_t>(st.numeri));
  for (const Tenuto1& t : st.tenuti)
    st.prefissi->aggiungi(st.copia.dati() + t.inizio, t.lung, static_cast<std::uint32_t>(t.numero));
  st.tenuti = Vettore<Tenuto1>();
  st.prefissi->prepara();
}

void DueLetture::contenuto2(const char* s, int n) {
  if (s_->prefissi)
    s_->prefissi->contenuto2(s, n);
  else
    s_->esterno->contenuto2(s, static_cast<std::size_t>(n));
}

void DueLetture::tieni_mancanti() {
  if (s_->esterno) s_->esterno->tieni_mancanti();
}

void DueLetture::calcola() {
  if (s_->esterno) s_->esterno->calcola();
}

bool DueLetture::mancanti_in_ordine(const std::function<void(const char*, std::size_t)>& f) {
  return s_->esterno && s_->esterno->mancanti_in_ordine(f);
}

void DueLetture::rispondi(Blocco& b) {
  if (a_parti()) return rispondi_parte(b);
  for (std::size_t i = 0; i < b.size(); ++i)
    if (b.righe[i].lung() > 0) b.trovati[i] = !s_->esterno->mancante(b.primo + i);
}

bool DueLetture::a_parti() const { return s_->prefissi || (s_->esterno && s_->esterno->a_caso()); }

void DueLetture::rispondi_parte(Blocco& b) const {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b.righe[i].lung() == 0) continue;
    const std::uint64_t numero = b.primo + i;
    b.trovati[i] = s_->prefissi ? s_->prefissi->trovato(static_cast<std::uint32_t>(numero))
                                : !s_->esterno->mancante_a_caso(numero);
  }
}

}  // namespace tavo
