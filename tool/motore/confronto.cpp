#include "tool/motore/confronto.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "tool/errore.h"
#include "tool/motore/flusso.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/metodo.h"
#include "tool/motore/regola.h"
#include "tool/motore/tenuto.h"
#include "tool/motore/uscita.h"

namespace tavo {

namespace {

using console::Console;
using console::TextReader;
using console::TextWriter;

constexpr const char* kMemoriaInsufficiente = "Memoria insufficiente per il confronto!";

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

// The second list read once: held, or fed to a way that needs less memory.
struct Secondo {
  Tenuta tenuta;
  bool tenuto = false;
};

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
  const std::size_t memoria1 =
      Lettore::memoria_per(elenco1, blocco1) +
      std::min(kRighePerVolta, Lettore::memoria_per(elenco1, blocco1)) * kCostoRiga1;
  const std::size_t fisso = memoria1 + Scrittura::kMemoria + kAltro;
  const std::size_t tetto = memoria > fisso ? memoria - fisso : 0;

  try {
    // The second list is read once, and kept when it fits.
    TextReader elenco2;
    controlla_elenchi(con, elenco1.is_open(), apri_elenco(elenco2, "dir2.txt"));
    Tenuta t;
    bool tenuto = false;
    const bool prova_a_tenere =
        limiti.metodo == Metodi::tenuto ||
        (limiti.metodo == Metodi::scelto && tetto > 0 && elenco2.size() <= tetto);
    if (prova_a_tenere) {
      try {
        tenuto = tieni(elenco2, tetto, log, t);
      } catch (const std::bad_alloc&) {
        tenuto = false;
      }
      if (elenco2.failed()) {
        out.consegna();
        errore(con, "Errore di lettura sul file dir2.txt!");
      }
    }
    elenco2.close();
    std::unique_ptr<Metodo> metodo;
    const std::string* diagnostiche2 = nullptr;
    bool solo_fine2 = false;
    if (tenuto) {
      metodo = log ? tenuto_registro(t) : tenuto_risultato(t);
      diagnostiche2 = &t.diagnostiche;
      solo_fine2 = t.solo_fine();
    } else {
      t = Tenuta{};
      metodo = flusso(con, log, std::max<std::size_t>(1, std::min(kBloccoFlusso, tetto)),
                      [&segnale] { segnale.tocca(); });
    }

    // Every record of "dir.txt" in blocks: answered by the way chosen, then written here.
    progresso.fase = Fase::confronto;
    Lettore l1(elenco1, blocco1);
    Blocco b;
    while (l1.ricarica()) {
      if (elenco1.failed()) {
        out.consegna();
        errore(con, "Errore di lettura sul file dir.txt!");
      }
      b.righe.clear();
      b.ultimi.clear();
      b.trovati.clear();
      const std::size_t stima = std::min(l1.stima(), kRighePerVolta);
      b.righe.reserve(stima);
      b.ultimi.reserve(stima);
      b.trovati.reserve(stima);
      b.base = const_cast<char*>(l1.dati());
      Record r;
      while (b.size() < kRighePerVolta && l1.prossima(r)) {
        const auto numero = static_cast<std::uint32_t>(b.size());
        b.righe.push_back(voce(b.base, static_cast<std::uint32_t>(r.testo - b.base), r.p, numero));
        b.ultimi.push_back(r.ultimo);
        b.trovati.push_back(r.p == 0 && trovato_vuoto(r.ultimo, solo_fine2));
      }
      metodo->rispondi(b);
      for (std::size_t i = 0; i < b.size(); ++i) {
        const Record r1 = b.record(i);
        if (r1.p == kRiga - 1) out.diagnostica(sforamento(1, r1.ultimo));
        if (diagnostiche2 && !diagnostiche2->empty()) out.diagnostica(*diagnostiche2);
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
  }
}

}  // namespace tavo
