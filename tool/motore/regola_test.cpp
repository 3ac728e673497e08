#include "tool/motore/regola.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tool/motore/corsa.h"
#include "tool/motore/ordina.h"
#include "tool/motore/ordinati.h"
#include "tool/motore/prefissi.h"

namespace tavo {
namespace {

// The terminator of a record cut at 100 characters: it has none.
constexpr int kTaglio = -1;

// A record as read: its characters, then its terminator (a newline or the end mark), or 100
// characters and no terminator when it is cut.
struct Riga {
  std::string testo;
  int fine;
};
Riga riga(const std::string& s) { return {s, '\n'}; }
Riga ultima(const std::string& s) { return {s, kFine}; }
Riga tagliata(const std::string& s) { return {s, kTaglio}; }

// r put into buf as a read leaves it: its characters, its terminator (for a cut record its
// 100th character), and past it whatever buf held.
Record in_buffer(char (&buf)[kRiga], const Riga& r) {
  std::memcpy(buf, r.testo.data(), r.testo.size());
  if (r.fine == kTaglio) return {buf, kRiga - 1, static_cast<unsigned char>(r.testo.back())};
  const int p = static_cast<int>(r.testo.size());
  buf[p] = static_cast<char>(r.fine);
  return {buf, p, static_cast<unsigned char>(r.fine)};
}

// The rule as the tool defines it, position by position: uguali counts the positions from 0 to
// lung1 - 1, position 0 always examined, at which the two buffers agree.
bool letterale(const char (&riga1)[kRiga], int lung1, const char (&riga2)[kRiga]) {
  int uguali = 0;
  for (int q = 0; q == 0 || q < lung1; ++q) uguali += riga1[q] == riga2[q];
  return uguali == lung1;
}

struct Caso {
  std::string nome;
  Riga uno, due;
  bool trovato;
};

// Edge records: empty and end-only ones, cut ones, NULs inside, and names that agree up to
// either side of the keys' 8 and 16 bytes.
std::vector<Caso> casi() {
  const std::string a99(99, 'a');
  const std::string nul("a\0b", 3);
  std::vector<Caso> c = {
      {"an empty line against a name", riga(""), riga("abc"), true},
      {"an empty line against an empty line", riga(""), riga(""), false},
      {"an empty line against the end-only record", riga(""), ultima(""), true},
      {"the end-only record against a name", ultima(""), riga("abc"), true},
      {"the end-only record against an empty line", ultima(""), riga(""), true},
      {"the end-only record against the end-only record", ultima(""), ultima(""), false},
      {"a name against itself", riga("abc"), riga("abc"), true},
      {"a name against itself at the list's end", riga("abc"), ultima("abc"), true},
      {"the last name against itself", ultima("abc"), riga("abc"), true},
      {"a name against a longer one", riga("abc"), riga("abcd"), true},
      {"a longer name against a shorter one", riga("abcd"), riga("abc"), false},
      {"a name against an empty line", riga("a"), riga(""), false},
      {"a name against the end-only record", riga("a"), ultima(""), false},
      {"a NUL inside, against a longer name", riga(nul), riga(nul + "c"), true},
      {"a NUL inside, against the name cut at the NUL", riga(nul), riga("a"), false},
      {"a name against itself and a NUL", riga("ab"), riga(std::string("ab\0", 3)), true},
      {"a NUL at the end against the terminator", riga(std::string("ab\0", 3)), riga("ab"), false},
      {"cut: its 100th character takes no part", tagliata(a99 + "Z"), riga(a99), true},
      {"cut, against a record cut with another 100th", tagliata(a99 + "Z"), tagliata(a99 + "Y"),
       true},
      {"cut, against 98 of its characters", tagliata(a99 + "Z"), riga(a99.substr(1)), false},
      {"99 characters against a cut record", riga(a99), tagliata(a99 + "Z"), true},
      {"cut, its 99th character differing", tagliata(a99.substr(1) + "bZ"), tagliata(a99 + "Z"),
       false},
  };
  const std::string nome = "abcdefghijklmnopqrstuvwxyz0123456789-._~";
  for (const std::size_t k : {7, 8, 9, 15, 16, 17, 24, 25}) {
    const std::string n = std::to_string(k) + " bytes";
    const std::string testa = nome.substr(0, k);
    const std::string altra = nome.substr(0, k - 1) + "X";
    c.push_back({"the first " + n + " of a name", riga(testa), riga(nome), true});
    c.push_back({n + " against themselves", riga(testa), riga(testa), true});
    c.push_back({n + ", the last differing", riga(altra), riga(nome), false});
    c.push_back({n + " against one less", riga(testa), riga(testa.substr(0, k - 1)), false});
    c.push_back({n + " and a NUL against " + n, riga(testa + '\0'), riga(testa), false});
    c.push_back({n + " against them, a NUL and more", riga(testa), riga(testa + '\0' + "z"), true});
  }
  return c;
}

// The pair as two buffers: the first with what an earlier record left ('?'), the second over
// what the first left there, so that a stale byte past the second record's end would agree.
struct Coppia {
  char riga1[kRiga];
  char riga2[kRiga];
  Record r1, r2;
  explicit Coppia(const Caso& c) {
    std::memset(riga1, '?', kRiga);
    r1 = in_buffer(riga1, c.uno);
    std::memcpy(riga2, riga1, kRiga);
    r2 = in_buffer(riga2, c.due);
  }
};

TEST(Regola, TwoRecordsAnsweredAsTheLiteralRule) {
  for (const Caso& c : casi()) {
    SCOPED_TRACE(c.nome);
    const Coppia k(c);
    ASSERT_EQ(letterale(k.riga1, k.r1.p, k.riga2), c.trovato);
    EXPECT_EQ(corrisponde(k.r1, k.r2), c.trovato);
  }
}

// Each way's own form of the rule, for records with content, on the contents that it sees: the
// keys of Voci (the held list, the gathering), those of the external way's elements, the first
// list held, and the search of the held list sorted.
TEST(Regola, EveryWaysFormAnswersAsTheLiteralRule) {
  for (const Caso& c : casi()) {
    const Coppia k(c);
    const bool atteso = letterale(k.riga1, k.r1.p, k.riga2);
    const int lung1 = k.r1.p;
    const int n2 = k.r2.contenuto();
    if (lung1 == 0) continue;  // decided by its terminator, the same in every way
    SCOPED_TRACE(c.nome);
    // The two contents in one buffer, with the margin that keys read past the end.
    std::string buf = std::string(k.riga1, static_cast<std::size_t>(lung1)) +
                      std::string(k.riga2, static_cast<std::size_t>(n2)) +
                      std::string(kMargine, '\0');
    const char* b = buf.data();
    const Voce v1 = voce(b, 0, lung1);
    Voce v2 = voce(b, static_cast<std::uint32_t>(lung1), n2);
    EXPECT_EQ(inizia(b, v2, b, v1), atteso) << "Voci";

    Elemento e1{b, lung1}, e2{b + lung1, n2};
    chiavi_elemento(e1);
    chiavi_elemento(e2);
    EXPECT_EQ(inizia_con(e2, e1), atteso) << "elements of runs";

    Prefissi p(1);
    p.aggiungi(b, lung1, 0);
    p.prepara();
    p.contenuto2(b + lung1, n2);
    EXPECT_EQ(p.trovato(0), atteso) << "the first list held";

    // The held list keeps no empty content.
    const Ordinati ordinati(&v2, n2 > 0 ? 1 : 0, b);
    unsigned char trovato = 2;
    const Cercato cercato{&v1, &trovato};
    ordinati.trova(b, &cercato, 1);
    EXPECT_EQ(trovato, atteso) << "the held list sorted";
  }
}

}  // namespace
}  // namespace tavo
