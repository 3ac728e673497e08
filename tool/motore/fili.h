// The threads of the pass. Every thread is started by Filo, which runs its work on the calling
// thread when the system gives no thread (a process limit, no memory for a stack): no caller
// can forget that case, and the answer is the same either way. Every thread is joined before
// the call that started it returns or throws.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tool/motore/limiti.h"

namespace tavo {

// Most threads one piece of work takes.
inline constexpr unsigned kFili = 8;

// Most threads of the pass alive at once: the walk's (2 kFili) with the one that started it,
// or the two gatherings' sorts with their writers, their piles' merges and the reader of
// "dir2.txt"; and the read ahead.
inline constexpr unsigned kFiliInsieme = 2 * kFili + 4;

// The stack of every thread: the system's default (RLIMIT_STACK, 8 MiB here) for each of the
// threads alive at once took 120 MiB of address space at 5M names, which a limit on it
// (ulimit -v) counts as if used; the deepest work, the sorts, needs less than 128 KiB (256
// under AddressSanitizer).
inline constexpr std::size_t kPila = std::size_t{512} << 10;

// Makes kPila the stack of every thread started from now on (std::thread has no say in it);
// once, before the first; false where the system does not allow it.
bool pile_piccole();

// Gives the calling thread, and every thread that a Filo starts from it, the threads of f
// (Limiti::fili) for as long as it lives: a pass sets its own, so that no way need carry them.
class ConFili {
 public:
  explicit ConFili(const Fili& f) : prima_(std::exchange(attuali(), f)) {}
  ~ConFili() { attuali() = prima_; }
  ConFili(const ConFili&) = delete;
  ConFili& operator=(const ConFili&) = delete;

  // The threads of the calling thread: those its ConFili or its starter gave it.
  static Fili& attuali() {
    thread_local Fili f;
    return f;
  }

 private:
  Fili prima_;
};

// The processors the calling thread's work counts: those of its Fili, else those this process
// may run on (its affinity mask, as taskset sets it); at least 1.
unsigned processori();

// Of the processors in maschera (their numbers), the one where a new thread should start when
// its starter runs on padre: the posto-th of the others (posto 1 on), round the list; -1 when
// there is no other.
int processore_per(const std::vector<int>& maschera, int padre, unsigned posto);

// Moves the calling thread, just started, to processore_per(its mask, padre, posto), then lets
// it run on its whole mask again. Early in a process the system starts a new thread on its
// starter's processor, and the two share it until one is moved some milliseconds later: long
// enough to slow the read of "dir2.txt" and the read ahead of "dir.txt" started beside it.
// Nothing happens where the system does not allow it.
void scosta(int padre, unsigned posto);
// The processor the calling thread runs on, -1 when the system does not say.
int processore_attuale();

// The threads to use for work of n items when each thread should have at least minimo of them:
// no more than the processors there are, nor than kFili.
inline unsigned fili_per(std::size_t n, std::size_t minimo) {
  const unsigned sistema = std::clamp(processori(), 1u, kFili);
  return static_cast<unsigned>(
      std::clamp<std::size_t>(n / std::max<std::size_t>(minimo, 1), 1, sistema));
}

// One piece of work on a thread of its own, or, when no thread can be had, done at once by the
// caller inside the constructor. aspetta() waits for it and rethrows what it threw; the
// destructor waits too (and drops the exception: call aspetta to see it).
class Filo {
 public:
  Filo() = default;
  explicit Filo(std::function<void()> lavoro) { avvia(std::move(lavoro)); }
  ~Filo() {
    if (t_.joinable()) t_.join();
  }
  Filo(const Filo&) = delete;
  Filo& operator=(const Filo&) = delete;

  // Starts lavoro after waiting for the work started before (whose exception is then lost:
  // aspetta first to keep it). Threads started side by side, each with its own posto, start on
  // processors of their own (scosta), unless the starter's Fili keep them where they start.
  void avvia(std::function<void()> lavoro, unsigned posto = 1) {
    auto stato = std::make_shared<std::function<void()>>(std::move(lavoro));
    if (!su_un_filo(stato, posto)) esegui(*stato);  // no thread to be had: done here
  }
  // For work that waits for its caller, and so cannot be done in its place: starts lavoro as
  // avvia does, or, when no thread can be had, does nothing and gives false.
  bool avvia_accanto(std::function<void()> lavoro, unsigned posto = 1) {
    return su_un_filo(std::make_shared<std::function<void()>>(std::move(lavoro)), posto);
  }
  // Waits for the work and drops what it threw (on a path that fails already).
  void lascia() {
    if (t_.joinable()) t_.join();
    errore_ = nullptr;
  }
  // Whether started work may still be running.
  bool attivo() const { return t_.joinable(); }
  // Waits for the work; rethrows its exception.
  void aspetta() {
    if (t_.joinable()) t_.join();
    if (errore_) std::rethrow_exception(std::exchange(errore_, nullptr));
  }

 private:
  // Waits for the work started before, then starts stato on a thread; false when none can be
  // had.
  bool su_un_filo(const std::shared_ptr<std::function<void()>>& stato, unsigned posto) {
    if (t_.joinable()) t_.join();
    errore_ = nullptr;
    try {
      const Fili fili = ConFili::attuali();
      if (fili.nessuno)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      const int padre = processore_attuale();
      t_ = std::thread([this, stato, padre, posto, fili] {
        ConFili::attuali() = fili;
        if (!fili.fermi) scosta(padre, posto);
        esegui(*stato);
      });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  void esegui(std::function<void()>& lavoro) {
    try {
      lavoro();
    } catch (...) {
      errore_ = std::current_exception();
    }
  }
  std::thread t_;
  std::exception_ptr errore_;
};

// Runs lavora(k) for k from 0 to fili - 1, k 0 on this thread and each other on a Filo, and
// rethrows here the first exception any of them threw, once all have ended.
template <class F>
void in_parallelo(unsigned fili, F&& lavora) {
  std::vector<std::unique_ptr<Filo>> aiuti;
  std::exception_ptr errore;
  try {
    aiuti.reserve(fili > 0 ? fili - 1 : 0);
    for (unsigned k = 1; k < fili; ++k) {
      aiuti.push_back(std::make_unique<Filo>());
      aiuti.back()->avvia([&lavora, k] { lavora(k); }, k);
    }
    lavora(0u);
  } catch (...) {
    errore = std::current_exception();
  }
  for (auto& f : aiuti) {
    try {
      f->aspetta();
    } catch (...) {
      if (!errore) errore = std::current_exception();
    }
  }
  if (errore) std::rethrow_exception(errore);
}

// Runs fai(k) for every k below n on fili threads, the largest first as peso(k) tells.
template <class P, class F>
void per_ognuno(unsigned fili, std::size_t n, P&& peso, F&& fai) {
  std::vector<std::size_t> ordine(n);
  for (std::size_t k = 0; k < n; ++k) ordine[k] = k;
  std::sort(ordine.begin(), ordine.end(),
            [&](std::size_t x, std::size_t y) { return peso(x) > peso(y); });
  std::atomic<std::size_t> prossima{0};
  std::atomic<bool> fermo{false};
  in_parallelo(static_cast<unsigned>(std::min<std::size_t>(fili, n)), [&](unsigned) {
    try {
      for (std::size_t k; !fermo && (k = prossima++) < n;) fai(ordine[k]);
    } catch (...) {
      fermo = true;
      throw;
    }
  });
}

// The order in which pieces of one output, made on several threads, are written: each thread
// writes its piece when its turn comes, while the piece is still in its cache. A turn comes
// within a few pieces' writes, sooner than a sleeping thread wakes: the wait spins (yielding
// the processor) for a while before it sleeps.
class Turni {
 public:
  // Waits for piece n's turn; false once a thread has stopped.
  bool aspetta(std::size_t n) {
    for (int giro = 0; giro < kGiri; ++giro) {
      if (fermo_.load()) return false;
      if (turno_.load(std::memory_order_acquire) == n) return true;
      std::this_thread::yield();
    }
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return turno_.load() == n || fermo_.load(); });
    return !fermo_.load();
  }
  // The pieces whose turns have ended.
  std::size_t passati() const { return turno_.load(); }
  // Ends the turn of the piece whose turn it is.
  void passa() {
    turno_.fetch_add(1, std::memory_order_release);
    sveglia();
  }
  // Ends every turn: a thread stopped, and no later piece may be written.
  void ferma() {
    fermo_.store(true);
    sveglia();
  }

 private:
  static constexpr int kGiri = 4096;
  // Wakes the sleepers; taking the lock first, so that none is just going to sleep on the old
  // turn.
  void sveglia() {
    { const std::lock_guard<std::mutex> g(m_); }
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::atomic<std::size_t> turno_{0};
  std::atomic<bool> fermo_{false};
};

// Writes a zero to every page of the n bytes at p (fresh memory, all zeros) on a few threads:
// the system then clears the pages on all of them at once instead of on first use by one.
inline void prepara_pagine(void* p, std::size_t n) {
  constexpr std::size_t kPagina = 4096;
  constexpr std::size_t kPerFilo = std::size_t{4} << 20;
  if (n < 2 * kPerFilo) return;
  char* c = static_cast<char*>(p);
  const unsigned fili = fili_per(n, kPerFilo);
  in_parallelo(fili, [&](unsigned k) {
    const std::size_t da = n / fili * k, a = k + 1 == fili ? n : n / fili * (k + 1);
    for (std::size_t i = (da + kPagina - 1) / kPagina * kPagina; i < a; i += kPagina)
      *static_cast<volatile char*>(c + i) = 0;
  });
}

}  // namespace tavo
