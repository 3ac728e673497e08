#include "tool/motore/indice.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tavo {
namespace {

// Contents laid end to end in one buffer, with the margin past the last one.
struct Buffer {
  std::string byte;
  std::vector<std::uint32_t> inizi;
  std::vector<std::string> testi;
  void metti(const std::string& s) {
    inizi.push_back(static_cast<std::uint32_t>(byte.size()));
    byte += s;
    testi.push_back(s);
  }
  void chiudi() { byte.append(kMargine, '\0'); }
  Voce voce_di(std::size_t i) const {
    return voce(byte.data(), inizi[i], static_cast<int>(testi[i].size()));
  }
};

TEST(Indice, FindsExactlyTheContentsAddedWhateverTheirHashes) {
  Buffer b;
  for (const char* s : {"alfa", "alfabeto", "beta", "gamma", "x"}) b.metti(s);
  b.metti(std::string("alfa\0", 5));
  b.metti(std::string(100, 'z'));
  b.chiudi();
  // Every content gets the same hash: only the bytes and the lengths can tell them apart.
  Indice indice(b.byte.data(), b.testi.size());
  const std::uint64_t h = 42;
  for (std::size_t i = 0; i < b.testi.size(); i += 2)
    indice.metti(h, b.inizi[i], static_cast<int>(b.testi[i].size()));
  for (std::size_t i = 0; i < b.testi.size(); ++i) {
    SCOPED_TRACE(b.testi[i]);
    const std::string copia = b.testi[i] + std::string(kMargine, '\0');
    const int lung = static_cast<int>(b.testi[i].size());
    EXPECT_EQ(indice.trova(h, copia.data(), lung), i % 2 == 0);
    // Another hash, in the bits that the table keeps, finds nothing.
    EXPECT_FALSE(indice.trova(h ^ std::uint64_t{1} << 50, copia.data(), lung));
    // The three steps: a first candidate that does not hold the content leaves it to trova.
    indice.chiedi(h);
    const std::uint64_t c = indice.candidato(h, lung);
    const bool preso =
        c != 0 && (indice.conferma(c, copia.data(), lung) || indice.trova(h, copia.data(), lung));
    EXPECT_EQ(preso, i % 2 == 0);
  }
}

TEST(Indice, ThreadsAddingTheSameContentsAtOnceLoseNone) {
  // Every thread adds every content, in its own order, under a few hashes that collide.
  Buffer b;
  for (int i = 0; i < 3000; ++i) b.metti("nome" + std::to_string(i));
  b.chiudi();
  auto hash = [](std::size_t i) { return std::uint64_t{i % 7} * 0x9E3779B97F4A7C15; };
  Indice indice(b.byte.data(), b.testi.size());
  std::vector<std::thread> fili;
  for (std::size_t f = 0; f < 4; ++f) {
    fili.emplace_back([&, f] {
      for (std::size_t k = 0; k < b.testi.size(); ++k) {
        const std::size_t i = (k * (2 * f + 1) + f) % b.testi.size();
        indice.metti(hash(i), b.inizi[i], static_cast<int>(b.testi[i].size()));
      }
    });
  }
  for (std::thread& t : fili) t.join();
  for (std::size_t i = 0; i < b.testi.size(); ++i) {
    const std::string copia = b.testi[i] + std::string(kMargine, '\0');
    ASSERT_TRUE(indice.trova(hash(i), copia.data(), static_cast<int>(b.testi[i].size())))
        << b.testi[i];
  }
  const std::string altro = "nome3000" + std::string(kMargine, '\0');
  EXPECT_FALSE(indice.trova(hash(3000), altro.data(), 8));
}

TEST(Impronta, SameBytesSameHashWhereverTheyLie) {
  Buffer a;
  Buffer b;
  b.metti("ciao");
  const std::string base(99, 'q');
  std::vector<std::string> testi = {
      "", "a", "abcdefgh", "abcdefghi", std::string(16, 'k'), std::string(17, 'k'), base};
  // The same long content changed at one place, before and past the keys' 16 bytes.
  for (std::size_t pos : {0, 7, 8, 15, 16, 23, 98}) {
    std::string s = base;
    s[pos] = 'Q';
    testi.push_back(s);
  }
  for (const std::string& s : testi) {
    a.metti(s);
    b.metti(s);
  }
  a.chiudi();
  b.chiudi();
  for (std::size_t i = 0; i < testi.size(); ++i) {
    const Voce va = a.voce_di(i);
    const Voce vb = b.voce_di(i + 1);
    EXPECT_EQ(impronta(a.byte.data() + va.inizio, va), impronta(b.byte.data() + vb.inizio, vb));
    for (std::size_t k = 0; k < i; ++k) {
      const Voce vk = a.voce_di(k);
      EXPECT_NE(impronta(a.byte.data() + va.inizio, va), impronta(a.byte.data() + vk.inizio, vk))
          << i << " " << k;
    }
  }
}

}  // namespace
}  // namespace tavo
