// Temporary files for the methods that do not hold a whole list in memory: unnamed files in the
// temporary folder, gone with their descriptor on any exit, crashes and signals included.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "console/memory.h"
#include "tool/motore/guasto.h"

namespace tavo {

// A temporary file that cannot be made, written or read.
class ErroreTemporaneo : public Guasto {
 public:
  using Guasto::Guasto;
};

// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string cartella_temporanea();

// The message for a failure in cartella, at most 55 characters: a long name loses its start.
std::string messaggio_temporaneo(const std::string& cartella);

// Throws the ErroreTemporaneo for a failure with errno errore of a temporary file in cartella.
[[noreturn]] void fallisci_temporaneo(int errore, const std::string& cartella);

// For tests: when not negative, the bytes all temporary files together may still take before
// their writes fail as on a full disk.
inline std::atomic<long long> guasto_temporaneo{-1};

// One unnamed file in the temporary folder, written through a buffer of its own and read at
// given offsets. Every failure throws ErroreTemporaneo.
class Temporaneo {
 public:
  // Makes the file in cartella_temporanea(), with a write buffer of buffer bytes.
  explicit Temporaneo(std::size_t buffer);
  ~Temporaneo();
  Temporaneo(const Temporaneo&) = delete;
  Temporaneo& operator=(const Temporaneo&) = delete;

  // Appends n bytes.
  void scrivi(const void* p, std::size_t n) {
    if (n <= buf_.size() - usati_) {
      std::memcpy(buf_.dati() + usati_, p, n);
      usati_ += n;
    } else {
      scrivi_lungo(p, n);
    }
  }
  // The length of the file, what is still in the buffer included.
  std::uint64_t lunghezza() const { return scritti_ + usati_; }
  // Writes out the buffer.
  void scarica();
  // Leaves the next n bytes to scrivi_a() and appends after them.
  void salta(std::uint64_t n) {
    scarica();
    scritti_ += n;
  }
  // Writes n bytes at offset da, at once; several threads may do it together.
  void scrivi_a(const void* p, std::size_t n, std::uint64_t da) const {
    scrivi_tutto(static_cast<const char*>(p), n, da);
  }
  // Reads exactly n bytes from offset da, which scarica() has written out.
  void leggi(void* p, std::size_t n, std::uint64_t da) const;
  // Gives back the disk space of bytes da to a, which are read no more, where the file system
  // can; the length stays.
  void libera(std::uint64_t da, std::uint64_t a);

 private:
  void scrivi_lungo(const void* p, std::size_t n);
  void scrivi_tutto(const char* p, std::size_t n, std::uint64_t da) const;
  [[noreturn]] void fallisci() const;

  std::string cartella_;
  int fd_ = -1;
  console::Spazio<char> buf_;
  std::size_t usati_ = 0;
  std::uint64_t scritti_ = 0;
};

}  // namespace tavo
