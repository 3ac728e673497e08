#include "console/held.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/io.h"

namespace console {

Held::Held(std::size_t memory_cap) : cap_(memory_cap ? memory_cap : 1) {}

Held::~Held() {
  if (fd_ >= 0) ::close(fd_);
}

void Held::append(std::string_view bytes) {
  if (!ok_ || bytes.empty()) return;
  // All of the memory at once: growing by doubling could take twice the cap.
  if (memory_.capacity() < cap_) memory_.reserve(cap_);
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), cap_ - memory_.size());
    memory_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (memory_.size() == cap_) spill();
    if (!ok_) return;
  }
}

void Held::spill() {
  if (fd_ < 0) fd_ = unnamed_file(temp_folder());
  if (fd_ >= 0 && write_all(fd_, memory_.data(), memory_.size())) {
    spilled_ += memory_.size();
    memory_.clear();
    return;
  }
  // What could not go to the file stays in memory, after the bytes the file holds whole (a
  // part written past them is never read), and nothing more is held.
  ok_ = false;
}

bool Held::write_out(std::FILE* out) {
  bool written = true;
  if (spilled_ > 0) {
    char block[1 << 16];
    off_t at = 0;
    while (written && static_cast<std::size_t>(at) < spilled_) {
      const std::size_t want = std::min(sizeof block, spilled_ - static_cast<std::size_t>(at));
      const ssize_t n = ::pread(fd_, block, want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 ||
          std::fwrite(block, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
        written = false;
      else
        at += n;
    }
  }
  if (written && !memory_.empty())
    written = std::fwrite(memory_.data(), 1, memory_.size(), out) == memory_.size();
  if (std::fflush(out) != 0) written = false;
  const bool all = written && ok_;
  memory_.clear();
  memory_.shrink_to_fit();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  spilled_ = 0;
  ok_ = true;
  return all;
}

}  // namespace console
