// Small system helpers shared by the whole console: writing every byte, the locale's charset.
#pragma once

#include <cstddef>
#include <string>

namespace console {

// Writes the n bytes at data to fd, going on after short writes and EINTR; false when a write
// fails or writes nothing. Async-signal-safe: it calls write(2) only.
bool write_all(int fd, const void* data, std::size_t n);

// The folder of temporary files: $TMPDIR when set and not empty, else /tmp.
std::string temp_folder();
// A file in folder that no name reaches, mode 0600: O_TMPFILE where the file system has it,
// otherwise a made name unlinked at once. -1 (errno set) when neither can be made.
int unnamed_file(const std::string& folder);

// Whether the locale's character set is UTF-8.
bool utf8_locale();
// Whether the locale's character set is plain ASCII (the "C" locale's).
bool ascii_locale();

}  // namespace console
