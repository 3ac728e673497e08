#include "tool/motore/ordina.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tool/motore/fili.h"

namespace tavo {
namespace {

// Contents laid out in one buffer, with the margin that the keys read past the end.
struct Contenuti {
  std::string buffer;
  std::vector<Voce> voci;
  void metti(const std::string& s) {
    voci.push_back(Voce{});
    buffer += s;
    testi.push_back(s);
  }
  // Builds the Voci once every content is in (the buffer no longer moves).
  void chiudi() {
    buffer.append(kMargine, '\0');
    std::uint32_t inizio = 0;
    for (std::size_t i = 0; i < testi.size(); ++i) {
      voci[i] = voce(buffer.data(), inizio, static_cast<int>(testi[i].size()),
                     static_cast<std::uint32_t>(i));
      inizio += static_cast<std::uint32_t>(testi[i].size());
    }
  }
  std::vector<std::string> testi;
};

// Bytes compared as unsigned, a prefix first.
bool prima(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// Random contents that share long prefixes and differ in zeros, high bytes and lengths.
std::vector<std::string> a_caso(std::size_t n, unsigned seme) {
  std::mt19937 gen(seme);
  const std::string radici[] = {"",
                                "file",
                                "filename",
                                "filename_of_some_length_",
                                std::string(40, 'p'),
                                std::string(95, 'q')};
  const std::string byte = std::string(
      "\0\x01"
      "ab\x7F\x80\xFE",
      7);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string s = radici[gen() % std::size(radici)];
    const std::size_t coda = gen() % 4 == 0 ? gen() % 30 : gen() % 4;
    for (std::size_t k = 0; k < coda; ++k) s.push_back(byte[gen() % byte.size()]);
    s.resize(std::min<std::size_t>(s.size(), 100));
    out.push_back(s);
  }
  return out;
}

TEST(Ordina, SortsLikeAPlainByteComparison) {
  for (std::size_t n : {0, 1, 2, 50, 1023, 1024, 1025, 5000, 200000}) {
    SCOPED_TRACE(n);
    Contenuti c;
    for (const std::string& s : a_caso(n, static_cast<unsigned>(n))) c.metti(s);
    c.chiudi();
    ordina(c.voci.data(), c.voci.size(), c.buffer.data());
    std::vector<std::string> attesi = c.testi;
    std::stable_sort(attesi.begin(), attesi.end(), prima);
    std::vector<std::string> avuti;
    for (const Voce& v : c.voci) avuti.push_back(c.testi[v.numero()]);
    // Equal contents may come in any order among themselves; compare the contents.
    ASSERT_EQ(avuti, attesi);
    for (const Voce& v : c.voci)
      ASSERT_EQ(std::string(c.buffer.data() + v.inizio, v.lung()), c.testi[v.numero()]);
  }
}

// Sorted by keys on several threads or on one, the same contents, in the same order of keys.
TEST(Ordina, KeysSortTheSameOnSeveralThreads) {
  struct Caso {
    std::size_t n;
    int radici;  // how many distinct contents: 0 for random ones
  };
  for (const Caso k :
       {Caso{1000, 0}, Caso{140000, 0}, Caso{700000, 0}, Caso{300000, 1}, Caso{300000, 3}}) {
    SCOPED_TRACE(testing::Message() << k.n << " " << k.radici);
    Contenuti c;
    if (k.radici == 0) {
      for (const std::string& s : a_caso(k.n, static_cast<unsigned>(k.n))) c.metti(s);
    } else {
      for (std::size_t i = 0; i < k.n; ++i)
        c.metti(std::string("abcdefghijklmnopqrstu", 15 + i % k.radici));
    }
    c.chiudi();
    std::vector<Voce> uno = c.voci, molti = c.voci;
    ordina_chiavi(uno.data(), uno.size());
    // The parts given to poi: each sorted when given, together all of it in order, and no
    // chiave in two of them.
    std::vector<std::pair<std::size_t, std::size_t>> parti;
    std::mutex m;
    ordina_chiavi_insieme(molti.data(), molti.size(), [&](Voce* p, std::size_t q) {
      ASSERT_TRUE(std::is_sorted(p, p + q, [](const Voce& x, const Voce& y) {
        return x.chiave != y.chiave ? x.chiave < y.chiave : x.seconda < y.seconda;
      }));
      const std::lock_guard<std::mutex> g(m);
      parti.emplace_back(static_cast<std::size_t>(p - molti.data()), q);
    });
    std::sort(parti.begin(), parti.end());
    std::size_t dopo = 0;
    for (const auto& [da, q] : parti) {
      ASSERT_EQ(da, dopo);
      if (da > 0) {
        ASSERT_NE(molti[da - 1].chiave, molti[da].chiave);
      }
      dopo = da + q;
    }
    ASSERT_EQ(dopo, molti.size());
    auto chiavi = [](const std::vector<Voce>& v) {
      std::vector<std::tuple<std::uint64_t, std::uint64_t, int>> out;
      for (const Voce& x : v) out.emplace_back(x.chiave, x.seconda, x.lung());
      return out;
    };
    const auto attese = chiavi(uno);
    ASSERT_TRUE(std::is_sorted(attese.begin(), attese.end()));
    ASSERT_EQ(chiavi(molti), attese);
    auto numeri = [](std::vector<Voce> v) {
      std::vector<std::uint32_t> out;
      for (const Voce& x : v) out.push_back(x.numero());
      std::sort(out.begin(), out.end());
      return out;
    };
    ASSERT_EQ(numeri(molti), numeri(c.voci));
  }
}

// The parts cover the array in order, each within the bound unless its keys are all one.
TEST(Ordina, CutsIntoPartsThatSortOnTheirOwn) {
  struct Caso {
    std::size_t n, massimo;
    int radici;  // how many distinct contents: 0 for random ones
  };
  for (const Caso k : {Caso{0, 10, 0}, Caso{1, 0, 0}, Caso{5000, 100, 0}, Caso{5000, 5000, 0},
                       Caso{20000, 64, 3}, Caso{3000, 10, 1}}) {
    SCOPED_TRACE(testing::Message() << k.n << " " << k.massimo << " " << k.radici);
    Contenuti c;
    if (k.radici == 0) {
      for (const std::string& s : a_caso(k.n, static_cast<unsigned>(k.n))) c.metti(s);
    } else {
      for (std::size_t i = 0; i < k.n; ++i)
        c.metti(std::string("abcdefghijklmnopqrstu", 3 + 7 * (i % k.radici)));
    }
    c.chiudi();
    const std::vector<Tratto> parti = dividi(c.voci.data(), c.voci.size(), k.massimo);
    Voce* dopo = c.voci.data();
    for (const Tratto& t : parti) {
      ASSERT_EQ(t.da, dopo);
      ASSERT_TRUE(t.quanti() > 0 || k.n == 0);
      const bool una =
          std::all_of(t.da, t.a, [&](const Voce& v) { return v.chiave == t.da->chiave; });
      ASSERT_TRUE(t.quanti() <= std::max<std::size_t>(k.massimo, 1) || una);
      dopo = t.a;
    }
    ASSERT_EQ(dopo, c.voci.data() + c.voci.size());
    // Each part sorted on its own gives the whole array sorted.
    for (const Tratto& t : parti) ordina(t.da, t.quanti(), c.buffer.data());
    ASSERT_TRUE(std::is_sorted(c.voci.begin(), c.voci.end(), [&](const Voce& x, const Voce& y) {
      return confronta(c.buffer.data(), x, c.buffer.data(), y) < 0;
    }));
  }
}

// Large arrays are first cut on several threads: the parts come out the same way whatever
// order the Voci come in and however many processors there are, and none is lost.
TEST(Ordina, CutsLargeArraysOnSeveralThreads) {
  enum class Disposizione { a_caso, crescente, decrescente, un_primo_byte };
  constexpr std::size_t kN = 300000;
  for (const Disposizione d : {Disposizione::a_caso, Disposizione::crescente,
                               Disposizione::decrescente, Disposizione::un_primo_byte}) {
    Contenuti c;
    std::vector<std::string> testi = a_caso(kN, 7);
    if (d == Disposizione::un_primo_byte)
      for (std::string& s : testi) s = "z" + s.substr(0, 99);
    if (d == Disposizione::crescente) std::sort(testi.begin(), testi.end(), prima);
    if (d == Disposizione::decrescente)
      std::sort(testi.begin(), testi.end(),
                [](const std::string& a, const std::string& b) { return prima(b, a); });
    for (const std::string& s : testi) c.metti(s);
    c.chiudi();
    for (const unsigned processori : {0u, 1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(d) << " " << processori);
      std::vector<Voce> v = c.voci;
      std::vector<Tratto> parti;
      {
        // 0: eight threads asked for, none given.
        const ConFili fili(
            {.processori = processori == 0 ? 8 : processori, .nessuno = processori == 0});
        parti = dividi(v.data(), v.size(), kN / 32);
      }
      Voce* dopo = v.data();
      std::uint64_t massima = 0;  // the largest chiave of the parts before
      for (const Tratto& t : parti) {
        ASSERT_EQ(t.da, dopo);
        ASSERT_GT(t.quanti(), 0u);
        const auto [meno, piu] = std::minmax_element(
            t.da, t.a, [](const Voce& x, const Voce& y) { return x.chiave < y.chiave; });
        ASSERT_TRUE(t.quanti() <= kN / 32 || meno->chiave == piu->chiave);
        ASSERT_GE(meno->chiave, massima);
        massima = piu->chiave;
        dopo = t.a;
      }
      ASSERT_EQ(dopo, v.data() + v.size());
      std::vector<std::uint32_t> numeri;
      for (const Voce& x : v) numeri.push_back(x.numero());
      std::sort(numeri.begin(), numeri.end());
      for (std::uint32_t i = 0; i < kN; ++i) ASSERT_EQ(numeri[i], i);
    }
  }
}

// Contents below one shared prefix of every length around the keys' 8 and 16 bytes, the
// prefix alone among them, copies, zeros and high bytes after it: their keys moved past the
// shared bytes, cut, sorted part by part and put back, they come out sorted as strings, each
// once, with the keys of their first 16 bytes.
TEST(Ordina, SkipsTheBytesAllContentsShare) {
  const std::string radice =
      "./backup/2026-12-01/srv/usr/share/locale/de/LC_MESSAGES/python3-aurora-server/48x48/"
      "apps/icons-of-every-size/";
  for (const std::size_t comune : {0, 7, 8, 15, 16, 17, 24, 40, 64, 98}) {
    for (const std::size_t n : {2, 1500, 100000}) {
      SCOPED_TRACE(testing::Message() << comune << " " << n);
      Contenuti c;
      const std::string prima_parte = radice.substr(0, comune);
      std::vector<std::string> code = a_caso(n, static_cast<unsigned>(comune + n));
      code[0] = "";  // the shared bytes alone
      for (std::string& s : code) c.metti((prima_parte + "\x01" + s).substr(0, 100));
      c.chiudi();
      const std::vector<Voce> prima_dei_tagli = c.voci;
      std::vector<Voce> v = c.voci;
      const char* b = c.buffer.data();
      const Salto salto = salta_comune(v.data(), v.size(), b);
      // The shared bytes are those of the prefix and the byte after it.
      const std::size_t tutti = std::min<std::size_t>(comune + 1, 100);
      ASSERT_EQ(salto.d, tutti < 8 ? 0 : tutti < 16 ? 8 : static_cast<int>(tutti));
      const std::vector<Tratto> parti = dividi(v.data(), v.size(), n / 16);
      ASSERT_EQ(parti.front().da, v.data());
      ASSERT_EQ(parti.back().a, v.data() + v.size());
      for (std::size_t k = 0; k < parti.size(); ++k) {
        if (k > 0) {
          ASSERT_EQ(parti[k].da, parti[k - 1].a);
        }
        ordina_da(parti[k].da, parti[k].quanti(), b, salto.d);
        rimetti(parti[k].da, parti[k].quanti(), salto);
      }
      // Past the shared bytes the parts tell the contents apart: no part holds most of them.
      if (n == 100000) {
        ASSERT_GT(parti.size(), 4u);
      }
      std::vector<std::string> attesi = c.testi, avuti;
      std::sort(attesi.begin(), attesi.end(), prima);
      for (const Voce& x : v) {
        avuti.push_back(c.testi[x.numero()]);
        const Voce fresca = prima_dei_tagli[x.numero()];
        ASSERT_EQ(x.chiave, fresca.chiave);
        ASSERT_EQ(x.seconda, fresca.seconda);
      }
      ASSERT_EQ(avuti, attesi);
      // All on a few threads at once, when the shared bytes are 16 or more.
      std::vector<Voce> w = c.voci;
      ASSERT_EQ(ordina_comuni_insieme(w.data(), w.size(), b), tutti >= 16);
      if (tutti < 16) {
        ASSERT_TRUE(
            std::equal(w.begin(), w.end(), c.voci.begin(), [](const Voce& x, const Voce& y) {
              return x.chiave == y.chiave && x.seconda == y.seconda && x.numero() == y.numero();
            }));
        continue;
      }
      avuti.clear();
      for (const Voce& x : w) avuti.push_back(c.testi[x.numero()]);
      ASSERT_EQ(avuti, attesi);
    }
  }
}

TEST(Ordina, ComparesAndTestsPrefixesLikeStrings) {
  Contenuti c;
  for (const std::string& s : a_caso(600, 5)) c.metti(s);
  for (const char* s :
       {"", "a", "ab", "abcdefgh", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq"})
    c.metti(s);
  c.metti(std::string("abcdefgh\0", 9));
  c.metti(std::string("abcdefghijklmnop\0", 17));
  c.chiudi();
  const char* b = c.buffer.data();
  for (std::size_t i = 0; i < c.voci.size(); ++i) {
    for (std::size_t j = 0; j < c.voci.size(); ++j) {
      const std::string& x = c.testi[i];
      const std::string& y = c.testi[j];
      const int atteso = prima(x, y) ? -1 : prima(y, x) ? 1 : 0;
      const int avuto = confronta(b, c.voci[i], b, c.voci[j]);
      ASSERT_EQ((avuto > 0) - (avuto < 0), atteso)
          << testing::PrintToString(x) << " " << testing::PrintToString(y);
      ASSERT_EQ(inizia(b, c.voci[i], b, c.voci[j]),
                x.compare(0, y.size(), y) == 0 && x.size() >= y.size())
          << testing::PrintToString(x) << " " << testing::PrintToString(y);
    }
  }
}

}  // namespace
}  // namespace tavo
