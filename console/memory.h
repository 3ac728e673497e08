// Large buffers for the lists and their indexes: pages of their own, large or small as each
// buffer is used.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace console {

// The pages of a large buffer. Large pages spare the misses of the address cache where a
// buffer is read at random (indexes, a held list, a sort); but a large page the system has
// not given out for a few seconds costs about five times as much to touch first as small ones
// do, which is all that a buffer read or written straight through costs. Buffers under 8 MiB
// get small pages whatever they ask for: there the misses that large pages spare are few.
enum class Pagine { grandi, piccole };

// n bytes, not initialised unless azzera asks for zeros; throws std::bad_alloc when there is no
// memory.
void* prendi(std::size_t n, bool azzera = false, Pagine pagine = Pagine::grandi);
// Gives back p, which prendi(n) gave.
void rendi(void* p, std::size_t n) noexcept;

// Gives the system back the whole pages within the n bytes at p, part of a buffer that prendi
// gave: their memory is freed, and they read as zeros if touched again.
void lascia(void* p, std::size_t n) noexcept;

// The allocator of the containers that hold lists and their indexes.
template <class T>
struct Allocatore {
  using value_type = T;
  Allocatore() = default;
  template <class U>
  Allocatore(const Allocatore<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(prendi(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { rendi(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocatore<U>&) const {
    return true;
  }
};

template <class T>
using Vettore = std::vector<T, Allocatore<T>>;

// Room for n values of T (a type that needs no construction), not initialised (or all bits zero
// when asked), given back at the end of its life.
template <class T>
class Spazio {
 public:
  Spazio() = default;
  explicit Spazio(std::size_t n, bool azzera = false, Pagine pagine = Pagine::grandi)
      : p_(static_cast<T*>(prendi(n * sizeof(T), azzera, pagine))), n_(n) {}
  Spazio(std::size_t n, Pagine pagine) : Spazio(n, false, pagine) {}
  Spazio(Spazio&& o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr, o.n_ = 0; }
  Spazio& operator=(Spazio&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~Spazio() { rendi(p_, n_ * sizeof(T)); }
  // Room for at least n values; what it held is lost when it grows.
  void almeno(std::size_t n) {
    if (n > n_) *this = Spazio(n);
  }
  T* dati() const { return p_; }
  std::size_t size() const { return n_; }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

}  // namespace console
