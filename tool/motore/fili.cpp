#include "tool/motore/fili.h"

#include <sched.h>

namespace tavo {

unsigned processori() {
  if (const unsigned p = processori_prova) return p;
  // Read once: the mask is set before the program starts (taskset, a container's limit).
  static const unsigned n = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      const int c = CPU_COUNT(&set);
      if (c > 0) return static_cast<unsigned>(c);
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
  }();
  return n;
}

}  // namespace tavo
