#include "tool/motore/confronto.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "tool/errore.h"
#include "tool/motore/due.h"
#include "tool/motore/fili.h"
#include "tool/motore/flusso.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/metodo.h"
#include "tool/motore/regola.h"
#include "tool/motore/temporaneo.h"
#include "tool/motore/tenuto.h"
#include "tool/motore/uscita.h"

namespace tavo {

namespace {

using console::Console;
using console::TextReader;
using console::TextWriter;

// Blocks of "dir2.txt" read again for every record: small, so that the pass fits any memory.
constexpr std::size_t kBloccoFlusso = std::size_t{1} << 16;
// The file buffers of the lists and what the rest of the process takes.
constexpr std::size_t kAltro = std::size_t{4} << 20;

// Tells the progress a few times a second: the clock is read once per piece of work, a block
// or some thousand records.
class Segnale {
 public:
  Segnale(Avanzamento* a, std::uint64_t totale) : a_(a), p_{Fase::secondo, 0, totale, 0} {}
  Progresso& progresso() { return p_; }
  void tocca() {
    if (!a_) return;
    const auto ora = std::chrono::steady_clock::now();
    if (ora < prossimo_) return;
    prossimo_ = ora + std::chrono::milliseconds(200);
    a_->avanza(p_);
  }

 private:
  Avanzamento* a_;
  Progresso p_;
  std::chrono::steady_clock::time_point prossimo_{};
};

// due.calcola(), which may take long, on a thread of its own while this one tells the
// progress.
void calcola(DueLetture& due, Segnale& segnale) {
  std::mutex m;
  std::condition_variable cv;
  bool finito = false;
  Filo lavoro([&] {
    const auto segna = [&] {
      const std::lock_guard<std::mutex> g(m);
      finito = true;
      cv.notify_one();
    };
    try {
      due.calcola();
    } catch (...) {
      segna();
      throw;
    }
    segna();
  });
  {
    std::unique_lock<std::mutex> g(m);
    while (!cv.wait_for(g, std::chrono::milliseconds(100), [&] { return finito; })) {
      g.unlock();
      segnale.tocca();
      g.lock();
    }
  }
  lavoro.aspetta();
}

}  // namespace

std::size_t memoria_di_prova(std::size_t memoria) {
  const char* v = std::getenv("TAVO_MEMORIA_PROVA");
  if (!v || !*v) return memoria;
  char* fine = nullptr;
  const unsigned long long n = std::strtoull(v, &fine, 10);
  if (*fine != '\0') return memoria;
  return std::min<std::size_t>(memoria, n);
}

void confronto(Console& con, TextReader& elenco1, TextWriter& risultato, TextWriter* registro,
               char scelta, const Limiti& limiti, Avanzamento* avanzamento) {
  assert(scelta == '1' || (scelta == '2' && registro));
  assert(limiti.blocco >= 1);
  const bool log = scelta == '2';
  Scrittura out(con, risultato, log ? registro : nullptr);
  Segnale segnale(avanzamento, elenco1.size());
  Progresso& progresso = segnale.progresso();

  // The memory left for the second list once the first list's blocks, their records and the
  // outputs have theirs.
  const std::size_t memoria = memoria_di_prova(limiti.memoria);
  const std::size_t blocco1 = std::clamp<std::size_t>(memoria / 8, 1, limiti.blocco);
  const std::size_t righe1 = std::clamp<std::size_t>(memoria / 8 / kCostoRiga1, 64, kRighePerVolta);
  const std::size_t memoria1 =
      Lettore::memoria_per(elenco1, blocco1) +
      std::min(righe1, Lettore::memoria_per(elenco1, blocco1)) * kCostoRiga1;
  const std::size_t fisso =
      memoria1 + Scrittura::kMemoria + Ripetute::kMemoria + std::min(kAltro, memoria / 8);
  std::size_t tetto = memoria > fisso ? memoria - fisso : 0;
  // A small first list keeps the room to be held, should the second list not fit.
  const std::size_t per_prefissi =
      !log && elenco1.regular() ? DueLetture::memoria_prefissi(elenco1.size()) : 0;
  if (per_prefissi <= tetto / 4) tetto -= per_prefissi;
  if (limiti.tetto > 0) tetto = std::min(tetto, limiti.tetto);

  try {
    // The second list is read once, and kept when it fits.
    TextReader elenco2;
    controlla_elenchi(con, elenco1.is_open(), apri_elenco(elenco2, "dir2.txt"));
    auto controlla2 = [&] {
      if (!elenco2.failed()) return;
      out.consegna();
      errore(con, "Errore di lettura sul file dir2.txt!");
    };
    auto tocca = [&segnale] { segnale.tocca(); };
    Tenuta t;
    bool tenuto = false;
    bool senza_memoria = false;
    // Forced to another way, the list is still held as far as a given tetto allows, then
    // handed on, as when it does not fit.
    const bool altrove = limiti.metodo == Metodi::prefissi || limiti.metodo == Metodi::esterno;
    const bool prova_a_tenere =
        limiti.metodo == Metodi::tenuto ||
        ((limiti.metodo == Metodi::scelto || (altrove && limiti.tetto > 0 && !log)) && tetto > 0 &&
         elenco2.size() <= tetto);
    if (prova_a_tenere) {
      try {
        tenuto = tieni(elenco2, tetto, log, t, tocca);
      } catch (const std::bad_alloc&) {
        senza_memoria = true;
      }
      controlla2();
      if (altrove) tenuto = false;
      // What was read of a pipe is gone with the memory that held it.
      if (senza_memoria && !elenco2.regular()) throw std::bad_alloc();
      if (senza_memoria && !log) {
        // Choice '1' goes on in the little memory that sorting outside needs, from the start of
        // the list again.
        t = Tenuta{};
        elenco2.close();
        controlla_elenchi(con, elenco1.is_open(), apri_elenco(elenco2, "dir2.txt"));
      }
    }
    // After memory ran out, the ways that sort outside get no more than this.
    constexpr std::size_t kMemoriaRidotta = std::size_t{16} << 20;
    std::unique_ptr<Metodo> metodo;
    Ripetute* diagnostiche2 = nullptr;
    bool solo_fine2 = false;
    // The blocks in which "dir2.txt" is read once more.
    const std::size_t blocco2 = std::clamp<std::size_t>(memoria / 16, 1, kBloccoFlusso);
    // The records of "dir.txt" as the driver reads them for the answers.
    std::unique_ptr<Lettore> l1;
    std::unique_ptr<Temporaneo> copia1;
    std::uint64_t letti1 = 0;
    if (tenuto) {
      metodo = log ? tenuto_registro(t) : tenuto_risultato(t);
      diagnostiche2 = &t.diagnostiche;
      solo_fine2 = t.solo_fine();
    } else if (log || tetto == 0 || limiti.metodo == Metodi::letterale ||
               limiti.metodo == Metodi::tenuto) {
      t = Tenuta{};
      metodo = flusso(con, log, blocco2, tocca);
    } else {
      // Both lists are given to a way that needs less memory, then "dir.txt" is read again.
      const std::size_t libera = memoria > fisso ? memoria - fisso : 0;
      auto due = std::make_unique<DueLetture>(
          limiti.metodo != Metodi::esterno, elenco1.size(),
          senza_memoria ? std::min(libera, kMemoriaRidotta) / 2
                        : memoria - std::min(memoria, fisso + std::min(tetto, t.memoria(false))),
          senza_memoria ? std::min(libera, kMemoriaRidotta) : libera, limiti.corsa,
          limiti.ventaglio);
      bool dato2 = false;
      auto dai2 = [&] {
        progresso.fase = Fase::secondo;
        versa(
            t, elenco2, blocco2, [&](const char* c, int n) { due->contenuto2(c, n); }, tocca);
        controlla2();
        dato2 = true;
      };
      if (!due->prima_il_primo()) dai2();
      // A first list that cannot be read again (a pipe) is copied as it is read.
      if (!elenco1.regular()) copia1 = std::make_unique<Temporaneo>(std::size_t{1} << 20);
      progresso.fase = Fase::primo;
      Lettore primo(
          [&](char* o, std::size_t n) {
            const std::size_t letti = elenco1.read(o, n);
            if (copia1) copia1->scrivi(o, letti);
            return letti;
          },
          Spazio<char>(Lettore::memoria_per(elenco1, blocco1)));
      std::uint64_t numero = 0;
      while (primo.ricarica()) {
        if (elenco1.failed()) {
          out.consegna();
          errore(con, "Errore di lettura sul file dir.txt!");
        }
        Record r;
        while (primo.prossima(r)) {
          if (r.p > 0) due->record1(r.testo, r.p, numero);
          ++numero;
        }
        progresso.nomi = numero;
        segnale.tocca();
      }
      due->fine_primo();
      if (!dato2) dai2();
      solo_fine2 = t.solo_fine();
      diagnostiche2 = &t.diagnostiche;
      progresso.fase = Fase::ordina;
      calcola(*due, segnale);
      if (copia1) {
        copia1->scarica();
        l1 = std::make_unique<Lettore>(
            [&](char* o, std::size_t n) {
              const auto k = static_cast<std::size_t>(
                  std::min<std::uint64_t>(n, copia1->lunghezza() - letti1));
              copia1->leggi(o, k, letti1);
              letti1 += k;
              return k;
            },
            Spazio<char>(Lettore::memoria_per(blocco1)));
      } else if (!riapri_elenco(elenco1)) {
        out.consegna();
        errore(con, "Errore di lettura sul file dir.txt!");
      }
      metodo = std::move(due);
    }
    elenco2.close();
    progresso.nomi = 0;

    // Every record of "dir.txt" in blocks: answered by the way chosen, then written here.
    progresso.fase = Fase::confronto;
    if (!l1) l1 = std::make_unique<Lettore>(elenco1, blocco1);
    Blocco b;
    while (l1->ricarica()) {
      if (elenco1.failed()) {
        out.consegna();
        errore(con, "Errore di lettura sul file dir.txt!");
      }
      b.righe.clear();
      b.ultimi.clear();
      b.trovati.clear();
      const std::size_t stima = std::min(l1->stima(), righe1);
      b.righe.reserve(stima);
      b.ultimi.reserve(stima);
      b.trovati.reserve(stima);
      b.base = const_cast<char*>(l1->dati());
      Record r;
      while (b.size() < righe1 && l1->prossima(r)) {
        const auto numero = static_cast<std::uint32_t>(b.size());
        b.righe.push_back(voce(b.base, static_cast<std::uint32_t>(r.testo - b.base), r.p, numero));
        b.ultimi.push_back(r.ultimo);
        b.trovati.push_back(r.p == 0 && trovato_vuoto(r.ultimo, solo_fine2));
      }
      metodo->rispondi(b);
      for (std::size_t i = 0; i < b.size(); ++i) {
        const Record r1 = b.record(i);
        if (r1.p == kRiga - 1) out.diagnostica(sforamento(1, r1.ultimo));
        if (diagnostiche2 && !diagnostiche2->vuote()) diagnostiche2->ripeti(out);
        metodo->record(b, i, out);
        if (!b.trovati[i]) {
          out.risultato.metti(r1.testo, static_cast<std::size_t>(r1.p));
          out.risultato.metti(kFineRiga);
          if (log) out.registro.metti(kFineRiga);
        }
        progresso.byte += static_cast<std::uint64_t>(r1.contenuto()) + (r1.ultimo == '\n');
        ++progresso.nomi;
        if (log || (i & 4095) == 0) segnale.tocca();
      }
      b.primo += b.size();
      out.controlla();
    }
    out.controlla();
  } catch (const std::bad_alloc&) {
    out.consegna();
    errore(con, kMemoriaInsufficiente);
  } catch (const ErroreTemporaneo& e) {
    out.consegna();
    errore(con, e.what());
  }
}

}  // namespace tavo
