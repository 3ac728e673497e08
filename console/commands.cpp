#include "console/commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "console/io.h"

namespace console {
namespace {

constexpr int kDrives = 26;

struct Drive {
  bool mapped = false;
  std::string root;                 // host folder of the drive's root
  std::vector<std::string> folder;  // host names from the root down to the current folder
};

struct State {
  std::array<Drive, kDrives> drives;
  int current = 'C' - 'A';
};

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// C: is the host's root, its current folder the working folder the process started in.
State& state() {
  static State s = [] {
    State init;
    Drive& c = init.drives['C' - 'A'];
    c.mapped = true;
    c.root.push_back('/');  // not = "/": g++ 12 warns falsely (-Wrestrict) there
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) && here[0] == '/') c.folder = components(here);
    return init;
  }();
  return s;
}

std::string host_path(const Drive& d, const std::vector<std::string>& folder) {
  std::string p = d.root;
  for (const std::string& name : folder) {
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
  }
  return p;
}

int drive_index(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return -1;
  return letter - 'A';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal when only the case of the letters A to Z differs, as DOS compares names.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !is_blank(s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// One name inside the current folder; nothing that could reach another folder or drive.
bool valid_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// The names in a folder, "." and ".." left out, in the host's order.
std::optional<std::vector<std::string>> list_folder(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(dir);
  return names;
}

// The entry of folder that name stands for: the exact name first, else the first in byte order
// that differs only in case. Folders (never links) when want_folder, otherwise anything else.
std::optional<std::string> find_entry(const std::string& folder, std::string_view name,
                                      bool want_folder) {
  auto names = list_folder(folder);
  if (!names) return std::nullopt;
  std::sort(names->begin(), names->end());
  std::optional<std::string> found;
  for (const std::string& n : *names) {
    if (!same_name(n, name)) continue;
    struct stat st;
    if (lstat((folder + "/" + n).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) != want_folder) continue;
    if (n == name) return n;
    if (!found) found = n;
  }
  return found;
}

// Makes folder of drive index d the current one, when the process can go there.
int go(State& s, int d, std::vector<std::string> folder) {
  Drive& drive = s.drives[d];
  if (!drive.mapped || chdir(host_path(drive, folder).c_str()) != 0) return 1;
  s.current = d;
  drive.folder = std::move(folder);
  return 0;
}

// "dir /b > name": the file is made first, so it lists itself; a new entry comes last, as on a
// FAT drive. Never follows a link in place of the file.
int list_into(const std::string& folder, const std::string& name) {
  const std::string file = folder + "/" + name;
  bool is_new = true;
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    is_new = false;
    fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return 1;
  auto names = list_folder(folder);
  bool ok = names.has_value();
  if (ok) {
    if (is_new) names->erase(std::remove(names->begin(), names->end(), name), names->end());
    std::sort(names->begin(), names->end());
    if (is_new) names->push_back(name);
    std::string text;
    for (const std::string& n : *names) text += n + "\r\n";
    ok = write_all(fd, text.data(), text.size());
  }
  if (close(fd) != 0) ok = false;
  return ok ? 0 : 1;
}

int command(State& s, std::string_view line) {
  Drive& here = s.drives[s.current];
  const std::string folder = host_path(here, here.folder);
  if (line.size() == 2 && line[1] == ':') {
    int d = drive_index(line[0]);
    if (d < 0) return 1;
    return go(s, d, s.drives[d].folder);
  }
  std::vector<std::string_view> w = words(line);
  if (w.empty()) return 1;
  std::string head(w[0]);
  std::transform(head.begin(), head.end(), head.begin(), lower);
  if (head == "cd\\" && w.size() == 1) return go(s, s.current, {});
  if (head == "cd" && w.size() == 2) {
    if (w[1] == "\\") return go(s, s.current, {});
    if (!valid_name(w[1])) return 1;
    auto entry = find_entry(folder, w[1], true);
    if (!entry) return 1;
    std::vector<std::string> inside = here.folder;
    inside.push_back(*entry);
    return go(s, s.current, std::move(inside));
  }
  if (head == "del" && w.size() == 2) {
    if (!valid_name(w[1])) return 1;
    auto entry = find_entry(folder, w[1], false);
    if (!entry) return 1;
    return unlink((folder + "/" + *entry).c_str()) == 0 ? 0 : 1;
  }
  if (head == "dir" && w.size() >= 3 && same_name(w[1], "/b")) {
    std::string_view target;
    if (w.size() == 3 && w[2].size() > 1 && w[2][0] == '>') target = w[2].substr(1);
    if (w.size() == 4 && w[2] == ">") target = w[3];
    if (!valid_name(target)) return 1;
    return list_into(folder, std::string(target));
  }
  return 1;
}

}  // namespace

bool map_drive(char letter, const std::string& folder) {
  int d = drive_index(letter);
  if (d < 0) return false;
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return false;
  std::string root = real;
  std::free(real);
  struct stat st;
  if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  Drive& drive = state().drives[d];
  drive.mapped = true;
  drive.root = root;
  drive.folder.clear();
  return true;
}

int run_command(std::string_view line) {
  State& s = state();
  int result = command(s, trim(line));
  // The process follows the current drive's folder, whatever the command did.
  const Drive& here = s.drives[s.current];
  if (chdir(host_path(here, here.folder).c_str()) != 0) result = 1;
  return result;
}

char current_drive() { return static_cast<char>('A' + state().current); }

std::string drive_folder(char letter) {
  int d = drive_index(letter);
  if (d < 0 || !state().drives[d].mapped) return {};
  const Drive& drive = state().drives[d];
  return host_path(drive, drive.folder);
}

}  // namespace console
