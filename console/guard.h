// Output files that must never stand half written: a signal that ends the program empties
// them first, as the flow empties them after any failure.
#pragma once

#include <csignal>
#include <span>

namespace console {

// Every signal whose default action ends the process and that a handler can catch (the
// real-time ones are added where they are known), and those of a fault.
extern const std::span<const int> kEndingSignals;
extern const std::span<const int> kFaultSignals;

// Adds the open file fd to the guarded ones, or takes it off (before it is closed: its number
// may be given to another file). A full table is a fault of the program.
void guard_file(int fd);
void unguard_file(int fd);

// Empties every guarded file; async-signal-safe, for the handlers that end the program.
void empty_guarded_files();

// For a console that installs no handlers of its own: a signal that ends the program or a
// fault empties the guarded files, then ends it as it would have. A signal ignored by whoever
// started the program stays ignored.
void install_guard_handlers();

}  // namespace console
