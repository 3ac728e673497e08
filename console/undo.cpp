/*
 * Keeps undo steps in a fixed array and runs them from the top down; count_ tells a signal handler
 * which entries are filled.
 */
#include "console/undo.h"

#include <cassert>
#include <cstdlib>

namespace console {

void UndoStack::push(Fn undo, Fn in_signal, void* data) {
  assert(count_ < kSteps);
  // With NDEBUG the assert is gone; this check still prevents a write past the array.
  if (count_ >= kSteps) std::abort();
  // The step is complete before a handler can see it.
  steps_[count_] = {undo, in_signal, data};
  count_ = count_ + 1;
}

void UndoStack::unwind() {
  while (count_ > 0) {
    const Step& step = steps_[count_ - 1];
    if (step.undo) step.undo(step.data);
    count_ = count_ - 1;
  }
}

void UndoStack::unwind_in_signal() const {
  for (sig_atomic_t i = count_; i > 0; --i) {
    const Step& step = steps_[i - 1];
    if (step.in_signal) step.in_signal(step.data);
  }
}

}  // namespace console
