// Work spread over a few threads of the pass, every one joined before a call returns or throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tavo {

// Most threads one piece of work takes.
inline constexpr unsigned kFili = 8;

// The threads to use for work of n items when each thread should have at least minimo of them.
inline unsigned fili_per(std::size_t n, std::size_t minimo) {
  const unsigned sistema = std::clamp(std::thread::hardware_concurrency(), 1u, kFili);
  return static_cast<unsigned>(
      std::clamp<std::size_t>(n / std::max<std::size_t>(minimo, 1), 1, sistema));
}

// Runs lavora(k) for k from 0 to fili - 1, each on a thread (k 0 on this one), and rethrows
// here the first exception any of them threw, once all have ended. When the system gives no
// more threads, this one does the rest in turn.
template <class F>
void in_parallelo(unsigned fili, F&& lavora) {
  std::exception_ptr errore;
  std::mutex guardia;
  auto protetto = [&](unsigned k) {
    try {
      lavora(k);
    } catch (...) {
      const std::lock_guard<std::mutex> l(guardia);
      if (!errore) errore = std::current_exception();
    }
  };
  std::vector<std::thread> aiuti;
  unsigned avviati = 1;
  try {
    aiuti.reserve(fili);
    for (; avviati < fili; ++avviati) aiuti.emplace_back(protetto, avviati);
  } catch (...) {
    // No more threads to be had.
  }
  protetto(0);
  for (unsigned k = avviati; k < fili; ++k) protetto(k);
  for (std::thread& t : aiuti) t.join();
  if (errore) std::rethrow_exception(errore);
}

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
