#include "console/held.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "console/io.h"

namespace console {

Held::Held(std::size_t memory_cap) : cap_(memory_cap ? memory_cap : 1) {}

Held::~Held() {
  if (fd_ >= 0) ::close(fd_);
}

Held::Held(Held&& o) noexcept
    : cap_(o.cap_),
      memory_(std::move(o.memory_)),
      fd_(std::exchange(o.fd_, -1)),
      spilled_(std::exchange(o.spilled_, 0)),
      ok_(std::exchange(o.ok_, true)),
      error_(std::exchange(o.error_, 0)) {
  o.memory_.clear();
}

Held& Held::operator=(Held&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    cap_ = o.cap_;
    memory_ = std::move(o.memory_);
    o.memory_.clear();
    fd_ = std::exchange(o.fd_, -1);
    spilled_ = std::exchange(o.spilled_, 0);
    ok_ = std::exchange(o.ok_, true);
    error_ = std::exchange(o.error_, 0);
  }
  return *this;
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
  error_ = errno != 0 ? errno : EIO;
  ok_ = false;
}

bool Held::replay(const std::function<bool(std::string_view)>& out) const {
  char block[1 << 16];
  for (std::size_t at = 0; at < spilled_;) {
    const ssize_t n =
        ::pread(fd_, block, std::min(sizeof block, spilled_ - at), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file is shorter than what was written to it
      return false;
    }
    if (!out(std::string_view(block, static_cast<std::size_t>(n)))) return false;
    at += static_cast<std::size_t>(n);
  }
  return memory_.empty() || out(memory_);
}

bool Held::write_out(std::FILE* out) {
  bool written = replay([out](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
  if (std::fflush(out) != 0) written = false;
  const bool all = written && ok_;
  memory_.clear();
  memory_.shrink_to_fit();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  spilled_ = 0;
  ok_ = true;
  error_ = 0;
  return all;
}

}  // namespace console
