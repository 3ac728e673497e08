// The terminal's signals: what ends the program gives the terminal back first, Ctrl-Z gives it
// to the shell until fg; the rest is recorded for the console to act on.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

#include "console/undo.h"

namespace console::term {

// What the handlers may touch: plain data, made before the handlers are installed.
struct Shared {
  int fd = -1;  // the controlling terminal, read and write
  int wake_read = -1;
  int wake_write = -1;
  termios shell{};       // the modes found at start, given back at every exit
  termios prog{};        // the modes the console runs in
  char leave[256] = {};  // pastes unmarked, attributes off, cursor shown, keypad off,
                         // alternate screen left (or the screen cleared where there is none)
  std::size_t leave_len = 0;
  char enter[128] = {};  // alternate screen, keypad and the marking of pastes back on
  std::size_t enter_len = 0;
  char whole[64] = {};  // the whole window scrolls, written after leave
  std::size_t whole_len = 0;
  volatile sig_atomic_t active = 0;   // the terminal is in the console's modes
  volatile sig_atomic_t in_key = 0;   // the console waits for a key and acts on signals itself
  volatile sig_atomic_t repaint = 0;  // a handler left and re-entered the terminal
  volatile sig_atomic_t pending[NSIG] = {};
};

extern Shared g_shared;
// The set-up of the terminal; every exit unwinds it, the handlers' ways included.
extern UndoStack g_undo;

// Installs the handlers and pushes their removal on g_undo. A signal ignored by whoever started
// the program (nohup, a shell without job control) stays ignored.
void install_handlers();

// Gives the terminal the shell's modes and screen back, or the console's again, with write(2)
// and tcsetattr only: the ways a handler has.
void leave_raw();
void enter_raw();

// Stops the process as Ctrl-Z does by default; returns once it is continued.
void stop_self();

// Whether sig came since the last look, forgetting it.
bool take_pending(int sig);
// A signal that ends the program and came since it was last looked at, or 0.
int pending_end();

}  // namespace console::term
