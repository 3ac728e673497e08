#include "console/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/guard.h"
#include "console/io.h"
#include "console/words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {

namespace {

// How many of the first n bytes at p come before the first CR or Ctrl-Z: most lists have
// neither, and two scans by the C library run many times faster than the word loop below.
std::size_t plain_run(const char* p, std::size_t n) {
  const void* cr = std::memchr(p, '\r', n);
  if (cr != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
  const void* z = std::memchr(p, kCtrlZ, n);
  return z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : n;
}

// Translates the bytes at `from` (dentro of them) to `to` (room for fuori) a word at a time, as
// TextReader::read gives them, from a point where no CR waits for its byte, while eight more
// fit on both sides: a CR and the byte after it become that byte. `to` may be `from`, or behind
// it. Stops before a word that holds a Ctrl-Z, or two CRs, or ends the bytes with a CR; i and
// o are then the bytes taken and given. No branch depends on where a word's one CR lies:
// several times the speed of a branch at every line end. Sixteen bytes at a time where the
// machine has them (SSE2): a CR LF list takes some seven tenths of the time of eight.
void translate_words(const char* from, std::size_t dentro, char* to, std::size_t fuori,
                     std::size_t& i, std::size_t& o) {
  i = o = 0;
  std::uint64_t coppia = 0;  // the high bit of byte 0 when that byte is a CR's: kept as it is
  // One word; false, nothing taken, when it goes the slow way.
  const auto parola = [&] {
    const std::uint64_t w = load_word(from + i);
    const std::uint64_t cr = bytes_equal_exact(w, '\r') & ~coppia;
    const std::uint64_t z = bytes_equal_exact(w, kCtrlZ) & ~coppia;
    if ((cr & (cr - 1)) != 0 || z != 0 || (cr >> 63 != 0 && i + 8 == dentro)) return false;
    // The bytes before the CR stay; those after it move down one.
    const std::uint64_t prima = ((cr & (~cr + 1)) >> 7) - 1;
    const std::uint64_t v = (w & prima) | (w >> 8 & ~prima);
    std::memcpy(to + o, &v, 8);  // o is at most i: only bytes read already are written
    i += 8;
    o += cr != 0 ? 7 : 8;
    coppia = cr >> 56;  // a CR in the last byte takes the next word's first
    return true;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time the same way, while they hold one CR at most and no Ctrl-Z; a
  // block that holds more goes as two words.
  const __m128i ritorno = _mm_set1_epi8('\r'), fine = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  // From byte 16 - k on: k bytes of ones, then zeros.
  alignas(16) static constexpr unsigned char kPrima[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF};
  while (i + 16 <= dentro && o + 16 <= fuori) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const unsigned preso = static_cast<unsigned>(coppia >> 7);
    const unsigned cr =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, ritorno))) & ~preso;
    const unsigned z = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, fine))) & ~preso;
    if ((cr & (cr - 1)) != 0 || z != 0) {
      if (!parola() || !parola()) break;
      continue;
    }
    if (cr >> 15 != 0 && i + 16 == dentro) break;
    const __m128i prima = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(kPrima + 16 - (cr != 0 ? std::countr_zero(cr) : 16)));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to + o),
        _mm_or_si128(_mm_and_si128(prima, w), _mm_andnot_si128(prima, _mm_srli_si128(w, 1))));
    i += 16;
    o += cr != 0 ? 15 : 16;
    coppia = std::uint64_t{cr >> 15} << 7;
  }
#endif
  while (i + 8 <= dentro && o + 8 <= fuori && parola()) {
  }
  // A CR's byte that the next word would have brought: there is room for it.
  if (coppia != 0) to[o++] = from[i++];
}

}  // namespace

std::size_t translate(char* p, std::size_t n, bool& ctrl_z, bool& cr) {
  std::size_t i = 0, o = 0;
  for (;;) {
    if constexpr (kWordScan) {
      std::size_t di, dout;
      translate_words(p + i, n - i, p + o, n - o, di, dout);
      i += di;
      o += dout;
    }
    for (; i < n && p[i] != '\r' && p[i] != static_cast<char>(kCtrlZ); ++i) p[o++] = p[i];
    if (i == n) return o;
    if (p[i] == static_cast<char>(kCtrlZ)) {
      ctrl_z = true;
      return o;
    }
    if (i + 1 == n) {
      cr = true;
      return o;
    }
    p[o++] = p[i + 1];
    i += 2;
  }
}

std::size_t raw_text_end(const char* p, std::size_t from, std::size_t n) {
  for (const void* t; from < n && (t = std::memchr(p + from, kCtrlZ, n - from)) != nullptr;) {
    const char* z = static_cast<const char*>(t);
    std::size_t cr = 0;
    for (const char* q = z; q > p && q[-1] == '\r'; --q) ++cr;
    if (cr % 2 == 0) return static_cast<std::size_t>(z - p);
    from = static_cast<std::size_t>(z - p) + 1;
  }
  return n;
}

namespace {

// Reads the n bytes at offset `at` of fd into out as far as the file has them: gives how many;
// sets failed on an error.
std::size_t pread_all(int fd, char* out, std::size_t n, std::uint64_t at, bool& failed) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failed = true;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

// The index of the name in keep whose file is `file`, or -1.
int same_file(const struct stat& file, std::span<const char* const> keep) {
  for (std::size_t i = 0; i < keep.size(); ++i) {
    struct stat other;
    if (::stat(keep[i], &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino)
      return static_cast<int>(i);
  }
  return -1;
}

FileId id_of(const struct stat& st) {
  FileId id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modified_s = st.st_mtim.tv_sec;
  id.modified_ns = st.st_mtim.tv_nsec;
  id.changed_s = st.st_ctim.tv_sec;
  id.changed_ns = st.st_ctim.tv_nsec;
  return id;
}

}  // namespace

bool waits_for_other_end(const char* name) {
  struct stat st;
  return ::stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

TextWriter::~TextWriter() {
  close();
  release();
}

bool TextWriter::create(const char* name) {
  int kept;
  return create(name, {}, &kept);
}

bool TextWriter::create(const char* name, std::span<const char* const> keep, int* kept,
                        FileLock* lock) {
  close();
  release();
  *kept = -1;
  struct stat st;
  if (::stat(name, &st) == 0 && (*kept = same_file(st, keep)) >= 0) return false;
  // Opened without O_TRUNC and emptied only once the open file is known to be none of the kept
  // ones: a link made meanwhile, or a dangling link that the open just made real, costs no
  // file its bytes. An empty file is not truncated: some file systems then write the whole
  // new file out at its close, as they do for a file emptied to be replaced.
  fd_ = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  if (fstat(fd_, &st) != 0 || (*kept = same_file(st, keep)) >= 0 || (lock && !take(*lock, kept)) ||
      (S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd_, 0) != 0)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  ok_ = true;
  if (!buffer_) buffer_ = new char[kBuffer];
  used_ = 0;
  end_ = kBuffer;
  return true;
}

bool TextWriter::take(FileLock& lock, int* kept) {
  if (lock.fd_ >= 0) ::close(lock.fd_);
  lock.fd_ = -1;
  // flock, not fcntl: its lock belongs to the open file, so the lock's own descriptor keeps
  // it when the writer closes, and no other descriptor of the process can drop it.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lock.fd_ = fd;
    return true;
  }
  const bool busy = errno == EWOULDBLOCK;
  ::close(fd);
  // A file system without locks (ENOLCK, EOPNOTSUPP, EINVAL) is no reason to refuse the work.
  if (busy) *kept = kInUse;
  return !busy;
}

void TextWriter::spill() {
  // A writer that is not open takes nothing; the caller learns it from ok().
  if (fd_ < 0) {
    ok_ = false;
    used_ = 0;
    if (!buffer_) {
      buffer_ = new char[kBuffer];
      end_ = kBuffer;
    }
    return;
  }
  emit(buffer_, used_);
  used_ = 0;
}

void TextWriter::emit(const char* bytes, std::size_t size) {
  if (ok_ && !write_all(fd_, bytes, size)) ok_ = false;
}

void TextWriter::write(std::string_view bytes) {
  for (char c : bytes) put(c);
}

void TextWriter::write_raw(std::string_view bytes) {
  // A piece as large as the buffer goes straight to the file, saving a copy.
  if (bytes.size() >= kBuffer && fd_ >= 0) {
    spill();
    emit(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    if (used_ == end_) spill();
    std::size_t n = std::min(bytes.size(), end_ - used_);
    std::memcpy(buffer_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

bool TextWriter::flush() {
  if (fd_ >= 0) spill();
  return ok_;
}

void TextWriter::release() {
  if (spare_ < 0) return;
  unguard_file(spare_);
  ::close(spare_);
  spare_ = -1;
}

void TextWriter::discard() {
  used_ = 0;
  const int fd = fd_ >= 0 ? fd_ : spare_;
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    (void)!ftruncate(fd, 0);
    ::lseek(fd, 0, SEEK_SET);
  }
}

void TextWriter::guard() {
  if (fd_ < 0 || guarded_) return;
  guard_file(fd_);
  guarded_ = true;
}

bool TextWriter::close() {
  if (fd_ < 0) {
    delete[] buffer_;
    buffer_ = nullptr;
    used_ = end_ = 0;
    return ok_;
  }
  spill();
  if (guarded_) {
    // A close reports what a file system failed to write late (a network one), and the other
    // output may fail after it: the file stays open and guarded beside, to be emptied then.
    release();
    spare_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (spare_ >= 0) guard_file(spare_);
    unguard_file(fd_);
  }
  guarded_ = false;
  if (::close(fd_) != 0) ok_ = false;
  fd_ = -1;
  delete[] buffer_;
  buffer_ = nullptr;
  used_ = end_ = 0;
  return ok_;
}

TextReader::~TextReader() {
  close();
  delete[] block_;
}

bool TextReader::open(const char* name) {
  close();
  fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return refuse(errno);
  struct stat st;
  if (fstat(fd_, &st) != 0) return refuse(errno);
  if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
  regular_ = S_ISREG(st.st_mode);
  opened_ = id_of(st);
  size_ = regular_ ? static_cast<std::size_t>(st.st_size) : 0;
  if (!block_) block_ = new char[kBlock];
  pos_ = len_ = 0;
  read_ = 0;
  ended_ = failed_ = false;
  // A file that opens but cannot be read counts as one that cannot be opened.
  if (!refill() && failed_) return refuse(errno);
  return true;
}

bool TextReader::refuse(int error) {
  close();
  open_error_ = error;
  return false;
}

bool TextReader::rewind() {
  if (fd_ < 0 || !regular_ || failed_ || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  pos_ = len_ = 0;
  read_ = 0;
  ended_ = false;
  return refill() || !failed_;
}

bool TextReader::id(FileId& out) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  out = id_of(st);
  return true;
}

void TextReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  open_error_ = EBADF;
  pos_ = len_ = 0;
  ended_ = true;
}

bool TextReader::refill() {
  if (ended_ || fd_ < 0) return false;
  for (;;) {
    ssize_t n = ::read(fd_, block_, kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed_ = true;
    if (n <= 0) {
      ended_ = true;
      pos_ = len_ = 0;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    read_ += len_;
    return true;
  }
}

std::size_t TextReader::read(char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == len_ && !refill()) break;
    // The bytes up to the next CR or Ctrl-Z in one copy, then words while they may.
    const std::size_t piano = plain_run(block_ + pos_, std::min(len_ - pos_, n - done));
    std::memcpy(out + done, block_ + pos_, piano);
    pos_ += piano;
    done += piano;
    if (done == n) break;
    if (pos_ == len_) continue;
    if constexpr (kWordScan) {
      std::size_t i, o;
      translate_words(block_ + pos_, len_ - pos_, out + done, n - done, i, o);
      pos_ += i;
      done += o;
      if (i > 0) continue;
    }
    int c = get();  // the CR or Ctrl-Z rule, one byte
    if (c == kEnd) break;
    out[done++] = static_cast<char>(c);
  }
  return done;
}

std::size_t TextReader::read_raw(char* out, std::size_t n) {
  std::size_t done = std::min(n, len_ - pos_);
  std::memcpy(out, block_ + pos_, done);
  pos_ += done;
  while (done < n && !ended_ && fd_ >= 0) {
    const ssize_t r = ::read(fd_, out + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failed_ = true;
    if (r <= 0) {
      ended_ = true;
      break;
    }
    done += static_cast<std::size_t>(r);
    read_ += static_cast<std::size_t>(r);
  }
  return done;
}

std::size_t TextReader::read_in_pieces(char* out, std::size_t n, unsigned pieces,
                                       const Runner& run) {
  struct stat st;
  if (fd_ < 0 || ended_ || !regular_ || pieces < 2 || fstat(fd_, &st) != 0) return read(out, n);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (size < read_ || len_ - pos_ > n || size - read_ > n - (len_ - pos_)) return read(out, n);
  // The rest of the block first.
  std::size_t done = len_ - pos_;
  std::memcpy(out, block_ + pos_, done);
  bool ctrl_z = false, cr = false;
  done = translate(out, done, ctrl_z, cr);
  std::uint64_t at = read_;
  pos_ = len_ = 0;
  if (ctrl_z) {
    ended_ = true;
    return done;
  }
  if (cr) {
    // Its last byte, a CR, stands for the file's next byte.
    if (pread_all(fd_, out + done, 1, at, failed_) == 1) {
      ++done;
      ++at;
    }
  }
  const std::uint64_t end = std::max(size, at);
  // Each piece starts after a byte that is not a CR, where no CR waits for its byte.
  std::vector<std::uint64_t> from(pieces + 1, end);
  from[0] = at;
  for (unsigned k = 1; k < pieces; ++k) {
    std::uint64_t b = std::max(from[k - 1], at + (end - at) / pieces * k);
    for (char c = '\r'; b > at && b < end; ++b)
      if (pread_all(fd_, &c, 1, b - 1, failed_) != 1 || c != '\r') break;
    from[k] = std::min(b, end);
  }
  if (failed_) {
    ended_ = true;
    return done;
  }
  struct Piece {
    std::size_t got = 0, kept = 0;
    bool ctrl_z = false, cr = false, failed = false;
  };
  std::vector<Piece> done_pieces(pieces);
  char* base = out + done;
  run(pieces, [&](unsigned k) {
    Piece& p = done_pieces[k];
    const std::size_t want = static_cast<std::size_t>(from[k + 1] - from[k]);
    char* to = base + (from[k] - at);
    p.got = pread_all(fd_, to, want, from[k], p.failed);
    p.kept = translate(to, p.got, p.ctrl_z, p.cr);
  });
  // The pieces closed up, as far as the first that ended the file, fell short or failed.
  std::uint64_t raw = at;
  for (unsigned k = 0; k < pieces; ++k) {
    const Piece& p = done_pieces[k];
    std::memmove(out + done, base + (from[k] - at), p.kept);
    done += p.kept;
    raw += p.got;
    const std::size_t want = static_cast<std::size_t>(from[k + 1] - from[k]);
    if (p.failed) failed_ = true;
    if (p.ctrl_z || p.failed) ended_ = true;
    if (p.ctrl_z || p.failed || p.got < want) break;
  }
  read_ = raw;
  if (!ended_ && ::lseek(fd_, static_cast<off_t>(read_), SEEK_SET) < 0) {
    failed_ = true;
    ended_ = true;
  }
  return done;
}

void TextReader::skip_prefix(std::string_view bytes) {
  if (pos_ == 0 && len_ >= bytes.size() && std::memcmp(block_, bytes.data(), bytes.size()) == 0)
    pos_ = bytes.size();
}

}  // namespace console
