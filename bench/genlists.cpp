// genlists: writes two lists of file names for the benchmarks.
//
//   genlists N dir.txt dir2.txt [seed]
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
  for (auto a : all) {
    for (auto b : all) {
      if (a != b && b.size() > a.size() && b.substr(0, a.size()) == a) return false;
    }
  }
  return true;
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

// Writes the names with CR LF line ends; false on any failure.
bool write_list(const char* path, const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& n : names) {
    bytes += n;
    bytes += "\r\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

bool parse_number(const char* text, std::uint64_t& value) {
  const std::string_view s(text);
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 0;
  std::uint64_t seed = 1;
  if (argc < 4 || argc > 5 || !parse_number(argv[1], count) || count == 0 ||
      (argc == 5 && !parse_number(argv[4], seed))) {
    std::fprintf(stderr, "usage: genlists N dir.txt dir2.txt [seed]\n");
    return 2;
  }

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

  if (!write_list(argv[2], first)) {
    std::fprintf(stderr, "genlists: cannot write %s\n", argv[2]);
    return 1;
  }
  if (!write_list(argv[3], second)) {
    std::fprintf(stderr, "genlists: cannot write %s\n", argv[3]);
    return 1;
  }
  std::printf("genlists: %zu names in %s, %zu in %s (%zu removed, %zu added, %zu recased)\n",
              first.size(), argv[2], second.size(), argv[3], removed, added, recased_count);
  return 0;
}
