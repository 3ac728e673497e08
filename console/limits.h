// What the process's own limits leave it: address space (ulimit -v) and descriptors
// (ulimit -n), as the pass plans within them.
#pragma once

#include <cstddef>

namespace console {

// Bytes of address space the process may still map under its limit (RLIMIT_AS): the limit less
// what it maps now (/proc/self/statm, else nothing); SIZE_MAX when there is no limit.
std::size_t address_space_left();

// Descriptors the process may still open under its limit (RLIMIT_NOFILE): the numbers below
// the limit that no open descriptor takes; INT_MAX when there is no limit.
int descriptors_left();

}  // namespace console
