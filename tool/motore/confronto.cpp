#include "tool/motore/confronto.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "tool/motore/due.h"
#include "tool/motore/fili.h"
#include "tool/motore/flusso.h"
#include "tool/motore/guasto.h"
#include "tool/motore/leggiriga.h"
#include "tool/motore/metodo.h"
#include "tool/motore/piano.h"
#include "tool/motore/regola.h"
#include "tool/motore/temporaneo.h"
#include "tool/motore/tenuto.h"
#include "tool/motore/uscita.h"

namespace tavo {

namespace {

using console::Console;
using console::TextReader;
using console::TextWriter;

// After memory ran out, the ways that sort outside get no more than this.
constexpr std::size_t kMemoriaRidotta = std::size_t{16} << 20;
// The write buffer of a temporary copy of a list.
constexpr std::size_t kBufferCopia = std::size_t{1} << 20;

// The progress throttle: tells the progress a few times a second at most; the clock is read
// once per piece of work, a block or some thousand records.
class FrenoProgresso {
 public:
  explicit FrenoProgresso(Avanzamento* a) : a_(a), p_{Fase::secondo, 0, 0, 0} {}
  Progresso& progresso() { return p_; }
  // A new phase, over a list of totale bytes (0: not known).
  void fase(Fase f, std::uint64_t totale) { p_ = {f, 0, totale, 0}; }
  void tocca() {
    if (!a_) return;
    const auto ora = std::chrono::steady_clock::now();
    if (ora < prossimo_) return;
    prossimo_ = ora + std::chrono::milliseconds(200);
    a_->avanza(p_);
  }
  // The phase's last report, whenever it comes.
  void chiudi() {
    if (!a_) return;
    if (p_.totale > 0) p_.byte = p_.totale;
    a_->avanza(p_);
  }

 private:
  Avanzamento* a_;
  Progresso p_;
  std::chrono::steady_clock::time_point prossimo_{};
};

// due.calcola(), which may take long, on a thread of its own while this one tells the
// progress.
void calcola(DueLetture& due, FrenoProgresso& freno) {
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
      freno.tocca();
      g.lock();
    }
  }
  lavoro.aspetta();
}

// A source of a temporary copy's bytes from its start, for a Lettore.
Lettore::Fonte da_copia(const Temporaneo& copia, std::uint64_t& letti) {
  letti = 0;
  return [&copia, &letti](char* o, std::size_t n) {
    const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, copia.lunghezza() - letti));
    copia.leggi(o, k, letti);
    letti += k;
    return k;
  };
}

// "dir.txt" read a block ahead: the next block is read on a thread of its own while this one
// is answered. The driver asks here, not of the list, whether a read failed and how far the
// list was read: the list is not touched while a read is under way.
class Anticipo {
 public:
  Anticipo(TextReader& elenco, std::size_t blocco)
      : elenco_(elenco), dati_(blocco, console::Pagine::piccole) {}
  ~Anticipo() { filo_.lascia(); }
  Anticipo(const Anticipo&) = delete;
  Anticipo& operator=(const Anticipo&) = delete;

  // A Lettore's source: the bytes read ahead, then what the list still gives now; then the
  // buffer is filled ahead again behind the bytes it still holds. (A Lettore that keeps some
  // records for its next block asks for less than a block: waiting until every byte read
  // ahead was taken left every other block to be read here, on the thread that answers.)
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
  TextReader& elenco_;
  Spazio<char> dati_;
  std::size_t pronti_ = 0;  // bytes read ahead, usati_ of them given
  std::size_t usati_ = 0;
  bool finito_ = false;  // the list gives no more
  bool fallito_ = false;
  std::uint64_t consumati_ = 0;
  Filo filo_;
};

// One pass: the plan, then its steps.
class Passata {
 public:
  Passata(TextReader& elenco1, Scrittura& out, bool log, const Limiti& limiti,
          Avanzamento* avanzamento)
      : elenco1_(elenco1), out_(out), log_(log), limiti_(limiti), freno_(avanzamento) {}

  void esegui() {
    apri_secondo();
    piano_ = pianifica(dati());
    ripetute2_ = Ripetute(piano_.bilancio.ripetute);
    // The first block of a file "dir.txt" is read while a file "dir2.txt" that the plan holds
    // is read and made ready (given back if that list is not held after all); while a list is
    // read from a pipe, it is read ahead once that list is held.
    const bool presto = piano_.tieni && !log_ && elenco1_.regular() && elenco2_.regular();
    if (presto) leggi_per_parti();
    if (piano_.tieni && tieni_secondo()) {
      if (!presto && !log_ && tenuta_.diagnostiche.vuote()) leggi_per_parti();
      metodo_ = log_ ? tenuto_registro(tenuta_) : tenuto_risultato(tenuta_);
      diagnostiche2_ = &tenuta_.diagnostiche;
      vuoti2_ = tenuta_.vuoti;
      elenco2_.close();
      rispondi();
      return;
    }
    if (presto) rendi_anticipo();
    if (piano_.ripiego == Via::flusso) {
      copia_secondo();
      metodo_ = flusso(log_, piano_.bilancio.blocco2, copia2_.get(), [this] { freno_.tocca(); });
    } else {
      metodo_ = due_letture();
    }
    elenco2_.close();
    if (metodo_) rispondi();
  }

 private:
  // Opens "dir2.txt" and checks that both lists could be opened.
  void apri_secondo() {
    apri_elenco(elenco2_, "dir2.txt");
    controlla_elenchi(elenco1_.open_error(), elenco2_.open_error());
  }

  Dati dati() const {
    Dati d;
    d.log = log_;
    d.memoria = limiti_.memoria;
    d.regolare1 = elenco1_.regular();
    d.byte1 = elenco1_.size();
    d.regolare2 = elenco2_.regular();
    d.byte2 = elenco2_.size();
    const std::string_view inizio = elenco2_.buffered();
    d.campione = inizio.size();
    d.righe_campione = static_cast<std::uint64_t>(std::count(inizio.begin(), inizio.end(), '\n'));
    d.limiti = limiti_;
    return d;
  }

  void controlla2() const {
    if (elenco2_.failed()) throw Guasto(Errore::lettura2);
  }

  // Reads the second list into memory; false when it is not held (too large, memory ran out,
  // or a way is forced), after which the list can be read from its start again: a file from
  // itself, a pipe from a temporary copy of what was read and from the rest of the pipe.
  bool tieni_secondo() {
    freno_.fase(Fase::secondo, elenco2_.size());
    bool tenuto = false;
    try {
      tenuto = tieni(elenco2_, piano_.tetto, log_, tenuta_, [this] {
        freno_.progresso().byte = elenco2_.consumed();
        freno_.tocca();
      });
    } catch (const std::bad_alloc&) {
      ridotta_ = true;
    }
    controlla2();
    if (tenuto && (limiti_.metodo == Metodi::prefissi || limiti_.metodo == Metodi::esterno))
      tenuto = false;
    if (tenuto) {
      freno_.chiudi();
      return true;
    }
    if (elenco2_.regular()) {
      tenuta_ = Tenuta{};
      if (!riapri_elenco(elenco2_)) throw Guasto(Errore::lettura2);
    } else {
      // What was read of the pipe goes to a copy, and its memory is given back, before another
      // way takes memory of its own.
      copia2_ = std::make_unique<Temporaneo>(kBufferCopia);
      copia2_->scrivi(tenuta_.testo.dati(), tenuta_.len);
      dopo_copia2_ = !tenuta_.letta;
      tenuta_ = Tenuta{};
    }
    return false;
  }

  // For a way that reads the second list again for every record: a pipe is copied whole first.
  void copia_secondo() {
    if (elenco2_.regular()) return;
    if (!copia2_) {
      copia2_ = std::make_unique<Temporaneo>(kBufferCopia);
      dopo_copia2_ = true;
    }
    if (dopo_copia2_) {
      freno_.fase(Fase::secondo, 0);
      console::Spazio<char> pezzo(kBufferCopia, console::Pagine::piccole);
      for (std::size_t n; (n = elenco2_.read(pezzo.dati(), pezzo.size())) > 0;) {
        copia2_->scrivi(pezzo.dati(), n);
        freno_.progresso().byte = elenco2_.consumed();
        freno_.tocca();
      }
      controlla2();
      dopo_copia2_ = false;
      freno_.chiudi();
    }
    copia2_->scarica();
  }

  // Choice '1' without the second list held: both lists given to a way that needs less memory,
  // then "dir.txt" read again for the answers; or none (and no way given back) when the answers
  // could be written from what was kept.
  std::unique_ptr<Metodo> due_letture() {
    // The second read of "dir.txt" may answer by parts: what they take is kept aside.
    const std::size_t resto = piano_.bilancio.resto - piano_.bilancio.parti;
    const std::size_t memoria = ridotta_ ? std::min(resto, kMemoriaRidotta) : resto;
    auto due = std::make_unique<DueLetture>(piano_.ripiego == Via::prefissi, elenco1_.size(),
                                            ridotta_ ? memoria / 2 : memoria, memoria,
                                            limiti_.corsa, limiti_.ventaglio, piano_.file);
    if (due->prima_il_primo()) {
      dai_primo(*due);
      dai_secondo(*due);
    } else {
      dai_insieme(*due);
    }
    const bool una = una_lettura();
    if (una) due->tieni_mancanti();
    freno_.fase(Fase::ordina, 0);
    calcola(*due, freno_);
    freno_.chiudi();
    if (una && rispondi_da_tenuti(*due)) return nullptr;
    rileggi_primo();
    numeri_ = righe1_;
    return due;
  }

  // How far a second list read on a thread of its own is: its bytes so far, whether it ended,
  // and whether it failed (the first list then need not be read on: that failure wins).
  struct Secondo {
    std::atomic<std::uint64_t> byte{0};
    std::atomic<bool> finito{false};
    std::atomic<bool> fallito{false};
    bool chiuso = false;  // its phase of the progress has ended
  };

  // Both lists to due side by side: "dir2.txt" on a thread of its own, "dir.txt" here. The
  // progress tells the second list's phase until it ends, then the first's. A failure of the
  // second list wins over one of the first, as when the second is read first.
  void dai_insieme(DueLetture& due) {
    Secondo secondo;
    freno_.fase(Fase::secondo, elenco2_.size());
    std::exception_ptr errore1;
    {
      Filo lettura2([&] {
        try {
          dai_secondo(due, &secondo);
        } catch (...) {
          secondo.fallito = true;
          secondo.finito = true;
          throw;
        }
        secondo.finito = true;
      });
      try {
        dai_primo(due, &secondo);
      } catch (...) {
        errore1 = std::current_exception();
      }
      while (!secondo.finito) {
        freno_.progresso().byte = secondo.byte;
        freno_.tocca();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      lettura2.aspetta();
    }
    if (errore1) std::rethrow_exception(errore1);
    if (!secondo.chiuso) {
      freno_.chiudi();
      freno_.fase(Fase::primo, elenco1_.size());
      freno_.progresso().byte = elenco1_.consumed();
      freno_.progresso().nomi = righe1_;
    }
    freno_.chiudi();
  }

  // Every content of the second list to due, read once from its start. On a thread of its own
  // (secondo given) it tells its progress there instead.
  void dai_secondo(DueLetture& due, Secondo* secondo = nullptr) {
    if (!secondo) freno_.fase(Fase::secondo, elenco2_.size());
    std::uint64_t letti = 0;
    Lettore::Fonte fonte;
    if (copia2_) {
      copia2_->scarica();
      Lettore::Fonte copia = da_copia(*copia2_, letti);
      // A Lettore takes a short read for the end: the copy and the pipe fill one read together.
      fonte = [this, copia](char* o, std::size_t n) {
        const std::size_t k = copia(o, n);
        return k == n || !dopo_copia2_ ? k : k + elenco2_.read(o + k, n - k);
      };
    } else {
      fonte = [this](char* o, std::size_t n) { return elenco2_.read(o, n); };
    }
    Lettore l2(std::move(fonte), Lettore::memoria(piano_.bilancio.blocco2));
    Vuoti vuoti;
    while (l2.ricarica()) {
      controlla2();
      Record r;
      while (l2.prossima(r)) {
        if (r.p == kRiga - 1) ripetute2_.aggiungi(sforamento(2, r.ultimo));
        vuoti.vedi(r);
        if (r.contenuto() > 0) due.contenuto2(r.testo, r.contenuto());
      }
      if (secondo) {
        secondo->byte = elenco2_.consumed();
      } else {
        freno_.progresso().byte = elenco2_.consumed();
        freno_.tocca();
      }
    }
    controlla2();
    copia2_.reset();
    vuoti2_ = vuoti;
    diagnostiche2_ = &ripetute2_;
    if (!secondo) freno_.chiudi();
  }

  // The first read of "dir.txt": every record with content to due, by its number. A pipe is
  // copied; a file's identity at its opening is compared before and after the second read.
  // While a second list read side by side (secondo) goes on, the progress is its own, and this
  // phase starts when it ends.
  void dai_primo(DueLetture& due, Secondo* secondo = nullptr) {
    if (!secondo) freno_.fase(Fase::primo, elenco1_.size());
    if (!elenco1_.regular()) copia1_ = std::make_unique<Temporaneo>(kBufferCopia);
    Lettore primo(
        [this](char* o, std::size_t n) {
          const std::size_t letti = elenco1_.read(o, n);
          if (copia1_) copia1_->scrivi(o, letti);
          return letti;
        },
        Lettore::memoria(elenco1_, piano_.bilancio.blocco1));
    std::uint64_t numero = 0;
    while (primo.ricarica()) {
      if (elenco1_.failed()) throw Guasto(Errore::lettura1);
      if (secondo && secondo->fallito) return;
      Record r;
      while (primo.prossima(r)) {
        if (r.p > 0)
          due.record1(r.testo, r.p, numero);
        else if (r.ultimo == kFine)
          solo_fine1_ = true;
        if (r.p == kRiga - 1) tieni_diagnostica(sforamento(1, r.ultimo));
        ++numero;
      }
      if (secondo && !secondo->chiuso && secondo->finito) {
        freno_.chiudi();
        freno_.fase(Fase::primo, elenco1_.size());
        secondo->chiuso = true;
      }
      if (secondo && !secondo->chiuso) {
        freno_.progresso().byte = secondo->byte;
      } else {
        freno_.progresso().byte = elenco1_.consumed();
        freno_.progresso().nomi = numero;
      }
      freno_.tocca();
    }
    if (elenco1_.failed()) throw Guasto(Errore::lettura1);
    due.fine_primo();
    righe1_ = numero;
    if (!secondo) freno_.chiudi();
  }

  // A diagnostic of the first read of "dir.txt", kept for answers that need no second read
  // while they stay few.
  void tieni_diagnostica(std::string_view d) {
    if (!diagnostiche1_tutte_) return;
    diagnostiche1_tutte_ = diagnostiche1_.size() + d.size() <= piano_.bilancio.diagnostiche1;
    if (diagnostiche1_tutte_)
      diagnostiche1_ += d;
    else
      diagnostiche1_ = std::string();
  }

  // Whether the missing records, with the diagnostics that the first read of "dir.txt" kept,
  // are all that the answers need, once both lists were read: no diagnostics of the second list
  // to repeat for every record, and no end-only record of "dir.txt" that the second list leaves
  // missing.
  bool una_lettura() const {
    return ripetute2_.vuote() && diagnostiche1_tutte_ && !(solo_fine1_ && !vuoti2_.trovato(kFine));
  }

  // The answers written from the missing records that the way kept, with the diagnostics that
  // the first read of "dir.txt" kept; false, nothing written, when the way did not keep them.
  bool rispondi_da_tenuti(DueLetture& due) {
    freno_.fase(Fase::confronto, elenco1_.size());
    const bool scritti = due.mancanti_in_ordine([this](const char* s, std::size_t n) {
      out_.risultato.metti(s, n);
      out_.risultato.metti(kFineRiga);
    });
    if (!scritti) return false;
    if (!diagnostiche1_.empty()) out_.diagnostica(diagnostiche1_);
    freno_.progresso().nomi = righe1_;
    out_.controlla();
    freno_.chiudi();
    return true;
  }

  // Makes ready the second read of "dir.txt": from its copy, or from its start once it is known
  // to be the same file as in the first read.
  void rileggi_primo() {
    if (copia1_) {
      copia1_->scarica();
      lettore1_ = std::make_unique<Lettore>(da_copia(*copia1_, letti_copia1_),
                                            Lettore::memoria(piano_.bilancio.blocco1));
      return;
    }
    controlla_identita();
    if (!riapri_elenco(elenco1_)) throw Guasto(Errore::lettura1);
  }

  // A file "dir.txt" that is no longer as it was at its first read.
  void controlla_identita() const {
    console::FileId ora;
    if (!elenco1_.id(ora)) throw Guasto(Errore::lettura1);
    if (!(ora == elenco1_.id_at_open())) throw Guasto(Errore::cambiato1);
  }

  // Every record of "dir.txt" in blocks: answered by the way chosen, then written here.
  void rispondi() {
    const Bilancio& b = piano_.bilancio;
    freno_.fase(Fase::confronto, elenco1_.size());
    const bool a_parti =
        metodo_->a_parti() && !log_ && (!diagnostiche2_ || diagnostiche2_->vuote());
    if (!lettore1_ && a_parti) leggi_per_parti();
    if (!lettore1_) lettore1_ = std::make_unique<Lettore>(elenco1_, b.blocco1);
    Lettore& l1 = *lettore1_;
    Progresso& progresso = freno_.progresso();
    Blocco blocco;
    std::uint64_t numero = 0;  // of the next record in the whole list
    while (l1.ricarica()) {
      if (fallito1()) throw Guasto(Errore::lettura1);
      if (a_parti && rispondi_a_parti(l1, numero)) continue;
      leggi_blocco(l1, blocco);
      blocco.primo = numero;
      numero += blocco.size();
      // A way that answers by the numbers of a first read is never asked past them.
      if (numeri_ && numero > *numeri_) throw Guasto(Errore::cambiato1);
      metodo_->rispondi(blocco);
      const std::uint64_t prima = progresso.nomi;
      std::optional<std::size_t> registrati;
      if (log_) {
        registrati = metodo_->registra(blocco, out_, [&](std::size_t fatti) {
          progresso.nomi = prima + fatti;
          progresso.byte = letti1();
          freno_.tocca();
        });
      }
      progresso.nomi = prima;
      // The log record by record, unless the way wrote it already.
      const bool per_record = log_ && !registrati;
      for (std::size_t i = 0; i < blocco.size(); ++i) {
        // A write of the log failed after the records before i.
        if (registrati && i == *registrati) out_.controlla();
        const Record r1 = blocco.record(i);
        if (r1.p == kRiga - 1) out_.diagnostica(sforamento(1, r1.ultimo));
        if (diagnostiche2_ && !diagnostiche2_->vuote()) diagnostiche2_->ripeti(out_);
        if (!registrati) metodo_->record(blocco, i, out_);
        if (!blocco.trovati[i]) {
          out_.risultato.metti(r1.testo, static_cast<std::size_t>(r1.p));
          out_.risultato.metti(kFineRiga);
          if (per_record) out_.registro.metti(kFineRiga);
        }
        ++progresso.nomi;
        if (per_record || (i & 4095) == 0) {
          progresso.byte = letti1();
          freno_.tocca();
        }
      }
      out_.controlla();
    }
    if (anticipo_) anticipo_->aspetta();
    if (fallito1()) throw Guasto(Errore::lettura1);
    if (numeri_) {
      if (numero != *numeri_) throw Guasto(Errore::cambiato1);
      if (!copia1_) controlla_identita();
    }
    out_.controlla();
    freno_.chiudi();
  }

  // The reader of "dir.txt" for answers by parts: each block read ahead while the one before
  // is answered, the first from now on.
  void leggi_per_parti() {
    Spazio<char> memoria = Lettore::memoria(elenco1_, piano_.bilancio.blocco1);
    anticipo_ = std::make_unique<Anticipo>(elenco1_, memoria.size() - kMargine);
    lettore1_ = std::make_unique<Lettore>(
        [this](char* o, std::size_t n) { return anticipo_->leggi(o, n); }, std::move(memoria));
    anticipo_->avvia();
  }

  // Drops what was read ahead of "dir.txt" (a file), which is then read from its start again.
  void rendi_anticipo() {
    lettore1_.reset();
    anticipo_.reset();
    if (!riapri_elenco(elenco1_)) throw Guasto(Errore::lettura1);
  }

  // Whether a read of "dir.txt" failed, and how far it was read.
  bool fallito1() const { return anticipo_ ? anticipo_->fallito() : elenco1_.failed(); }
  std::uint64_t letti1() const {
    return anticipo_ ? anticipo_->consumati() : copia1_ ? letti_copia1_ : elenco1_.consumed();
  }

  // One part of the bytes of "dir.txt" in memory, cut and answered on a thread of its own: its
  // records, and what it writes, in order.
  struct Parte {
    std::size_t da = 0;  // its bytes, from Lettore::resto(): a record starts at da
    std::size_t a = 0;
    std::size_t tagliato = 0;  // where the first record not cut yet starts
    bool finita = false;       // its last record ended the list
    Blocco blocco;
    Spazio<char> risultato;  // its lines of "dir3.txt": usati bytes
    std::size_t usati = 0;
    std::string diagnostiche;
  };

  // Cuts the records of p from p.tagliato on while they start before limite: each from the
  // bytes from its start to p.a of testo, the list ending at p.a when fine.
  void taglia_parte(char* testo, Parte& p, std::size_t limite, bool fine) const {
    if (p.finita || p.tagliato >= limite) return;
    // Short whole lines are cut many at once: they touch no byte past the part's.
    taglia_in_fila(testo, p.tagliato, p.a, p.a, fine, [&](std::size_t, const Record& r) {
      p.blocco.aggiungi(r, r.p == 0 && vuoti2_.trovato(r.ultimo));
      if (r.ultimo == kFine)
        p.finita = true;
      else
        p.tagliato += fino_al_prossimo(r);
      return !p.finita && p.tagliato < limite;
    });
  }

  // The records of l1 in memory, at most righe1, cut, answered and written out by parts on a
  // few threads, then handed on in order; numero, that of the first in the whole list, moves
  // past them. False, l1 untouched, when they are too few for that or no line end tells where
  // to cut them.
  bool rispondi_a_parti(Lettore& l1, std::uint64_t& numero) {
    // Least bytes a thread takes, one part each: more parts than threads, handed out in turn,
    // took longer (four for each thread: 1.04 times as long, 1M names on 2 processors).
    constexpr std::size_t kPerFilo = std::size_t{512} << 10;
    // Pieces in which the lines are counted.
    constexpr std::size_t kConte = 64;
    // A record reads and rewrites up to this many bytes from its start (taglia): those that
    // start this close to the end of a part are cut once the threads have ended, since their
    // bytes run on into the next part.
    constexpr std::size_t kSporge = kRiga + 8;
    char* testo = l1.resto();
    const std::size_t n = l1.quanti();
    const std::size_t righe1 = piano_.bilancio.righe1;
    if (n < 2 * kPerFilo) return false;
    unsigned fili = fili_per(n, kPerFilo);
    if (fili < 2) return false;
    // The bytes taken: all, or the whole lines of as many pieces as are sure to hold at most
    // righe1 records; the pieces after the first that counts too many are not counted again.
    const std::vector<std::size_t> conte = stima_righe_a_pezzi(testo, n, kConte);
    std::size_t presi = n;
    std::size_t stima = 0;
    std::size_t j = 0;
    for (; j < conte.size() && stima + conte[j] <= righe1; ++j) stima += conte[j];
    if (j < conte.size()) {
      if (j == 0) {
        // Too many even in the first piece (a small budget): fewer and fewer lines.
        stima = conte[0];
        presi = n / kConte;
        while (stima > righe1) {
          const void* nl = memrchr(testo, '\n', presi * righe1 / stima);
          if (!nl) return false;
          presi = static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1;
          stima = stima_righe(testo, presi);
        }
      } else {
        const void* nl = memrchr(testo, '\n', n / kConte * j);
        if (!nl) return false;
        presi = static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1;
      }
    }
    if (parti_.size() < fili) parti_.resize(fili);
    std::size_t da = 0;
    for (unsigned k = 0; k < fili; ++k) {
      Parte& p = parti_[k];
      p.da = p.tagliato = da;
      // A part ends after a line end; with none left, it is the last.
      const std::size_t punto = std::max(da, presi / fili * (k + 1));
      const void* nl = k + 1 == fili ? nullptr : std::memchr(testo + punto, '\n', presi - punto);
      if (nl) {
        p.a = static_cast<std::size_t>(static_cast<const char*>(nl) - testo) + 1;
      } else {
        p.a = n;
        fili = k + 1;
      }
      p.finita = false;
      da = p.a;
    }
    // The last part alone may end the list, or leave a record that its bytes do not finish.
    const bool fine = presi == n && l1.fine();
    if (presi < n) parti_[fili - 1].a = presi;
    in_parallelo(fili, [&](unsigned k) {
      Parte& p = parti_[k];
      // Its share of the lines counted in all the bytes taken; a short guess costs a growth.
      const std::size_t righe = stima * (p.a - p.da) / presi;
      p.blocco.riparti(const_cast<char*>(l1.dati()), righe + righe / 8 + 16);
      if (k + 1 == fili)
        taglia_parte(testo, p, SIZE_MAX, fine);
      else
        taglia_parte(testo, p, p.a - std::min(p.a - p.da, kSporge), false);
    });
    for (unsigned k = 0; k + 1 < fili; ++k) taglia_parte(testo, parti_[k], parti_[k].a, false);
    for (unsigned k = 0; k < fili; ++k) {
      parti_[k].blocco.primo = numero;
      numero += parti_[k].blocco.size();
    }
    if (numeri_ && numero > *numeri_) throw Guasto(Errore::cambiato1);
    in_parallelo(fili, [&](unsigned k) { metodo_->rispondi_parte(parti_[k].blocco); });
    std::vector<Blocco*> blocchi(fili);
    for (unsigned k = 0; k < fili; ++k) blocchi[k] = &parti_[k].blocco;
    metodo_->rispondi_parti(blocchi, fili);
    in_parallelo(fili, [&](unsigned k) {
      Parte& p = parti_[k];
      const Blocco& b = p.blocco;
      // Each line takes its bytes and a line end; copia writes up to 31 bytes past.
      const std::size_t serve = p.a - p.da + kFineRiga.size() * b.size() + kMargine;
      if (p.risultato.size() < serve)
        p.risultato = Spazio<char>(serve + serve / 8, console::Pagine::piccole);
      char* o = p.risultato.dati();
      p.diagnostiche.clear();
      for (std::size_t i = 0; i < b.size(); ++i) {
        const Record r1 = b.record(i);
        if (r1.p == kRiga - 1) p.diagnostiche += sforamento(1, r1.ultimo);
        if (!b.trovati[i]) {
          o = copia(o, r1.testo, static_cast<std::size_t>(r1.p));
          *o++ = '\r';
          *o++ = '\n';
        }
      }
      p.usati = static_cast<std::size_t>(o - p.risultato.dati());
    });
    Progresso& progresso = freno_.progresso();
    for (unsigned k = 0; k < fili; ++k) {
      const Parte& p = parti_[k];
      if (!p.diagnostiche.empty()) out_.diagnostica(p.diagnostiche);
      for (std::size_t fatti = 0; fatti < p.usati;) {
        const std::size_t pezzo = std::min(p.usati - fatti, out_.risultato.blocco());
        out_.risultato.metti(p.risultato.dati() + fatti, pezzo);
        fatti += pezzo;
      }
      progresso.nomi += p.blocco.size();
    }
    const Parte& ultima = parti_[fili - 1];
    l1.consuma(ultima.tagliato, ultima.finita);
    progresso.byte = letti1();
    freno_.tocca();
    out_.controlla();
    return true;
  }

  // The next records of l1, at most righe1, into blocco.
  void leggi_blocco(Lettore& l1, Blocco& blocco) const {
    const std::size_t righe1 = piano_.bilancio.righe1;
    blocco.riparti(const_cast<char*>(l1.dati()), std::min(l1.stima(), righe1));
    Record r;
    while (blocco.size() < righe1 && l1.prossima(r))
      blocco.aggiungi(r, r.p == 0 && vuoti2_.trovato(r.ultimo));
  }

  TextReader& elenco1_;
  Scrittura& out_;
  const bool log_;
  const Limiti& limiti_;
  FrenoProgresso freno_;
  Piano piano_;

  TextReader elenco2_;
  Tenuta tenuta_;
  bool ridotta_ = false;  // memory ran out while holding the second list
  // A piped second list: what was read of it, and whether the rest is still in the pipe.
  std::unique_ptr<Temporaneo> copia2_;
  bool dopo_copia2_ = false;
  Ripetute ripetute2_;
  Ripetute* diagnostiche2_ = nullptr;
  // The rule for the empty records of "dir.txt", once the whole second list was seen; the
  // reread way, which sees it for every record, decides them itself.
  Vuoti vuoti2_;

  std::unique_ptr<Metodo> metodo_;
  // For answers by number: the copy of a piped "dir.txt", and the records of its first read.
  std::unique_ptr<Temporaneo> copia1_;
  std::uint64_t letti_copia1_ = 0;
  std::uint64_t righe1_ = 0;
  std::optional<std::uint64_t> numeri_;
  // What the first read of "dir.txt" saw that answers without a second read need: its
  // diagnostics (all of them, while they fit in their share of the budget), and whether some record
  // was an end-only one.
  std::string diagnostiche1_;
  bool diagnostiche1_tutte_ = true;
  bool solo_fine1_ = false;
  std::unique_ptr<Lettore> lettore1_;
  std::unique_ptr<Anticipo> anticipo_;  // for lettore1_, so destroyed before it
  std::vector<Parte> parti_;
};

}  // namespace

void confronto(Console& con, TextReader& elenco1, TextWriter& risultato, TextWriter* registro,
               char scelta, const Limiti& limiti, Avanzamento* avanzamento) {
  assert(scelta == '1' || (scelta == '2' && registro));
  assert(limiti.blocco >= 1);
  const bool log = scelta == '2';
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
