/*
 * Compares the marks of Prefissi with what prova_liste::trovati gives for the same lists. The
 * helper prefissi() takes a fresh object through the order its calls need: every aggiungi,
 * prepara, the contents, then trovato for each number. Fixed cases, random lists and long NUL
 * chains all go through it.
 */
#include "tool/motore/prefissi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/prova_liste.h"

namespace tavo {
namespace {

using prova_liste::Lista;
using prova_liste::parola;

// Holds uno (numbered from 0, with numeri-uno.size() numbers never added), streams due, and
// gives what was found for every number.
std::vector<bool> prefissi(const Lista& uno, const Lista& due, std::size_t liberi = 0) {
  Prefissi p(uno.size() + liberi);
  // The object keeps pointers into uno, not copies, so uno must stay unchanged until the last
  // contenuto2.
  for (std::size_t i = 0; i < uno.size(); ++i)
    p.aggiungi(uno[i].data(), static_cast<int>(uno[i].size()), static_cast<std::uint32_t>(i));
  p.prepara();
  for (const std::string& c : due) p.contenuto2(c.data(), static_cast<int>(c.size()));
  std::vector<bool> trovato;
  // Numbers from uno.size() on keep kNessuno in dove_, so trovato gives false for them.
  for (std::size_t i = 0; i < uno.size() + liberi; ++i)
    trovato.push_back(p.trovato(static_cast<std::uint32_t>(i)));
  return trovato;
}

TEST(Prefissi, MarksEveryHeldPrefix) {
  struct Caso {
    const char* nome;
    Lista uno, due;
  };
  const Caso casi[] = {
      {"prefix found, longer not", {"file", "file1.txt", "fil"}, {"file1"}},
      {"a chain, the content ends inside it", {"a", "aa", "aaa", "aaaa"}, {"aab"}},
      {"chain with gaps held apart", {"a", "ab", "abc", "abd", "b"}, {"abd", "x"}},
      {"NUL is a byte like any other",
       {"a", std::string("a\0", 2), std::string("a\0\0", 3)},
       {std::string("a\0", 2)}},
      {"duplicates share the answer", {"ab", "ab", "ac", "ab"}, {"abz"}},
      {"high bytes", {"\x80", "\xFE", "\xFE\xFE"}, {"\xFE\x80"}},
      {"empty contents match nothing", {"a"}, {"", ""}},
      {"nothing streamed", {"a", "b"}, {}},
      {"nothing held", {}, {"a"}},
      {"held record longer than the content", {"abc"}, {"ab"}},
      {"the last record not greater is no prefix, an ancestor is", {"a", "ab", "abc\x01"}, {"abd"}},
  };
  // In the last case the search for "abd" stops at "abc\x01", which shares 2 bytes with it;
  // climbing padre then marks "ab" and "a".
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(prefissi(c.uno, c.due, 2), prova_liste::trovati(c.uno, c.due, 2));
  }
}

TEST(Prefissi, RandomListsSmallAndLarge) {
  std::mt19937 caso(3);
  for (int giro = 0; giro < 60; ++giro) {
    SCOPED_TRACE(giro);
    // Later rounds may draw 0: the loop that extends held records then runs no times, so its
    // modulo never divides by zero.
    const int n1 = giro < 20 ? 1 + giro % 10 : static_cast<int>(caso() % 600);
    Lista uno, due;
    for (int k = 0; k < n1; ++k) uno.push_back(parola(caso, 1, 99));
    for (int k = 0; k < 500; ++k) due.push_back(parola(caso, 0, 100));
    // Some contents that extend held records, so long chains are marked too.
    for (int k = 0; k < n1 / 2; ++k) due.push_back(uno[caso() % uno.size()] + parola(caso, 0, 1));
    EXPECT_EQ(prefissi(uno, due, 3), prova_liste::trovati(uno, due, 3));
  }
}

TEST(Prefissi, NulHeavyChains) {
  Lista uno, due;
  // Each record is the padre of the next. For k = 9 below, the search lands on the 99-byte record
  // and climbs to the 10-byte one.
  for (int k = 0; k < 99; ++k) uno.push_back(std::string("a") + std::string(k, '\0'));
  for (int k = 0; k < 100; k += 9) due.push_back(std::string("a") + std::string(k, '\0') + "b");
  due.push_back(std::string(100, '\0'));
  EXPECT_EQ(prefissi(uno, due), prova_liste::trovati(uno, due));
}

}  // namespace
}  // namespace tavo
