// The merges of the external way: several sorted sources as one, and the runs of one kind in
// one temporary file, merged level by level so that they never number more than a fan-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tool/motore/corsa.h"
#include "tool/motore/fili.h"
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

// The runs of one kind, in a temporary file made when the first run is written. Runs that
// others write in place (riserva, chiudi_a: the gathering) are merged, ventaglio of one level
// at a time, by a thread of its own into a second file while the next ones come; others (apri,
// scrivi, chiudi) are merged as they come, by the caller.
class Pila {
 public:
  Pila(TipoCorsa t, std::size_t buffer, std::size_t ventaglio)
      : tipo_(t), buffer_(buffer), ventaglio_(ventaglio) {}
  // After aspetta().
  bool vuota() const { return corse_.empty(); }

  // Starts a run of about lunghezza bytes (which spaces its samples); then scrivi() its
  // elements in order, then chiudi().
  void apri(std::uint64_t lunghezza = 0);
  void scrivi(const Elemento& e) { scrivi(u_, e); }
  void chiudi(int livello = 0);

  // The file, and room in it for a run of n bytes that others write in place: gives where it
  // begins. chiudi_a() then takes it as a run; its failure may be that of a merge before.
  const Temporaneo& riserva(std::uint64_t n, std::uint64_t& da);
  void chiudi_a(std::uint64_t da, std::uint64_t a, std::vector<Campione> campioni);

  // Waits for the merges under way; their failure is this call's.
  void aspetta() { fondo_.aspetta(); }

  // Merges runs until at most quante are left, the shortest first.
  void riduci(std::size_t quante);
  std::size_t corse() const { return corse_.size(); }

  // Closes its files: its runs are read no more.
  void elimina() {
    aspetta();
    corse_.clear();
    file_.reset();
    fusi_.reset();
  }

  // Its runs' samples, added to tutti.
  void campioni(std::vector<const std::string*>& tutti) const;

  // The elements of all runs from da on and before fino, as one sorted source.
  std::unique_ptr<Fusione> leggi(std::size_t buffer, const std::string* da,
                                 const std::string* fino) const;

 private:
  // A run being appended to a file: where it starts, its samples, and the content held back
  // until the next one shows whether it begins it.
  struct Uscente {
    Temporaneo* file = nullptr;
    int quale = 0;  // Corsa::file
    std::uint64_t inizio = 0, prossimo_campione = 0, passo = kPassoCampioni;
    std::vector<Campione> campioni;
    char ultimo[kContenuto];
    int ultimo_n = -1;
  };
  void apri(Uscente& u, int quale, std::uint64_t lunghezza);
  void scrivi(Uscente& u, const Elemento& e);
  Corsa chiudi(Uscente& u, int livello);
  void scrivi_bytes(Uscente& u, const Elemento& e);
  Temporaneo& file_di(const Corsa& c) const { return c.file ? *fusi_ : *file_; }
  void aggiungi(Corsa corsa);
  // Merges the runs of gruppo into one run of the file quale, through u.
  Corsa unisci(const std::vector<Corsa>& gruppo, Uscente& u, int quale);
  // The merges of the runs written in place, on fondo_, while any level has ventaglio runs.
  void fondi();

  TipoCorsa tipo_;
  std::size_t buffer_, ventaglio_;
  // The runs that come in, and those that fondo_ merges.
  std::unique_ptr<Temporaneo> file_, fusi_;
  std::vector<Corsa> corse_;
  Uscente u_;
  std::mutex turno_;  // corse_ and occupato_, while fondo_ may merge
  bool occupato_ = false;
  Filo fondo_;  // last: it ends before the members it uses go
};

}  // namespace tavo
