// Choice '1' against the held second list: each record of "dir.txt" looked up in the hash
// table of the held contents, and those it does not hold searched in the sorted contents.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "tool/motore/fili.h"
#include "tool/motore/indice.h"
#include "tool/motore/ordinati.h"
#include "tool/motore/regola.h"
#include "tool/motore/scarti.h"
#include "tool/motore/tenuto.h"

namespace tavo {

namespace {

class TenutoRisultato : public Metodo {
 public:
  // The table is made before the sort, from the contents in the order of the list, whose
  // bytes it then reads one after another.
  explicit TenutoRisultato(Tenuta& t)
      : indice_(t.testo.dati(), t.righe.dati(), t.quante),
        ordinati_(t.righe.dati(), t.quante, t.testo.dati()) {}

  void rispondi(Blocco& b) override {
    // A few threads, each for its slice of the block: its lookups, then its records set
    // aside, sorted and searched.
    const std::size_t n = b.size();
    const unsigned fili = fili_per(n, std::size_t{1} << 14);
    if (altre_.size() < fili) altre_.resize(fili);
    in_parallelo(fili, [&](unsigned k) {
      Vettore<Voce>& altre = altre_[k];
      altre.clear();
      da_indice(b, n / fili * k, k + 1 == fili ? n : n / fili * (k + 1), altre);
      ordina(altre.data(), altre.size(), b.base);
      std::vector<Cercato> fila(altre.size());
      for (std::size_t i = 0; i < altre.size(); ++i)
        fila[i] = {&altre[i], &b.trovati[altre[i].numero()]};
      ordinati_.trova(b.base, fila.data(), fila.size());
    });
  }

  bool a_parti() const override { return true; }
  // The lookups of b; the records that they do not find are set aside, sorted, for
  // rispondi_parti.
  void rispondi_parte(Blocco& b) const override {
    b.scarto.clear();
    da_indice(b, 0, b.size(), b.scarto);
    ordina(b.scarto.data(), b.scarto.size(), b.base);
  }
  // The records set aside by all the parts, searched in one order: a search of few records,
  // far apart in the held list, misses the cache at more of its steps. The held list's keys
  // are cut into stretches, a few for each thread, handed out in turn: records in some
  // stretches take far longer to search than in others. Each stretch merges the parts'
  // records in it.
  void rispondi_parti(const std::vector<Blocco*>& parti, unsigned fili) const override {
    if (parti.empty()) return;
    constexpr unsigned kTratti = 8;
    const std::size_t ns = ordinati_.size();
    const std::size_t tratti = ns == 0 ? 1 : std::size_t{kTratti} * fili;
    // Stretch k takes the records whose first 16 bytes lie from taglio(k) to taglio(k + 1).
    const auto taglio = [&](std::size_t k) { return ordinati_.chiavi(ns / tratti * k); };
    per_ognuno(
        fili, tratti, [](std::size_t) { return 1; },
        [&](std::size_t k) {
          const Chiavi da = k == 0 ? Chiavi{} : taglio(k);
          const Chiavi a = k + 1 == tratti ? Chiavi{} : taglio(k + 1);
          const std::vector<Cercato> fila =
              unisci_scarti(parti, k == 0 ? nullptr : &da, k + 1 == tratti ? nullptr : &a);
          ordinati_.trova(parti[0]->base, fila.data(), fila.size());
        });
  }

 private:
  // Marks in b.trovati the records da to a that the table holds, and sets aside in altre the
  // others with content. Each lookup runs in three steps, some records apart, so that the
  // memory can bring the table's entries and the contents' bytes in the meantime.
  void da_indice(Blocco& b, std::size_t da, std::size_t a, Vettore<Voce>& altre) const {
    constexpr std::size_t kPasso = 8;
    const Voce* v = b.righe.data() + da;
    const std::size_t n = a - da;
    std::uint64_t impronte[32];
    std::uint64_t candidati[32];
    for (std::size_t i = 0; i < n + 2 * kPasso; ++i) {
      if (i < n) {
        const std::uint64_t h = impronta(b.base + v[i].inizio, v[i]);
        impronte[i % std::size(impronte)] = h;
        indice_.chiedi(h);
      }
      if (i >= kPasso && i - kPasso < n) {
        const std::size_t k = i - kPasso;
        candidati[k % std::size(candidati)] =
            indice_.candidato(impronte[k % std::size(impronte)], v[k].lung());
      }
      if (i >= 2 * kPasso) {
        const std::size_t k = i - 2 * kPasso;
        const Voce& x = v[k];
        if (x.lung() == 0) continue;  // decided by its terminator
        const std::uint64_t c = candidati[k % std::size(candidati)];
        const char* s = b.base + x.inizio;
        // The table tells whether a held content has x's length and bytes: the match rule
        // (regola.h) against that content.
        if (corrisponde_da_contenuto(x.lung(), x.lung(), [&] {
              return c != 0 && (indice_.conferma(c, s, x.lung()) ||
                                indice_.trova(impronte[k % std::size(impronte)], s, x.lung()));
            }))
          b.trovati[x.numero()] = 1;
        else
          altre.push_back(x);
      }
    }
  }

  Indice indice_;
  Ordinati ordinati_;
  // What each thread of rispondi sets aside.
  std::vector<Vettore<Voce>> altre_;
};

}  // namespace

std::unique_ptr<Metodo> tenuto_risultato(Tenuta& t) { return std::make_unique<TenutoRisultato>(t); }

}  // namespace tavo
