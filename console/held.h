// Bytes held back for later, in order: the first part in memory, the rest in a temporary file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace console {

// Holds what the diagnostics would write to standard output while the screen is up. At most
// memory_cap bytes stay in memory; each time that much has gathered it goes to an unlinked
// temporary file (mode 0600, in $TMPDIR or /tmp), so holding costs a bounded amount of memory
// whatever the amount of bytes.
class Held {
 public:
  static constexpr std::size_t kMemoryCap = std::size_t{1} << 20;

  explicit Held(std::size_t memory_cap = kMemoryCap);
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held(Held&& o) noexcept;
  Held& operator=(Held&& o) noexcept;

  void append(std::string_view bytes);
  // False once some bytes could not be held (no temporary file, a write to it failed): the
  // bytes from then on are dropped; all that came before, in memory or in the file, is still
  // written out.
  bool ok() const { return ok_; }
  // The errno of the failure that ended holding, 0 while ok().
  int error() const { return error_; }
  bool empty() const { return memory_.empty() && spilled_ == 0; }
  // Hands everything held to out, in order and in pieces, and keeps it, so that it can be
  // given again; false when a read of the file failed (errno tells why) or out returned false.
  bool replay(const std::function<bool(std::string_view)>& out) const;
  // Writes everything held to out, in order, and forgets it; false when a write failed or
  // some bytes had been lost already.
  bool write_out(std::FILE* out);

 private:
  void spill();

  std::size_t cap_;
  std::string memory_;
  int fd_ = -1;
  std::size_t spilled_ = 0;
  bool ok_ = true;
  int error_ = 0;
};

}  // namespace console
