#include "tool/motore/temporaneo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/io.h"

namespace tavo {

std::string cartella_temporanea() { return console::temp_folder(); }

std::string messaggio_temporaneo(const std::string& cartella) {
  return messaggio(Errore::temporaneo, cartella);
}

Temporaneo::Temporaneo(std::size_t buffer)
    : cartella_(cartella_temporanea()),
      buf_(std::max<std::size_t>(buffer, 1), console::Pagine::piccole) {
  fd_ = console::unnamed_file(cartella_);
  if (fd_ < 0) fallisci();
}

Temporaneo::~Temporaneo() { ::close(fd_); }

void fallisci_temporaneo(int errore, const std::string& cartella) {
  // A write past the file-size limit is no fault of the folder.
  if (errore == EFBIG) throw ErroreTemporaneo(Errore::temporaneo_file);
  // Nor is the open-file limit.
  if (troppi_file(errore)) throw ErroreTemporaneo(Errore::descrittori);
  throw ErroreTemporaneo(Errore::temporaneo, cartella);
}

// Uses errno as it stands, so callers set it themselves where a system call returned 0 without an
// error code.
void Temporaneo::fallisci() const { fallisci_temporaneo(errno, cartella_); }

// Needs n to be at least the free room in the buffer, or n -= primi would wrap. With a buffer of
// 10 holding 7, 25 bytes go as 3 to fill it, then 22 straight to the file; of 8 bytes, 5 stay
// buffered.
void Temporaneo::scrivi_lungo(const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  const std::size_t primi = buf_.size() - usati_;
  std::memcpy(buf_.dati() + usati_, c, primi);
  usati_ += primi;
  scarica();
  c += primi;
  n -= primi;
  if (n >= buf_.size()) {
    scrivi_tutto(c, n, scritti_);
    scritti_ += n;
  } else {
    std::memcpy(buf_.dati(), c, n);
    usati_ = n;
  }
}

void Temporaneo::scarica() {
  if (usati_ == 0) return;
  scrivi_tutto(buf_.dati(), usati_, scritti_);
  // Counted only after the write succeeds: if it throws, scritti_ and usati_ still describe the
  // unwritten bytes.
  scritti_ += usati_;
  usati_ = 0;
}

void Temporaneo::scrivi_tutto(const char* p, std::size_t n, std::uint64_t da) const {
  while (n > 0) {
    std::size_t passo = n;
    // The test seam: take what the pretended disk still has room for, fail when it has none.
    for (long long resta = guasto_temporaneo.load(); resta >= 0;) {
      if (resta == 0) {
        errno = ENOSPC;
        fallisci();
      }
      const long long presi = std::min(resta, static_cast<long long>(n));
      // A failed exchange reloads resta, so two threads never take the same room. With 100 left
      // and n 250, 100 bytes are written and the next turn fails with ENOSPC; a negative value
      // turns the seam off.
      if (guasto_temporaneo.compare_exchange_weak(resta, resta - presi)) {
        passo = static_cast<std::size_t>(presi);
        break;
      }
    }
    const ssize_t w = ::pwrite(fd_, p, passo, static_cast<off_t>(da));
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) fallisci();  // ENOSPC, EDQUOT, EFBIG, EIO: the answer would be incomplete
    p += w;
    da += static_cast<std::uint64_t>(w);
    n -= static_cast<std::size_t>(w);
  }
}

void Temporaneo::leggi(void* p, std::size_t n, std::uint64_t da) const {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t r = ::pread(fd_, c, n, static_cast<off_t>(da));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = EIO;
    if (r <= 0) fallisci();  // a read error, or a file shorter than what was written to it
    c += r;
    da += static_cast<std::uint64_t>(r);
    n -= static_cast<std::size_t>(r);
  }
}

// Gives the disk blocks of da..a back while the file keeps its size, so other offsets stay valid;
// the freed range then reads as zeros. The result is ignored, since a failure only leaves the
// space in use.
void Temporaneo::libera(std::uint64_t da, std::uint64_t a) {
#ifdef FALLOC_FL_PUNCH_HOLE
  if (a > da)
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(da),
                static_cast<off_t>(a - da));
#else
  (void)da, (void)a;
#endif
}

}  // namespace tavo
