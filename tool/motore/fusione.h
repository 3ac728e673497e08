// The merges of the external way: several sorted sources as one, and the runs of one kind in
// one temporary file, merged level by level so that they never number more than a fan-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tool/motore/corsa.h"
#include "tool/motore/temporaneo.h"

namespace tavo {

// Several sorted sources as one, through a heap of their current elements.
class Fusione : public Sorgente {
 public:
  explicit Fusione(TipoCorsa t) : tipo_(t) {}
  void aggiungi(std::unique_ptr<Sorgente> f);
  bool prossimo(Elemento& e) override;

 private:
  struct Testa {
    Elemento elemento;
    std::size_t fonte;
  };
  struct Dopo {
    TipoCorsa t;
    bool operator()(const Testa& a, const Testa& b) const {
      return precede(t, b.elemento, a.elemento);
    }
  };
  void giu();

  TipoCorsa tipo_;
  std::vector<std::unique_ptr<Sorgente>> fonti_;
  std::vector<Testa> testa_;
  bool avanza_ = false;
};

// The runs of one kind, all in one temporary file made when the first run is written.
class Pila {
 public:
  Pila(TipoCorsa t, std::size_t buffer, std::size_t ventaglio)
      : tipo_(t), buffer_(buffer), ventaglio_(ventaglio) {}
  bool vuota() const { return corse_.empty(); }

  // Starts a run of about lunghezza bytes (which spaces its samples); then scrivi() its
  // elements in order, then chiudi().
  void apri(std::uint64_t lunghezza = 0);
  void scrivi(const Elemento& e);
  void chiudi(int livello = 0);

  // The file, and room in it for a run of n bytes that others write in place: gives where it
  // begins. chiudi_a() then takes it as a run.
  const Temporaneo& riserva(std::uint64_t n, std::uint64_t& da);
  void chiudi_a(std::uint64_t da, std::uint64_t a, std::vector<Campione> campioni);

  // Merges runs until at most quante are left.
  void riduci(std::size_t quante);
  std::size_t corse() const { return corse_.size(); }

  // Its runs' samples, added to tutti.
  void campioni(std::vector<const std::string*>& tutti) const;

  // The elements of all runs from da on and before fino, as one sorted source.
  std::unique_ptr<Fusione> leggi(std::size_t buffer, const std::string* da,
                                 const std::string* fino) const;

 private:
  void aggiungi(const Corsa& corsa);
  void scrivi_bytes(const Elemento& e);
  void unisci(std::size_t k);

  TipoCorsa tipo_;
  std::size_t buffer_, ventaglio_;
  std::unique_ptr<Temporaneo> file_;
  std::vector<Corsa> corse_;
  std::uint64_t inizio_ = 0, prossimo_campione_ = 0, passo_ = kPassoCampioni;
  std::vector<Campione> campioni_;
  char ultimo_[kContenuto];
  int ultimo_n_ = -1;
};

}  // namespace tavo
