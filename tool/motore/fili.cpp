#include "tool/motore/fili.h"

#include <pthread.h>
#include <sched.h>

namespace tavo {

bool pile_piccole() {
  pthread_attr_t a;
  if (pthread_attr_init(&a) != 0) return false;
  const bool fatto =
      pthread_attr_setstacksize(&a, kPila) == 0 && pthread_setattr_default_np(&a) == 0;
  pthread_attr_destroy(&a);
  return fatto;
}

unsigned processori() {
  if (const unsigned p = ConFili::attuali().processori) return p;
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

int processore_per(const std::vector<int>& maschera, int padre, unsigned posto) {
  std::vector<int> altri;
  for (const int c : maschera)
    if (c != padre) altri.push_back(c);
  if (altri.empty() || posto == 0) return -1;
  return altri[(posto - 1) % altri.size()];
}

int processore_attuale() { return sched_getcpu(); }

void scosta(int padre, unsigned posto) {
  if (padre < 0) return;
  cpu_set_t tutti;
  CPU_ZERO(&tutti);
  if (sched_getaffinity(0, sizeof tutti, &tutti) != 0 || CPU_COUNT(&tutti) < 2) return;
  std::vector<int> maschera;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &tutti)) maschera.push_back(c);
  const int dove = processore_per(maschera, padre, posto);
  if (dove < 0) return;
  cpu_set_t uno;
  CPU_ZERO(&uno);
  CPU_SET(dove, &uno);
  // The thread moves as its mask of one processor is set; its whole mask back leaves it there.
  if (sched_setaffinity(0, sizeof uno, &uno) == 0) sched_setaffinity(0, sizeof tutti, &tutti);
}

}  // namespace tavo
