#include "tool/motore/piano.h"

#include <algorithm>

#include "tool/motore/bisogni.h"
#include "tool/motore/fili.h"
#include "tool/motore/metodo.h"
#include "tool/motore/uscita.h"

namespace tavo {

namespace {

// Blocks of "dir2.txt" read again for every record: small, so that the pass fits any memory.
constexpr std::size_t kBloccoFlusso = std::size_t{1} << 16;
// The file buffers of the lists and what the rest of the process takes.
constexpr std::size_t kAltro = std::size_t{4} << 20;
// The most diagnostics of "dir.txt" kept by its first read.
constexpr std::size_t kDiagnostiche1 = std::size_t{1} << 20;
// What the parts of fixed size leave the ways that do not hold the second list before they
// take their shares: at small budgets, shares of the whole left the external way nothing
// (choice '1' then read the second list again for every record).
constexpr std::size_t kMemoriaVia = std::size_t{1} << 20;
// The least that those parts shrink to, when the budget is not smaller still.
constexpr std::size_t kMinimo = std::size_t{64} << 10;
// Descriptors that the pass opens after the flow has read what the open-file limit leaves:
// the lists, "dir3.txt" and its lock, "tavo.log"; and the temporary files beside the way's:
// the copies of two piped lists, the spill files of the repeated diagnostics and of the output
// held while the screen is up.
constexpr std::size_t kDescrittoriFissi = 9;
// Beside its budget the pass maps the stacks of its threads and what the C library, the
// screen and the list files take.
constexpr std::size_t kFuoriBilancio = std::size_t{8} << 20;
// The most that the streamed log takes beside blocco2: with four threads, full pieces of the
// list (bench/NOTES.md).
constexpr std::size_t kTettoFlusso = std::size_t{6} << 20;
// The most that the external way takes, whatever the budget: it keeps the peak of a pass that
// sorts outside well below the bound (75 MiB at 5M and at 10M names: bench/NOTES.md).
constexpr std::size_t kTettoEsterno = std::size_t{96} << 20;
// The least budget that an address-space limit leaves, while it has room for it.
constexpr std::size_t kMemoriaSpazioMin = std::size_t{2} << 20;

// The share 1/n of budget m for a part of fixed size: of what m leaves past kMemoriaVia, or at
// least kMinimo (no more than 1/n of m).
std::size_t quota(std::size_t m, std::size_t n) {
  const std::size_t oltre = m > kMemoriaVia ? m - kMemoriaVia : 0;
  return std::max(oltre / n, std::min(m / n, kMinimo));
}

// The records of a second list of byte bytes, judged from its start: the same share of line
// ends; with none seen, lines of 100 characters; with nothing seen, the most there can be.
std::uint64_t righe_stimate(const Dati& d) {
  if (d.campione == 0) return d.byte2 / 2 + 1;
  if (d.righe_campione == 0) return d.byte2 / kRiga + 1;
  return d.byte2 / d.campione * d.righe_campione +
         d.byte2 % d.campione * d.righe_campione / d.campione + 1;
}

}  // namespace

std::size_t blocco_risultato(std::size_t memoria) {
  return std::clamp<std::size_t>(quota(memoria, 16), 4096, kBloccoUscita);
}

std::size_t memoria_nello_spazio(std::size_t spazio) {
  if (spazio == SIZE_MAX) return SIZE_MAX;
  // A guard page and the thread's own data beside each stack.
  const std::size_t fuori = kFiliInsieme * (kPila + (std::size_t{64} << 10)) + kFuoriBilancio;
  // A quarter more for the rounding of buffers to whole large pages, and for containers that
  // grow through a copy.
  const std::size_t memoria = spazio > fuori ? (spazio - fuori) / 4 * 3 : 0;
  // Less would leave the ways that sort little or nothing, and choice '1' could read the second
  // list again for every record, for hours: with this much, it either ends or runs out of
  // memory and says so (threads that find no room for a stack do their work on the thread that
  // starts them).
  return std::max(memoria, std::min(kMemoriaSpazioMin, spazio / 4));
}

Piano pianifica(const Dati& d) {
  const Limiti& l = d.limiti;
  Bilancio b;
  b.memoria = d.memoria;
  b.blocco1 = std::clamp<std::size_t>(quota(d.memoria, 8), 1, l.blocco);
  b.righe1 = std::clamp<std::size_t>(quota(d.memoria, 8) / kCostoRiga1, 64, kRighePerVolta);
  // A small first list needs blocks no larger than itself (it may grow: that takes more).
  const std::size_t letti1 =
      (d.regolare1 ? std::min<std::uint64_t>(b.blocco1, d.byte1 + 1) : b.blocco1) + kRiga +
      kMargine;
  b.primo = letti1 + std::min(b.righe1, letti1) * kCostoRiga1;
  b.diagnostiche1 = std::min(kDiagnostiche1, d.memoria / 64);
  b.risultato = blocco_risultato(d.memoria);
  b.ripetute = std::min(Ripetute::kTenute, quota(d.memoria, 16));
  b.uscite =
      Scrittura::memoria(d.log, b.risultato) + Ripetute::memoria(b.ripetute) + b.diagnostiche1;
  b.altro = std::min(kAltro, quota(d.memoria, 8));
  b.blocco2 = std::clamp<std::size_t>(d.memoria / 16, 1, kBloccoFlusso);
  const std::size_t fisso = b.primo + b.uscite + b.altro;
  b.resto = d.memoria > fisso ? d.memoria - fisso : 0;

  // The next block read ahead, and the answers of a block written out by the threads that
  // answer its parts: at most its bytes and a line end per record. Every way that answers by
  // parts keeps them aside.
  b.parti = std::min(b.resto, 2 * letti1 + std::min(b.righe1, letti1) * kFineRiga.size());
  b.esterno = std::min(b.resto - b.parti, kTettoEsterno);
  b.flusso = d.log ? std::min({b.resto - b.parti, quota(d.memoria, 16), kTettoFlusso}) : 0;

  Piano p;
  p.bilancio = b;
  const std::size_t tenibile = b.resto - b.parti;
  p.tetto = l.tetto > 0 ? std::min(tenibile, l.tetto) : tenibile;
  p.file = l.descrittori > kDescrittoriFissi ? l.descrittori - kDescrittoriFissi : 0;
  // With less room left than the external way takes at the least, only the way that reads the
  // second list again fits.
  if (d.log || tenibile < memoria_minima_esterno() || l.via == Via::flusso)
    p.ripiego = Via::flusso;
  else if (l.via)
    p.ripiego = *l.via;
  else if (d.regolare1 && memoria_prefissi(d.byte1) <= b.resto - b.parti)
    p.ripiego = Via::prefissi;
  else
    p.ripiego = Via::esterno;
  if (!l.via) {
    // A file that plainly does not fit is not read into memory first.
    p.tieni = p.tetto > 0 &&
              (!d.regolare2 || memoria_tenuta(d.byte2, righe_stimate(d), d.log) <= p.tetto);
  } else if (*l.via != Via::flusso) {
    // With a tetto given, the list is held as far as it allows and then handed on.
    p.tieni = l.tetto > 0 && !d.log;
    p.passa_sempre = true;
  }
  return p;
}

}  // namespace tavo
