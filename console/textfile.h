// Buffered files in the text mode of the lists: binary on disk, the translation done here.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace console {

inline constexpr unsigned char kCtrlZ = 0x1A;

// An exclusive lock on a file, taken by TextWriter::create and held until this is destroyed
// or the process ends, whatever ends it. A lock that the file system cannot give is not held.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  bool held() const { return fd_ >= 0; }

 private:
  friend class TextWriter;
  int fd_ = -1;  // a descriptor of its own, so that closing the writer keeps the lock
};

// What *kept says when the file is locked by another program.
inline constexpr int kInUse = -2;

// True when the file is a FIFO: its open waits until its other end is opened too.
bool waits_for_other_end(const char* name);

// A file created (or emptied) for writing; a newline written becomes CR LF on disk.
// Every write and the close are checked: ok() turns false at the first failure and stays so.
class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  // Creates or empties the file; false when it cannot.
  bool create(const char* name);
  // The same, unless the file is the very file (links followed) of one of the names in keep:
  // then it is left as it was, *kept gets the index of that name and the result is false.
  // *kept is -1 for a file that cannot be created.
  // With lock, the file is locked before it is emptied: when another holds the lock it is left
  // as it was, *kept is kInUse and the result is false; where the file system has no locks
  // the file is created all the same, and lock stays unheld.
  bool create(const char* name, std::span<const char* const> keep, int* kept,
              FileLock* lock = nullptr);
  bool is_open() const { return fd_ >= 0; }

  void put(char c) {
    if (c == '\n') {
      if (end_ - used_ < 2) spill();
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
    } else {
      if (used_ == end_) spill();
      buffer_[used_++] = c;
    }
  }
  // Writes bytes with the newline translation.
  void write(std::string_view bytes);
  // Writes bytes that hold no newline, as they are.
  void write_raw(std::string_view bytes);

  bool ok() const { return ok_; }
  // Writes out what is buffered; false when any write so far failed.
  bool flush();
  // Flushes and closes; false when any write or the close failed. Harmless when closed. A
  // guarded file stays guarded, and discard() can still empty it, until release().
  bool close();
  // The result stands: a closed file is no longer emptied by a signal or by discard().
  void release();
  // Drops all that was written, buffered or in the file (a regular file is emptied, as it was
  // created), and writes on from its start: a result that failed never stands partial.
  void discard();
  // From now until it is closed, a signal that ends the program empties the file first
  // (console/guard.h).
  void guard();

 private:
  void spill();
  // Locks the open file into lock; false (and *kept kInUse) when another holds it.
  bool take(FileLock& lock, int* kept);
  // Writes the bytes to the file, all of them unless a write fails (then ok_ turns false).
  void emit(const char* bytes, std::size_t size);
  static constexpr std::size_t kBuffer = 1 << 16;
  int fd_ = -1;
  int spare_ = -1;  // after a guarded close, the file still open, guarded, until release()
  bool ok_ = true;
  bool guarded_ = false;
  char* buffer_ = nullptr;
  std::size_t used_ = 0;
  std::size_t end_ = 0;
};

// A file opened for reading in text mode: a carriage return is dropped and the byte after it
// delivered unexamined; Ctrl-Z ends the file. Read in large blocks.
// What tells one state of a file's content from another: where it lies, its size and its
// modification and change times, as archivers compare them.
struct FileId {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
  bool operator==(const FileId&) const = default;
};

// Translates in place the n bytes at p, read from a point where no CR waits for its byte, as
// TextReader::read gives them: gives how many are kept. Sets ctrl_z when a Ctrl-Z ended them,
// and cr when their last byte is a CR whose byte lies past them.
std::size_t translate(char* p, std::size_t n, bool& ctrl_z, bool& cr);

// Where the text ends in the n bytes at p as they lie in the file, p[0] a byte where no CR
// waits for its byte: at the first Ctrl-Z from `from` on that no CR takes as it stands (one
// after an even run of CRs, each pair a CR and the CR it takes); n when there is none.
std::size_t raw_text_end(const char* p, std::size_t from, std::size_t n);

class TextReader {
 public:
  static constexpr int kEnd = -1;

  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // Opens the file and reads its first block; false when it cannot be opened, is a directory
  // or cannot be read.
  bool open(const char* name);
  bool is_open() const { return fd_ >= 0; }
  // 0 while open; else why the last open failed, its errno (EMFILE: the process has no
  // descriptor left), and EBADF before any open and after close.
  int open_error() const { return fd_ >= 0 ? 0 : open_error_; }
  void close();

  // The next byte after translation, or kEnd at the end of the file, Ctrl-Z or a read error.
  int get() {
    if (pos_ == len_ && !refill()) return kEnd;
    unsigned char c = static_cast<unsigned char>(block_[pos_++]);
    if (c == '\r') {
      if (pos_ == len_ && !refill()) return kEnd;
      return static_cast<unsigned char>(block_[pos_++]);
    }
    if (c == kCtrlZ) {
      ended_ = true;
      pos_ = len_;
      return kEnd;
    }
    return c;
  }

  // Reads up to n translated bytes into out, as get() would one by one; gives how many (0 at
  // the end).
  std::size_t read(char* out, std::size_t n);
  // Reads up to n bytes into out as they lie in the file, with no translation, from where read
  // would go on: for a reader that translates them itself (translate). Gives how many, fewer
  // only at the end of the file or on a read error; a Ctrl-Z does not end them.
  std::size_t read_raw(char* out, std::size_t n);
  // Runs lavora(k) for every k below n, perhaps on threads of the caller's, and returns when
  // all have ended.
  using Runner = std::function<void(unsigned n, const std::function<void(unsigned)>& lavora)>;
  // The same as read for a regular file whose bytes still to be read all fit in the n bytes at
  // out: they are read in pieces, each by its own call of lavora through run, and the pieces
  // closed up. Bytes that the file has past n are left for read.
  std::size_t read_in_pieces(char* out, std::size_t n, unsigned pieces, const Runner& run);

  // Skips these bytes when the file starts with them (a byte order mark).
  void skip_prefix(std::string_view bytes);
  // True once a read failed (not at a plain end).
  bool failed() const { return failed_; }
  // Size of the file on disk when it was opened.
  std::size_t size() const { return size_; }
  // True for a regular file (one that rewind can read again).
  bool regular() const { return regular_; }
  // Reads the file again from its first byte and reads that block; false when it is no
  // regular file (a pipe, a device) or cannot be read again.
  bool rewind();
  // Bytes of the file read so far, before translation, since open or rewind.
  std::uint64_t consumed() const { return read_ - (len_ - pos_); }
  // The identity of the open file now; false when it cannot be had.
  bool id(FileId& out) const;
  // Its identity when it was opened, taken before its first byte was read: a file that changes
  // after it never has this identity again.
  const FileId& id_at_open() const { return opened_; }
  // The bytes read from the file and not given yet, before translation (after open, the start
  // of the file).
  std::string_view buffered() const { return {block_ ? block_ + pos_ : nullptr, len_ - pos_}; }

 private:
  bool refill();
  // Closes a file that open cannot use, error the reason; false.
  bool refuse(int error);
  static constexpr std::size_t kBlock = 1 << 16;
  int fd_ = -1;
  int open_error_ = EBADF;
  char* block_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t size_ = 0;
  std::uint64_t read_ = 0;  // bytes read into block_ since open or rewind
  bool ended_ = false;
  bool failed_ = false;
  bool regular_ = false;
  FileId opened_;
};

}  // namespace console
