#include "tool/motore/prefissi.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>

#include "tool/motore/regola.h"

namespace tavo {

namespace {

// Bytes compared as unsigned, a prefix before its extensions.
int confronta_byte(const char* a, int na, const char* b, int nb) {
  const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(na, nb)));
  return c != 0 ? c : na - nb;
}

int comune(const char* a, int na, const char* b, int nb) {
  const int m = std::min(na, nb);
  int i = 0;
  while (i < m && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

Prefissi::Prefissi(std::size_t numeri) : dove_(numeri) {
  std::fill_n(dove_.dati(), numeri, kNessuno);
  // Room for every number at once, so that adding never copies what is held.
  tenuti_.reserve(numeri);
  lung_.reserve(numeri);
}

std::size_t Prefissi::memoria_per(std::size_t numeri, std::size_t records) {
  // What the constructor reserves, then the sorted copy and its order that prepara() makes.
  const std::size_t per_record = sizeof(Tenuto) + 1;
  return numeri * (sizeof(std::uint32_t) + per_record) +
         records * (per_record + sizeof(std::uint32_t) + 1) + sizeof(Prefissi) + 4096;
}

void Prefissi::aggiungi(const char* s, int n, std::uint32_t numero) {
  assert(n >= 1 && n <= 99 && numero < dove_.size());
  tenuti_.push_back({s, numero, -1});
  lung_.push_back(static_cast<std::uint8_t>(n));
}

void Prefissi::prepara() {
  // Sort through an order of indexes, then lay the records out in it.
  const std::size_t n = tenuti_.size();
  console::Vettore<std::uint32_t> ordine(n);
  std::iota(ordine.begin(), ordine.end(), 0u);
  std::sort(ordine.begin(), ordine.end(), [&](std::uint32_t a, std::uint32_t b) {
    return confronta_byte(tenuti_[a].s, lung(a), tenuti_[b].s, lung(b)) < 0;
  });
  console::Vettore<Tenuto> ordinati;
  console::Vettore<std::uint8_t> lunghi;
  ordinati.reserve(n);
  lunghi.reserve(n);
  // The held prefixes of the last record, longest on top.
  console::Vettore<std::int32_t> catena;
  for (std::uint32_t i : ordine) {
    const Tenuto& t = tenuti_[i];
    const int l = lung(i);
    if (!ordinati.empty() && lunghi.back() == l &&
        std::memcmp(ordinati.back().s, t.s, static_cast<std::size_t>(l)) == 0) {
      dove_.dati()[t.numero] = static_cast<std::uint32_t>(ordinati.size() - 1);
      continue;  // the same bytes share one answer
    }
    while (!catena.empty() &&
           !corrisponde_da_contenuto(ordinati[catena.back()].s, lunghi[catena.back()], t.s, l))
      catena.pop_back();
    dove_.dati()[t.numero] = static_cast<std::uint32_t>(ordinati.size());
    ordinati.push_back({t.s, t.numero, catena.empty() ? -1 : catena.back()});
    lunghi.push_back(static_cast<std::uint8_t>(l));
    catena.push_back(static_cast<std::int32_t>(ordinati.size() - 1));
  }
  tenuti_ = std::move(ordinati);
  lung_ = std::move(lunghi);
  segnato_.assign(tenuti_.size(), 0);
  // Sorted by bytes, the records of one first byte lie together.
  std::size_t j = 0;
  for (int b = 0; b <= 256; ++b) {
    while (j < tenuti_.size() && static_cast<unsigned char>(tenuti_[j].s[0]) < b) ++j;
    inizio_[b] = static_cast<std::uint32_t>(j);
  }
}

void Prefissi::contenuto2(const char* s, int n) {
  if (n == 0) return;
  const auto b = static_cast<unsigned char>(s[0]);
  // A record of another first byte is no prefix of s, nor is any of its own prefixes.
  std::uint32_t basso = inizio_[b], alto = inizio_[b + 1];
  if (basso == alto) return;
  // The last held record not greater than s: every held prefix of s is a prefix of it.
  while (basso < alto) {
    const std::uint32_t m = basso + (alto - basso) / 2;
    if (confronta_byte(tenuti_[m].s, lung(m), s, n) <= 0)
      basso = m + 1;
    else
      alto = m;
  }
  if (basso == inizio_[b]) return;
  std::int32_t i = static_cast<std::int32_t>(basso - 1);
  // The held prefixes of s are among record i and its chain of prefixes, longest first; the
  // match rule (regola.h) takes the first of them whose bytes lie within what i shares with s.
  const int l = comune(tenuti_[i].s, lung(i), s, n);
  while (i >= 0 && !corrisponde_da_contenuto(lung(i), n, [&] { return lung(i) <= l; }))
    i = tenuti_[i].padre;
  // Marked records have all their prefixes marked already.
  for (; i >= 0 && !segnato_[i]; i = tenuti_[i].padre) segnato_[i] = 1;
}

bool Prefissi::trovato(std::uint32_t numero) const {
  const std::uint32_t d = dove_.dati()[numero];
  return d != kNessuno && segnato_[d];
}

}  // namespace tavo
