// The steps of a set-up, each with how to give back what it took, undone last first.
#pragma once

#include <csignal>

namespace console {

// A fixed stack of undo steps that a signal handler may unwind too. Each step has two ways
// back: the ordinary one, and one for a handler that is about to end the process, which may
// only do async-signal-safe things on data made beforehand (nullptr when an ending process
// needs nothing given back, as for memory or descriptors).
class UndoStack {
 public:
  using Fn = void (*)(void* data);

  // Adds a step; a full stack is a fault of the program.
  void push(Fn undo, Fn in_signal, void* data = nullptr);
  // Undoes every step, last first. A step leaves the stack only once undone, so a handler
  // that unwinds meanwhile gives it back again: the signal ways must be harmless twice.
  void unwind();
  // The signal ways of every step, last first; the stack stays as it is. Async-signal-safe.
  void unwind_in_signal() const;
  bool empty() const { return count_ == 0; }

 private:
  static constexpr int kSteps = 16;
  struct Step {
    Fn undo;
    Fn in_signal;
    void* data;
  };
  Step steps_[kSteps] = {};
  volatile sig_atomic_t count_ = 0;
};

}  // namespace console
