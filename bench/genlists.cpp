// genlists: writes two lists of file names for the benchmarks.
//
//   genlists N dir.txt dir2.txt [seed]
//   genlists --paths N dir.txt dir2.txt [seed]
//   genlists --paths-root N dir.txt dir2.txt [seed]
//
// The first list holds N distinct names of 6 to 60 characters, mixed case, CR LF line ends.
// The second is a shuffled copy of it with 10% of the names removed, 10% new names added and
// 5% changed in case. The same N and seed give the same bytes with any compiler: the random
// numbers come from std::mt19937_64, whose sequence is fixed, and are mapped and shuffled here
// rather than by the library's distributions.
//
// Every name has exactly one dot, before an extension taken from a set in which no extension
// begins with another. So no name is a prefix of a different name, and the prefix match of tavo
// gives the same answer as an equality match.
//
// --paths writes instead the paths of N files of a tree, "./" and 2 to 8 directories deep, as
// its listing gives them: each directory's files sorted by name, then its subdirectories, so
// that a path shares most of its directories with the one before. The second list holds the
// same paths shuffled, less one in a hundred, with one in two hundred new ones from the same
// tree and one in twenty upper-cased. --paths-root puts the whole tree below one root of 24
// bytes. Paths have 20 to 98 bytes, so tavo cuts none. Only files are listed, directory names
// have no dot and file names one, before an extension of another prefix free set, and names
// are distinct in lower case within their directory: so here too no path is a proper prefix of
// another. genlists checks every path for what one path alone shows (its length, its dots).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t kMinLength = 6;
constexpr std::size_t kMaxLength = 60;

constexpr std::array<std::string_view, 48> kWords = {
    "relazione", "fattura",   "verbale",      "bilancio", "preventivo", "contratto", "lettera",
    "progetto",  "appunti",   "vacanze",      "natale",   "compleanno", "riunione",  "ordine",
    "elenco",    "scheda",    "modulo",       "domanda",  "ricevuta",   "offerta",   "catalogo",
    "manuale",   "report",    "invoice",      "summary",  "budget",     "meeting",   "notes",
    "draft",     "final",     "backup",       "export",   "import",     "archive",   "photo",
    "scan",      "copy",      "version",      "template", "config",     "setup",     "readme",
    "license",   "changelog", "presentation", "schedule", "agenda",     "minutes"};

constexpr std::array<std::string_view, 24> kPeople = {
    "Rossi", "Bianchi", "Ferrari", "Esposito", "Romano", "Colombo", "Ricci",  "Marino",
    "Greco", "Bruno",   "Gallo",   "Conti",    "Mario",  "Giulia",  "Luca",   "Anna",
    "Marco", "Sara",    "Paolo",   "Elena",    "Smith",  "Jones",   "Miller", "Brown"};

constexpr std::array<std::string_view, 16> kPlaces = {
    "Roma",   "Milano", "Napoli",  "Torino", "Firenze", "Venezia", "Bologna", "Genova",
    "Parigi", "Londra", "Berlino", "Madrid", "Praga",   "Vienna",  "Lisbona", "Atene"};

constexpr std::array<std::string_view, 13> kDocumentExts = {
    "txt", "pdf", "docx", "xlsx", "pptx", "odt", "ods", "rtf", "csv", "md", "log", "ini", "bak"};
constexpr std::array<std::string_view, 6> kImageExts = {"jpg", "jpeg", "png", "gif", "tif", "mp4"};
constexpr std::array<std::string_view, 10> kCodeExts = {"cpp", "hpp", "py",  "java", "rs",
                                                        "go",  "sh",  "xml", "json", "sql"};
constexpr std::array<std::string_view, 4> kMusicExts = {"mp3", "flac", "wav", "ogg"};
constexpr std::array<std::string_view, 6> kDosExts = {"exe", "dll", "bat", "sys", "zip", "rar"};

// True when no word of the set is a proper prefix of another.
template <std::size_t N>
constexpr bool prefix_free(const std::array<std::string_view, N>& all) {
  for (auto a : all) {
    for (auto b : all) {
      if (a != b && b.size() > a.size() && b.substr(0, a.size()) == a) return false;
    }
  }
  return true;
}

// True when no extension of all the sets is a proper prefix of another.
constexpr bool extensions_prefix_free() {
  std::array<std::string_view, kDocumentExts.size() + kImageExts.size() + kCodeExts.size() +
                                   kMusicExts.size() + kDosExts.size()>
      all{};
  std::size_t n = 0;
  for (auto e : kDocumentExts) all[n++] = e;
  for (auto e : kImageExts) all[n++] = e;
  for (auto e : kCodeExts) all[n++] = e;
  for (auto e : kMusicExts) all[n++] = e;
  for (auto e : kDosExts) all[n++] = e;
  return prefix_free(all);
}
static_assert(extensions_prefix_free(), "an extension begins with another one");

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // A number in [0, n); the modulo bias is far below anything a benchmark notices.
  std::uint64_t below(std::uint64_t n) { return engine_() % n; }
  // True with probability percent / 100.
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T, std::size_t N>
  std::string_view pick(const std::array<T, N>& items) {
    return items[below(N)];
  }
  // Fisher-Yates, so the order does not depend on the library's std::shuffle.
  template <typename T>
  void shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[below(i)]);
  }

 private:
  std::mt19937_64 engine_;
};

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

std::string uppered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_upper(c);
  return out;
}

std::string capitalised(std::string_view s) {
  std::string out = lowered(s);
  if (!out.empty()) out[0] = to_upper(out[0]);
  return out;
}

void append_number(std::string& s, std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llu", digits, static_cast<unsigned long long>(value));
  s += text;
}

// "20190812": a date between 2000 and 2024.
void append_date(Random& r, std::string& s, std::string_view separator) {
  append_number(s, 2000 + r.below(25), 4);
  s += separator;
  append_number(s, 1 + r.below(12), 2);
  s += separator;
  append_number(s, 1 + r.below(28), 2);
}

// ".ext", in upper case with the given chance.
std::string extension(Random& r, std::string_view ext, unsigned upper_percent) {
  std::string s(1, '.');
  s += r.chance(upper_percent) ? uppered(ext) : std::string(ext);
  return s;
}

// IMG_1234.JPG, DSC01234.jpg, IMG_20190812_143022.jpg, Screenshot 2019-08-12 alle 14_32.png
std::string camera_name(Random& r) {
  std::string s;
  switch (r.below(4)) {
    case 0:
      s = "IMG_";
      append_number(s, r.below(10000), 4);
      break;
    case 1:
      s = r.chance(50) ? "DSC" : "DSCN";
      append_number(s, r.below(100000), 5);
      break;
    case 2:
      s = r.chance(50) ? "IMG_" : "VID_";
      append_date(r, s, "");
      s += '_';
      append_number(s, r.below(240000), 6);
      break;
    default:
      s = "Screenshot ";
      append_date(r, s, "-");
      s += " alle ";
      append_number(s, r.below(24), 2);
      s += '_';
      append_number(s, r.below(60), 2);
      break;
  }
  return s + extension(r, r.pick(kImageExts), 40);
}

// Relazione finale Rossi 2019-05-12 (2).docx, fattura_milano_0042.pdf, BUDGET-2021.xlsx
std::string document_name(Random& r) {
  static constexpr std::array<std::string_view, 3> kSeparators = {" ", "_", "-"};
  const std::string_view separator = r.pick(kSeparators);
  // 0-3 Title Case, 4-6 lower case, 7 UPPER CASE, 8-9 Sentence case.
  const unsigned style = static_cast<unsigned>(r.below(10));
  auto styled = [&](std::string_view word, bool first) {
    if (style < 4) return capitalised(word);
    if (style < 7) return lowered(word);
    if (style < 8) return uppered(word);
    return first ? capitalised(word) : lowered(word);
  };
  std::string s;
  const std::uint64_t words = 1 + r.below(3);
  for (std::uint64_t i = 0; i < words; ++i) {
    if (i) s += separator;
    s += styled(r.pick(kWords), i == 0);
  }
  if (r.chance(40)) (s += separator) += styled(r.pick(kPeople), false);
  if (r.chance(25)) (s += separator) += styled(r.pick(kPlaces), false);
  switch (r.below(4)) {
    case 0:
      s += separator;
      append_date(r, s, "-");
      break;
    case 1:
      s += separator;
      append_number(s, 1990 + r.below(35), 4);
      break;
    case 2: {
      s += separator;
      // One draw per statement: compilers order the arguments of a call differently.
      const int digits = 1 + static_cast<int>(r.below(4));
      append_number(s, r.below(10000), digits);
      break;
    }
    default:
      s += separator;
      append_number(s, 1 + r.below(999), 3);
      break;
  }
  if (r.chance(10)) {
    s += " (";
    append_number(s, 1 + r.below(9), 1);
    s += ')';
  }
  return s + extension(r, r.pick(kDocumentExts), style == 7 ? 100 : 10);
}

// listaClienti2.cpp, leggi_elenco.py
std::string code_name(Random& r) {
  const bool camel = r.chance(50);
  std::string s;
  const std::uint64_t words = 1 + r.below(3);
  for (std::uint64_t i = 0; i < words; ++i) {
    const std::string_view w = r.pick(kWords);
    if (camel) {
      s += i ? capitalised(w) : lowered(w);
    } else {
      if (i) s += '_';
      s += w;
    }
  }
  append_number(s, r.below(1000), 1);
  return s + extension(r, r.pick(kCodeExts), 0);
}

// 07 - Rossi - Vacanze Roma.mp3
std::string music_name(Random& r) {
  std::string s;
  append_number(s, 1 + r.below(30), 2);
  s += " - ";
  s += r.pick(kPeople);
  s += ' ';
  s += r.pick(kPeople);
  s += " - ";
  s += capitalised(r.pick(kWords));
  s += ' ';
  s += r.chance(50) ? r.pick(kPlaces) : capitalised(r.pick(kWords));
  if (r.chance(30)) {
    s += " (Live ";
    append_number(s, 1960 + r.below(65), 4);
    s += ')';
  }
  return s + extension(r, r.pick(kMusicExts), 20);
}

// RELAZI~1.EXE, SETUP12.BAT, SE.SYS
std::string dos_name(Random& r) {
  const std::string_view word = r.pick(kWords);
  std::string s = uppered(word.substr(0, 2 + r.below(5)));
  switch (r.below(3)) {
    case 0:
      s += '~';
      append_number(s, 1 + r.below(9), 1);
      break;
    case 1: {
      const int digits = 1 + static_cast<int>(r.below(2));
      append_number(s, r.below(100), digits);
      break;
    }
    default:
      break;
  }
  return s + extension(r, r.pick(kDosExts), 100);
}

std::string any_name(Random& r) {
  const std::uint64_t kind = r.below(100);
  if (kind < 25) return camera_name(r);
  if (kind < 75) return document_name(r);
  if (kind < 85) return code_name(r);
  if (kind < 95) return music_name(r);
  return dos_name(r);
}

// A name of the allowed length whose lowercase form is not in taken yet; adds it to taken.
std::string new_name(Random& r, std::unordered_set<std::string>& taken) {
  for (;;) {
    std::string s = any_name(r);
    if (s.size() < kMinLength || s.size() > kMaxLength) continue;
    if (taken.insert(lowered(s)).second) return s;
  }
}

// The same name with the case of its letters changed, never equal to the original.
std::string recased(Random& r, const std::string& name) {
  std::string s;
  switch (r.below(3)) {
    case 0:
      s = uppered(name);
      break;
    case 1:
      s = lowered(name);
      break;
    default:
      s = capitalised(name);
      break;
  }
  if (s == name) {
    for (char& c : s) c = is_upper(c) ? to_lower(c) : to_upper(c);
  }
  return s;
}

// The path lists: names of files as the listing of a tree gives them.

// Every path has 20 to 98 bytes: tavo cuts a line at 99, and no path here is cut.
constexpr std::size_t kMinPath = 20;
constexpr std::size_t kMaxPath = 98;
// No directory path is longer, so that file names of up to 22 bytes still fit below it.
constexpr std::size_t kMaxDirectory = 76;
// Files lie in directories 2 to 8 deep, the "./" of the listing not counted.
constexpr int kMinFileDepth = 2;
constexpr int kMaxDepth = 8;
// The root that every name of --paths-root begins with: 24 bytes, 3 directories deep.
constexpr std::string_view kCommonRoot = "./backup/2026-12-01/srv/";
constexpr int kCommonRootDepth = 3;
static_assert(kCommonRoot.size() >= 24, "the common root is shorter than 24 bytes");

constexpr std::array<std::string_view, 112> kDirectoryWords = {
    "usr",      "share",   "doc",       "lib",      "src",       "include",    "locale",
    "man",      "bin",     "etc",       "data",     "assets",    "static",     "templates",
    "tests",    "docs",    "examples",  "scripts",  "tools",     "modules",    "plugins",
    "vendor",   "build",   "dist",      "python3",  "perl5",     "icons",      "hicolor",
    "scalable", "apps",    "mimetypes", "fonts",    "truetype",  "themes",     "systemd",
    "system",   "man1",    "man3",      "man5",     "man8",      "pkgconfig",  "cmake",
    "backup",   "archive", "logs",      "reports",  "photos",    "Documents",  "Downloads",
    "Pictures", "Music",   "projects",  "releases", "snapshots", "migrations", "handlers",
    "models",   "views",   "utils",     "internal", "common",    "core",       "api",
    "web",      "www",     "public",    "private",  "certs",     "config",     "cache",
    "lib64",    "sbin",    "games",     "help",     "info",      "javascript", "zoneinfo",
    "Europe",   "sounds",  "pixmaps",   "mime",     "dict",      "terminfo",   "X11",
    "sgml",     "vim",     "syntax",    "autoload", "fixtures",  "resources",  "images",
    "css",      "i18n",    "contrib",   "debian",   "patches",   "samples",    "schemas",
    "home",     "opt",     "srv",       "var",      "spool",     "mail",       "postgresql",
    "main",     "base",    "pg_wal",    "nginx",    "html",      "uploads",    "thumbnails"};
// Longer directory names, kept apart for their share of the draws.
constexpr std::array<std::string_view, 13> kLongDirectoryWords = {
    "node_modules", "dist-packages",    "site-packages",  "backgrounds",     "applications",
    "LC_MESSAGES",  "x86_64-linux-gnu", "controllers",    "bash-completion", "completions",
    "translations", "third_party",      "sites-available"};

constexpr std::array<std::string_view, 20> kProjects = {
    "aurora",  "cartografo", "mercurio", "tessera",  "lanterna", "girasole", "ponte",
    "faro",    "bussola",    "quaderno", "orologio", "cometa",   "vela",     "tramonto",
    "granito", "ulivo",      "corallo",  "zefiro",   "nebbia",   "ambra"};
constexpr std::array<std::string_view, 6> kProjectPrefixes = {"",        "lib",   "python3-",
                                                              "golang-", "node-", "ruby-"};
constexpr std::array<std::string_view, 12> kProjectSuffixes = {
    "",     "-server", "-client", "-common", "-utils",   "-data",
    "-doc", "-dev",    "-tools",  "-web",    "-plugins", "-backend"};
constexpr std::array<std::string_view, 20> kLocales = {
    "de", "fr", "it", "es", "pt_BR", "ja", "zh_CN", "ru", "nl",    "pl",
    "sv", "cs", "da", "fi", "hu",    "ko", "tr",    "uk", "en_GB", "ca"};
constexpr std::array<std::string_view, 8> kIconSizes = {"16x16", "22x22", "24x24",   "32x32",
                                                        "48x48", "64x64", "128x128", "256x256"};
constexpr std::array<std::string_view, 6> kNumbered = {"v",    "release-", "build-",
                                                       "part", "node",     "disk"};

constexpr std::array<std::string_view, 97> kFileWords = {
    "index",     "main",     "utils",      "config",      "setup",      "readme",     "changelog",
    "copyright", "license",  "makefile",   "cmakelists",  "__init__",   "parser",     "lexer",
    "server",    "client",   "handler",    "model",       "view",       "controller", "settings",
    "urls",      "schema",   "migration",  "report",      "invoice",    "backup",     "dump",
    "export",    "photo",    "screenshot", "notes",       "todo",       "icon",       "logo",
    "banner",    "style",    "theme",      "font",        "layout",     "widget",     "button",
    "window",    "dialog",   "menu",       "toolbar",     "cache",      "session",    "token",
    "user",      "account",  "order",      "product",     "cart",       "payment",    "shipping",
    "catalog",   "search",   "filter",     "sort",        "query",      "result",     "error",
    "warning",   "debug",    "trace",      "metrics",     "status",     "health",     "version",
    "release",   "build",    "deploy",     "install",     "upgrade",    "service",    "daemon",
    "worker",    "queue",    "task",       "job",         "cron",       "timer",      "socket",
    "stream",    "buffer",   "reader",     "writer",      "encoder",    "decoder",    "codec",
    "format",    "messages", "strings",    "test_parser", "test_utils", "conftest"};

// No extension begins with another (no "c" beside "cc", no "js" beside "json").
constexpr std::array<std::string_view, 37> kPathExts = {
    "cc",   "hpp", "rs",   "go",  "py",   "txt", "gz", "mo",      "png",     "svg",
    "html", "css", "json", "xml", "conf", "so",  "md", "yaml",    "toml",    "sql",
    "jpg",  "pdf", "deb",  "tar", "zip",  "log", "sh", "service", "desktop", "pem",
    "ini",  "csv", "ttf",  "wav", "am",   "el",  "po"};
static_assert(prefix_free(kPathExts), "an extension of the paths begins with another one");

// True when no word of the set holds a dot or a slash.
template <std::size_t N>
constexpr bool plain_words(const std::array<std::string_view, N>& words) {
  for (auto w : words) {
    if (w.find_first_of("./") != std::string_view::npos) return false;
  }
  return true;
}
static_assert(plain_words(kDirectoryWords) && plain_words(kLongDirectoryWords) &&
                  plain_words(kProjects) && plain_words(kProjectPrefixes) &&
                  plain_words(kProjectSuffixes) && plain_words(kLocales) &&
                  plain_words(kIconSizes) && plain_words(kNumbered) && plain_words(kFileWords) &&
                  plain_words(kPathExts),
              "a word of the paths holds a dot or a slash");

// "2026-12-01", "2026-12" or "2026": a date between 2019 and 2026.
std::string path_date(Random& r) {
  std::string s;
  append_number(s, 2019 + r.below(8), 4);
  const std::uint64_t parts = r.below(10);
  if (parts < 2) return s;
  s += '-';
  append_number(s, 1 + r.below(12), 2);
  if (parts < 4) return s;
  s += '-';
  append_number(s, 1 + r.below(28), 2);
  return s;
}

// aurora, libcartografo-dev, python3-faro
std::string project_name(Random& r) {
  std::string s(r.pick(kProjectPrefixes));
  s += r.pick(kProjects);
  s += r.pick(kProjectSuffixes);
  return s;
}

// share, LC_MESSAGES, aurora-server, de, 2026-12-01, release-14, 48x48
std::string directory_name(Random& r) {
  const std::uint64_t kind = r.below(100);
  if (kind < 34) return std::string(r.pick(kDirectoryWords));
  if (kind < 42) return std::string(r.pick(kLongDirectoryWords));
  if (kind < 68) return project_name(r);
  if (kind < 76) return std::string(r.pick(kLocales));
  if (kind < 88) return path_date(r);
  if (kind < 94) {
    std::string s(r.pick(kNumbered));
    append_number(s, 1 + r.below(40), 1);
    return s;
  }
  return std::string(r.pick(kIconSizes));
}

// One file name with one dot: index.html, test_parser.py, cart-order-status.json, IMG_2041.jpg,
// 2026-12-01_dump.sql, Readme.md, 3f9a0c1d2e.gz
std::string file_name(Random& r) {
  std::string s;
  const std::uint64_t kind = r.below(100);
  if (kind < 12) {
    s = r.pick(kFileWords);
  } else if (kind < 50) {
    const char separator = r.chance(50) ? '_' : '-';
    s = r.pick(kFileWords);
    s += separator;
    s += r.pick(kFileWords);
    if (kind >= 40) (s += separator) += r.pick(kFileWords);
  } else if (kind < 65) {
    s = project_name(r);
    s += '-';
    s += r.pick(kFileWords);
  } else if (kind < 80) {
    s = r.pick(kFileWords);
    const int digits = 1 + static_cast<int>(r.below(3));
    append_number(s, r.below(1000), digits);
  } else if (kind < 87) {
    s = r.chance(50) ? "IMG_" : "DSC_";
    append_number(s, r.below(10000), 4);
  } else if (kind < 97) {
    s = path_date(r);
    s += '_';
    s += r.pick(kFileWords);
  } else {
    const std::uint64_t digits = 8 + r.below(9);
    for (std::uint64_t i = 0; i < digits; ++i) s += "0123456789abcdef"[r.below(16)];
  }
  const std::uint64_t style = r.below(100);
  if (style < 12) {
    s = capitalised(s);
  } else if (style < 16) {
    s = uppered(s);
  }
  const std::string_view ext = r.pick(kPathExts);
  s += '.';
  s += r.chance(3) ? uppered(ext) : std::string(ext);
  return s;
}

// Files in one directory: mostly a few, some dozens, a tenth of the directories a hundred or so.
std::size_t file_count(Random& r) {
  const std::uint64_t kind = r.below(100);
  if (kind < 55) return 1 + r.below(8);
  if (kind < 90) return 8 + r.below(24);
  return 32 + r.below(120);
}

// Subdirectories of a directory at depth: fewer deeper down, so that most files lie 3 to 6
// deep, and fewer as its path leaves less room.
std::size_t subdirectory_count(Random& r, int depth, std::size_t path_size) {
  if (depth < kMinFileDepth) return 2 + r.below(5);
  if (path_size + 12 > kMaxDirectory) return r.below(2);
  if (depth < 4) return r.below(6);
  if (depth < 5) return r.below(4);
  return r.chance(depth < 6 ? 60 : 40) ? 1 : 0;
}

// Up to n names drawn by draw, of min_size to max_size bytes, distinct in lower case, sorted
// as a listing sorts them; fewer when draws keep failing.
template <typename Draw>
std::vector<std::string> entries(std::size_t n, std::size_t min_size, std::size_t max_size,
                                 Draw draw) {
  std::vector<std::string> names;
  std::vector<std::string> taken;
  for (std::size_t tries = 0; names.size() < n && tries < 4 * n + 16; ++tries) {
    std::string s = draw();
    if (s.size() < min_size || s.size() > max_size) continue;
    std::string key = lowered(s);
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
    taken.push_back(std::move(key));
    names.push_back(std::move(s));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The files of a tree in the order of its listing: each directory's files, sorted, then its
// subdirectories in turn, each listed whole.
class Tree {
 public:
  Tree(Random& r, std::size_t count) : r_(r), count_(count) { files_.reserve(count); }

  // The first count files below root, which is depth directories deep, in as many directories
  // of root as that takes.
  std::vector<std::string> list(std::string_view root, int depth) {
    std::unordered_set<std::string> taken;
    std::string path(root);
    while (files_.size() < count_) {
      // A root holds more directories than there are names: the later ones are numbered.
      const std::string base = directory_name(r_);
      std::string name = base;
      for (std::uint64_t k = 2; !taken.insert(lowered(name)).second; ++k) {
        name = base + '_';
        append_number(name, k, 1);
      }
      path += name;
      path += '/';
      directory(path, depth + 1);
      path.resize(root.size());
    }
    return std::move(files_);
  }

 private:
  void directory(std::string& path, int depth) {
    if (depth >= kMinFileDepth) {
      const std::size_t min_size = path.size() < kMinPath ? kMinPath - path.size() : 1;
      for (std::string& name : entries(file_count(r_), min_size, kMaxPath - path.size(),
                                       [&] { return file_name(r_); })) {
        if (files_.size() == count_) return;
        files_.push_back(path + name);
      }
    }
    if (depth == kMaxDepth || path.size() + 2 > kMaxDirectory) return;
    const std::size_t size = path.size();
    for (const std::string& name :
         entries(subdirectory_count(r_, depth, size), 1, kMaxDirectory - size - 1,
                 [&] { return directory_name(r_); })) {
      if (files_.size() == count_) return;
      path += name;
      path += '/';
      directory(path, depth + 1);
      path.resize(size);
    }
  }

  Random& r_;
  std::size_t count_;
  std::vector<std::string> files_;
};

// Writes the bytes to the file; false on any failure.
bool write_bytes(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "genlists: cannot write %s\n", path);
  return static_cast<bool>(out);
}

// Writes the names with CR LF line ends; false on any failure.
bool write_list(const char* path, const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& n : names) {
    bytes += n;
    bytes += "\r\n";
  }
  return write_bytes(path, bytes);
}

bool parse_number(const char* text, std::uint64_t& value) {
  const std::string_view s(text);
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size();
}

// The plain lists: count names, the second a shuffled copy with a tenth removed, a tenth added
// and a twentieth changed in case.
int plain_lists(std::uint64_t count, const char* path1, const char* path2, std::uint64_t seed) {
  Random r(seed);
  std::unordered_set<std::string> taken;
  taken.reserve(count + count / 5);
  std::vector<std::string> first;
  first.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) first.push_back(new_name(r, taken));

  // Which names of the first list are removed from the second and which change case.
  std::vector<std::size_t> order(first.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  r.shuffle(order);
  const std::size_t removed = count / 10;
  const std::size_t recased_count = count / 20;
  const std::size_t added = count / 10;

  std::vector<std::string> second;
  second.reserve(count - removed + added);
  for (std::size_t k = removed; k < order.size(); ++k) {
    const std::string& name = first[order[k]];
    second.push_back(k < removed + recased_count ? recased(r, name) : name);
  }
  for (std::size_t k = 0; k < added; ++k) second.push_back(new_name(r, taken));
  r.shuffle(second);

  if (!write_list(path1, first) || !write_list(path2, second)) return 1;
  std::printf("genlists: %zu names in %s, %zu in %s (%zu removed, %zu added, %zu recased)\n",
              first.size(), path1, second.size(), path2, removed, added, recased_count);
  return 0;
}

// True when the path has the length of the lists and its one dot after the "./" is in its file
// name: directory names have none, so no path is a proper prefix of another (with the prefix
// free extensions and the names distinct in each directory) and prefix and equality agree.
bool keeps_rules(std::string_view p) {
  const std::size_t dot = p.find('.', 2);
  return p.size() >= kMinPath && p.size() <= kMaxPath && p.substr(0, 2) == "./" &&
         dot != std::string_view::npos && dot > p.rfind('/') &&
         p.find('.', dot + 1) == std::string_view::npos;
}

// The path lists: count paths of a tree in the listing's order (below kCommonRoot when
// common_root); the second list the same paths shuffled, one in a hundred removed, one in two
// hundred new and one in twenty upper-cased.
int path_lists(std::uint64_t count, const char* path1, const char* path2, std::uint64_t seed,
               bool common_root) {
  Random r(seed);
  const std::size_t added = count / 200;
  const std::size_t removed = count / 100;
  const std::size_t upper = count / 20;
  Tree tree(r, count + added);
  const std::vector<std::string> all =
      common_root ? tree.list(kCommonRoot, kCommonRootDepth) : tree.list("./", 0);

  // The new paths are taken from the same tree, so that they keep to its rules.
  enum class Role : unsigned char { both, second_only, first_only, upper_in_second };
  std::vector<Role> role(all.size(), Role::both);
  std::vector<std::size_t> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  r.shuffle(order);
  for (std::size_t k = 0; k < added + removed + upper; ++k) {
    role[order[k]] = k < added             ? Role::second_only
                     : k < added + removed ? Role::first_only
                                           : Role::upper_in_second;
  }

  std::string bytes;
  std::size_t names = 0;
  std::size_t length = 0;
  std::size_t shared = 0;
  std::size_t shared_in_range = 0;
  std::string_view previous;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& p = all[i];
    if (!keeps_rules(p)) {
      std::fprintf(stderr, "genlists: the path %s breaks the rules of the lists\n", p.c_str());
      return 3;
    }
    if (role[i] == Role::second_only) continue;
    std::size_t common = 0;
    while (common < previous.size() && common < p.size() && previous[common] == p[common]) {
      ++common;
    }
    if (names > 0) {
      shared += common;
      if (common >= 15 && common <= 60) ++shared_in_range;
    }
    previous = p;
    ++names;
    length += p.size();
    bytes += p;
    bytes += "\r\n";
  }
  if (!write_bytes(path1, bytes)) return 1;

  std::vector<std::size_t> second;
  second.reserve(all.size() - removed);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (role[i] != Role::first_only) second.push_back(i);
  }
  r.shuffle(second);
  bytes.clear();
  for (std::size_t i : second) {
    bytes += role[i] == Role::upper_in_second ? uppered(all[i]) : all[i];
    bytes += "\r\n";
  }
  if (!write_bytes(path2, bytes)) return 1;
  const double pairs = names > 1 ? static_cast<double>(names - 1) : 1.0;
  std::printf(
      "genlists: %zu paths in %s, %zu in %s (%zu removed, %zu added, %zu upper-cased); "
      "%.1f bytes a path, %.1f shared with the one before, %.0f%% of them 15 to 60\n",
      names, path1, second.size(), path2, removed, added, upper,
      static_cast<double>(length) / static_cast<double>(names ? names : 1),
      static_cast<double>(shared) / pairs, 100.0 * static_cast<double>(shared_in_range) / pairs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --paths and --paths-root choose the path lists, the second all below one root.
  int first_argument = 1;
  bool paths = false;
  bool common_root = false;
  if (argc > 1 &&
      (std::string_view(argv[1]) == "--paths" || std::string_view(argv[1]) == "--paths-root")) {
    paths = true;
    common_root = std::string_view(argv[1]) == "--paths-root";
    first_argument = 2;
  }
  const int given = argc - first_argument;
  std::uint64_t count = 0;
  std::uint64_t seed = 1;
  if (given < 3 || given > 4 || !parse_number(argv[first_argument], count) || count == 0 ||
      (given == 4 && !parse_number(argv[first_argument + 3], seed))) {
    std::fprintf(stderr, "usage: genlists [--paths | --paths-root] N dir.txt dir2.txt [seed]\n");
    return 2;
  }
  const char* path1 = argv[first_argument + 1];
  const char* path2 = argv[first_argument + 2];
  return paths ? path_lists(count, path1, path2, seed, common_root)
               : plain_lists(count, path1, path2, seed);
}
