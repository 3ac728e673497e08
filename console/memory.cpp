#include "console/memory.h"

#include <cstdint>
#include <cstring>
#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#define TAVO_MMAP 1
#endif

namespace console {

namespace {

// From this size on a buffer gets pages of its own, on boundaries of the large page size.
constexpr std::size_t kGrande = std::size_t{2} << 20;
// Large pages only from this size on: a smaller buffer read at random misses the address
// cache little with small pages (it holds some thousand of them), and large pages that the
// system has not handed out for a while cost more to touch first than they save there (100K
// names after some seconds idle: 25-37 ms with large pages, 16-17 with small ones).
constexpr std::size_t kGrandiPagine = std::size_t{8} << 20;

std::size_t arrotonda(std::size_t n) { return (n + kGrande - 1) / kGrande * kGrande; }

}  // namespace

void* prendi(std::size_t n, bool azzera, Pagine pagine) {
#ifdef TAVO_MMAP
  if (n >= kGrande && (pagine == Pagine::piccole || n < kGrandiPagine)) {
    void* p =
        mmap(nullptr, arrotonda(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_NOHUGEPAGE
    madvise(p, arrotonda(n), MADV_NOHUGEPAGE);
#endif
    return p;  // fresh pages: zeros already
  }
  if (n >= kGrande) {
    // Map one large page more than needed, keep the aligned part and give back the rest.
    const std::size_t lung = arrotonda(n);
    void* p =
        mmap(nullptr, lung + kGrande, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto inizio = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t allineato = (inizio + kGrande - 1) / kGrande * kGrande;
    if (allineato > inizio) munmap(p, allineato - inizio);
    const std::uintptr_t fine = allineato + lung;
    if (inizio + lung + kGrande > fine)
      munmap(reinterpret_cast<void*>(fine), inizio + lung + kGrande - fine);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(allineato), lung, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(allineato);  // fresh pages: zeros already
  }
#endif
  void* p = ::operator new(n);
  if (azzera) std::memset(p, 0, n);
  return p;
}

void lascia(void* p, std::size_t n) noexcept {
#ifdef TAVO_MMAP
  const std::uintptr_t pagina = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto inizio = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t da = (inizio + pagina - 1) / pagina * pagina;
  const std::uintptr_t a = (inizio + n) / pagina * pagina;
  if (a > da) madvise(reinterpret_cast<void*>(da), a - da, MADV_DONTNEED);
#else
  (void)p, (void)n;
#endif
}

void rendi(void* p, std::size_t n) noexcept {
  if (!p) return;
#ifdef TAVO_MMAP
  if (n >= kGrande) {
    munmap(p, arrotonda(n));
    return;
  }
#endif
  ::operator delete(p);
}

}  // namespace console
