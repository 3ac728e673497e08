// The comparison engine: every record of "dir.txt" against the whole of "dir2.txt".
//
// The rule. A record of the first list is found when some record of the second begins with
// it, A to Z compared without case (regola.h says it exactly, for every record, the empty and
// the cut ones too). The records are those that leggiriga.h cuts, lowercased as they are read.
//
// The ways. A pass compares in one of four ways, each behind Metodo (metodo.h), which answers
// blocks of records of "dir.txt":
//   - the second list held (tenuto.h): read whole into memory, then each record answered from
//     a hash table of its contents (indice.h) or from its contents sorted (ordina.h);
//   - the first list held (prefissi.h, through due.h): when only "dir.txt" fits, it is held
//     and the second list read once past it;
//   - both sorted outside (esterno.h, through due.h): when neither fits, both lists are cut
//     into sorted runs on temporary files (corsa, raccolta), merged (fusione) and walked side
//     by side once (cammino);
//   - the second list read again for every record (flusso.h): choice '2' with a second list too
//     large to hold, since its log is every pair in the order of the lists.
// The last two read "dir.txt" twice: a first read gives the way its records by number, the
// answers come by a second read (primo.h). The external way can keep the missing records
// themselves and write "dir3.txt" without that second read (prime_letture.h).
//
// The plan (piano.h) is made before any list is read, from the lists' sizes, a look at the
// start of "dir2.txt", the budget and the choice: whether to hold the second list, up to how
// much, and which way to fall back on. It splits the budget (Limiti::memoria, 224 MiB) into
// named fields (Bilancio) whose sum stays within it. A pipe "dir2.txt" is held while it fits,
// then handed on through a temporary copy (secondo.h); a file is read again from the same
// descriptor, checked to be the same file.
//
// The pass (Passata, below) runs the plan as a state machine of Passo steps:
//   apri -> tieni (if the plan holds the list) -> tenuto | flusso | due_letture -> rispondi
// and each step names the next. The answers (risposte.h) read "dir.txt" in blocks, have the
// way answer each block and write the missing records, the log and the diagnostics in order;
// where a way can, a block is cut and answered by parts on several threads (per_parti.h) while
// the next block is read ahead (primo.h).
//
// Threads: every thread is a Filo (fili.h), which runs its work on the calling thread when the
// system gives none; their count follows the processors the process may use, or those that
// Limiti::fili gives (ConFili). Outputs are gathered in blocks (uscita.h); the log's blocks
// are written by a thread of their own.
// Failures are one exception, Guasto (guasto.h), with every error text in one table.
#include "tool/motore/confronto.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <optional>

#include "tool/motore/due.h"
#include "tool/motore/fili.h"
#include "tool/motore/flusso.h"
#include "tool/motore/guasto.h"
#include "tool/motore/metodo.h"
#include "tool/motore/notizie.h"
#include "tool/motore/piano.h"
#include "tool/motore/prime_letture.h"
#include "tool/motore/primo.h"
#include "tool/motore/risposte.h"
#include "tool/motore/secondo.h"
#include "tool/motore/tenuto.h"
#include "tool/motore/uscita.h"

namespace tavo {

namespace {

using console::TextReader;

// After memory ran out while the second list was held, the ways that sort outside get no more
// than this.
constexpr std::size_t kMemoriaRidotta = std::size_t{16} << 20;

// One pass: the plan, then its steps.
class Passata {
 public:
  Passata(TextReader& elenco1, Scrittura& out, bool log, const Limiti& limiti,
          Avanzamento* avanzamento)
      : elenco1_(elenco1),
        out_(out),
        log_(log),
        limiti_(limiti),
        avanzamento_(avanzamento),
        notizie_(avanzamento) {}

  void esegui() {
    for (Passo passo = Passo::apri; passo != Passo::fatto;) {
      if (avanzamento_) avanzamento_->passo(passo);
      passo = fai(passo);
    }
  }

 private:
  Passo fai(Passo passo) {
    switch (passo) {
      case Passo::apri:
        return apri();
      case Passo::tieni:
        return tieni();
      case Passo::tenuto:
        return tenuto();
      case Passo::flusso:
        return flusso();
      case Passo::due_letture:
        return due_letture();
      case Passo::rispondi:
        return rispondi();
      case Passo::fatto:
        break;
    }
    return Passo::fatto;
  }

  // Opens "dir2.txt" and makes the plan.
  Passo apri() {
    secondo_.emplace(elenco1_.open_error(), notizie_);
    piano_ = pianifica(dati());
    primo_.emplace(elenco1_, piano_.bilancio.blocco1);
    return piano_.tieni ? Passo::tieni : ripiego();
  }

  // Reads the second list into memory. A file "dir.txt" has its first block read meanwhile,
  // beside a file "dir2.txt" (given back if that list is not held after all).
  Passo tieni() {
    const bool insieme = !log_ && elenco1_.regular() && secondo_->file().regular();
    if (insieme) primo_->leggi_avanti();
    esito_ = secondo_->tieni(piano_.tetto, log_, !piano_.passa_sempre, tenuta_);
    if (esito_ == Secondo::Esito::tenuto) return Passo::tenuto;
    if (insieme) primo_->rendi_anticipo();
    return ripiego();
  }

  // The way when the second list is not held.
  Passo ripiego() const {
    return piano_.ripiego == Via::flusso ? Passo::flusso : Passo::due_letture;
  }

  // The held list answers; a list read from a pipe is read ahead once that list is held.
  Passo tenuto() {
    if (!primo_->ha_lettore() && !log_ && tenuta_.diagnostiche.vuote()) primo_->leggi_avanti();
    metodo_ = log_ ? tenuto_registro(tenuta_) : tenuto_risultato(tenuta_);
    dal_secondo_ = {tenuta_.vuoti, &tenuta_.diagnostiche};
    secondo_->chiudi();
    return Passo::rispondi;
  }

  // The second list read again for every record: a pipe is copied whole first.
  Passo flusso() {
    secondo_->copia_intera();
    const Bilancio& b = piano_.bilancio;
    metodo_ = tavo::flusso(log_, b.blocco2, b.flusso, secondo_->da_rileggere(), secondo_->copia(),
                           [this] { notizie_.forse_racconta(); });
    return Passo::rispondi;
  }

  // Both lists read once into a way that needs less memory; "dir.txt" read again for the
  // answers, unless they could be written from what the way kept.
  Passo due_letture() {
    // The second read of "dir.txt" may answer by parts: what they take is kept aside.
    const Bilancio& b = piano_.bilancio;
    const std::size_t libero = b.resto - b.parti;
    const bool ridotta = esito_ == Secondo::Esito::senza_memoria;
    const std::size_t memoria1 = ridotta ? std::min(libero, kMemoriaRidotta) / 2 : libero;
    const std::size_t memoria2 = ridotta ? std::min(b.esterno, kMemoriaRidotta) : b.esterno;
    auto due =
        std::make_unique<DueLetture>(piano_.ripiego == Via::prefissi, elenco1_.size(), memoria1,
                                     memoria2, limiti_.corsa, limiti_.ventaglio, piano_.file);
    prime_.emplace(*primo_, *secondo_, piano_.bilancio, notizie_);
    prime_->leggi(*due);
    if (prime_->rispondi_da_tenuti(*due, out_)) return Passo::fatto;
    primo_->rileggi(prime_->righe1());
    dal_secondo_ = prime_->dal_secondo();
    metodo_ = std::move(due);
    return Passo::rispondi;
  }

  Passo rispondi() {
    tavo::rispondi(*metodo_, dal_secondo_, *primo_, out_, log_, piano_.bilancio, notizie_);
    return Passo::fatto;
  }

  // What the plan is made from.
  Dati dati() const {
    const TextReader& elenco2 = secondo_->file();
    Dati d;
    d.log = log_;
    d.memoria = limiti_.memoria;
    d.regolare1 = elenco1_.regular();
    d.byte1 = elenco1_.size();
    d.regolare2 = elenco2.regular();
    d.byte2 = elenco2.size();
    const std::string_view inizio = elenco2.buffered();
    d.campione = inizio.size();
    d.righe_campione = static_cast<std::uint64_t>(std::count(inizio.begin(), inizio.end(), '\n'));
    d.limiti = limiti_;
    return d;
  }

  TextReader& elenco1_;
  Scrittura& out_;
  const bool log_;
  const Limiti& limiti_;
  Avanzamento* avanzamento_;
  Notiziario notizie_;
  Piano piano_;

  std::optional<Secondo> secondo_;
  Secondo::Esito esito_ = Secondo::Esito::troppo;  // of holding the second list
  Tenuta tenuta_;
  std::optional<Primo> primo_;
  std::optional<PrimeLetture> prime_;
  DalSecondo dal_secondo_;
  std::unique_ptr<Metodo> metodo_;
};

}  // namespace

void confronto(console::Console& con, TextReader& elenco1, console::TextWriter& risultato,
               console::TextWriter* registro, char scelta, const Limiti& limiti,
               Avanzamento* avanzamento) {
  assert(scelta == '1' || (scelta == '2' && registro));
  assert(limiti.blocco >= 1);
  const bool log = scelta == '2';
  // The threads' stacks count whole under an address-space limit: small ones, set once.
  static const bool pile = pile_piccole();
  (void)pile;
  const ConFili fili(limiti.fili);
  Scrittura out(con, risultato, log ? registro : nullptr, blocco_risultato(limiti.memoria));
  try {
    Passata(elenco1, out, log, limiti, avanzamento).esegui();
  } catch (const Guasto&) {
    out.consegna();
    throw;
  } catch (const std::bad_alloc&) {
    out.consegna();
    throw Guasto(Errore::memoria);
  }
}

}  // namespace tavo
