// Choice '2' against the held second list: every pair of the step log, made on a few threads.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tool/motore/fili.h"
#include "tool/motore/regola.h"
#include "tool/motore/tenuto.h"

namespace tavo {

namespace {

// The step log against the held list, made on a few threads: a block's pairs are cut into lots
// of about a block of output (whole records, or part of one record's pairs), each made by one
// thread in a block of its own (those that the log's writer lends) and written in turn. Writes
// from thread after thread cost the system more than writes from one, so the lots are large.
class TenutoRegistro : public Metodo {
 public:
  explicit TenutoRegistro(const Tenuta& t) : t_(t), primi_(t.quante) {
    const std::size_t n2 = t.quante;
    for (std::size_t i = 0; i < n2; ++i) {
      const Voce& v = t.righe.dati()[i];
      // The first character of each (primo_carattere): only the last record can end with the end
      // mark.
      primi_[i] = v.lung() > 0  ? static_cast<unsigned char>(v.chiave >> 56)
                  : i + 1 == n2 ? kFine
                                : '\n';
    }
  }

  std::optional<std::size_t> registra(Blocco& b, Scrittura& out,
                                      const std::function<void(std::size_t)>& avanza) override {
    const Uscita::Prestito prestito = out.registro.presta();
    console::TextWriter& w = *prestito.w;
    const std::size_t n2 = t_.quante;
    const bool divisi = n2 >= kCoppie;
    // Lots for each record when they are cut, else records for each lot.
    const std::size_t per_riga = divisi ? (n2 + kCoppie - 1) / kCoppie : 1;
    const std::size_t righe = divisi ? 1 : kCoppie / std::max<std::size_t>(n2, 1);
    const std::size_t lotti = divisi ? b.size() * per_riga : (b.size() + righe - 1) / righe;
    const auto fili =
        static_cast<unsigned>(std::min<std::size_t>(fili_per(lotti, 2), prestito.blocchi.size()));
    Turni turni;
    std::atomic<std::size_t> prossimo{0};
    in_parallelo(fili, [&](unsigned f) {
      try {
        for (std::size_t u; (u = prossimo++) < lotti;) {
          Lotto lotto{.u = u, .turni = turni, .w = w, .blocco = prestito.blocchi[f]};
          lotto.o = lotto.blocco;
          if (divisi) {
            lotto.i0 = u / per_riga;
            lotto.i1 = lotto.i0 + 1;
            lotto.k0 = u % per_riga * kCoppie;
            lotto.k1 = std::min(lotto.k0 + kCoppie, n2);
          } else {
            lotto.i0 = u * righe;
            lotto.i1 = std::min(lotto.i0 + righe, b.size());
            lotto.k1 = n2;
          }
          if (!scrivi(b, lotto)) return;
          if (f == 0) avanza(lotto.k1 == n2 ? lotto.i1 : lotto.i0);
        }
      } catch (...) {
        turni.ferma();
        throw;
      }
    });
    // The records of the lots written.
    const std::size_t scritti = turni.passati();
    return divisi ? scritti / per_riga : std::min(scritti * righe, b.size());
  }

 private:
  // Pairs in a lot: about a block of log lines of common lengths.
  static constexpr std::size_t kCoppie = 16384;
  // Room kept at the end of a block for one more log line or line end.
  static constexpr std::size_t kPosto = kRigaLog + 32;

  // Lot u: the records from i0 to i1 of a block against the held records from k0 to k1, made at
  // o in blocco; written in its turn, and earlier when blocco is full.
  struct Lotto {
    std::size_t u = 0;
    Turni& turni;
    console::TextWriter& w;
    char* blocco;
    char* o = nullptr;
    std::size_t i0 = 0, i1 = 0, k0 = 0, k1 = 0;
    bool in_turno = false;

    // Writes what is made, once its turn has come; false once a write has failed or another
    // thread stopped.
    bool scarica() {
      if (!in_turno && !turni.aspetta(u)) return false;
      in_turno = true;
      w.write_raw(std::string_view(blocco, static_cast<std::size_t>(o - blocco)));
      o = blocco;
      if (w.ok()) return true;
      turni.ferma();
      return false;
    }
    // Room for one more line; false as scarica.
    bool posto() { return o + kPosto <= blocco + kBloccoUscita || scarica(); }
    bool fine_riga() {
      if (!posto()) return false;
      *o++ = '\r';
      *o++ = '\n';
      return true;
    }
  };

  // Makes and writes the log of a lot; false once a write has failed or another thread stopped.
  // A record whose pairs are cut is answered in turn, by its lots in order.
  bool scrivi(Blocco& b, Lotto& lotto) {
    const std::size_t n2 = t_.quante;
    const bool intero = lotto.k0 == 0 && lotto.k1 == n2;
    bool trovato = false;
    for (std::size_t i = lotto.i0; i < lotto.i1; ++i) {
      if (!coppie(b.record(i), lotto, trovato)) return false;
      if (intero) {
        b.trovati[i] = trovato;
        if (!trovato && !lotto.fine_riga()) return false;
      }
    }
    if (!lotto.scarica()) return false;
    if (!intero) {
      b.trovati[lotto.i0] = lotto.k0 == 0 ? trovato : b.trovati[lotto.i0] || trovato;
      if (lotto.k1 == n2 && !b.trovati[lotto.i0] && !(lotto.fine_riga() && lotto.scarica()))
        return false;
    }
    lotto.turni.passa();
    return true;
  }

  // The log lines of record r with the held records from lotto.k0 to lotto.k1; trovato says
  // whether any matched. False as Lotto::scarica.
  bool coppie(const Record& r, Lotto& lotto, bool& trovato) const {
    const int lung1 = r.p;
    const auto mostra1 = static_cast<std::size_t>(r.contenuto());
    char riga1[kRiga + kMargine] = {};
    std::memcpy(riga1, r.testo, mostra1);
    const Voce v1 = voce(riga1, 0, lung1);
    const char* b2 = t_.testo.dati();
    const Voce* v2 = t_.righe.dati();
    trovato = false;
    for (std::size_t k = lotto.k0; k < lotto.k1; ++k) {
      if (!lotto.posto()) return false;
      const bool uguale =
          lung1 == 0 ? corrisponde_vuoto(r.ultimo, primi_[k]) : inizia(b2, v2[k], riga1, v1);
      lotto.o = riga_log(lotto.o, riga1, mostra1, b2 + v2[k].inizio,
                         static_cast<std::size_t>(v2[k].lung()), uguale);
      trovato |= uguale;
    }
    return true;
  }

  const Tenuta& t_;
  std::vector<unsigned char> primi_;
};

}  // namespace

std::unique_ptr<Metodo> tenuto_registro(const Tenuta& t) {
  return std::make_unique<TenutoRegistro>(t);
}

}  // namespace tavo
