#include "tool/motore/prefisso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tavo {
namespace {

// The bytes of s in a buffer of their size: a read past them is one past the allocation, which
// the sanitizers report.
std::unique_ptr<char[]> a_misura(const std::string& s) {
  auto p = std::make_unique<char[]>(s.size());
  std::copy(s.begin(), s.end(), p.get());
  return p;
}

// The count against a byte-by-byte one, wherever the first difference lies in the words read
// eight bytes at a time, and where one content ends inside the other.
TEST(Prefisso, CountsTheBytesTwoContentsShare) {
  const std::string base = "backup/2026-12-01/srv/usr/share/locale/de/LC_MESSAGES/x.mo";
  for (std::size_t n = 0; n <= base.size(); ++n) {
    for (std::size_t diversa = 0; diversa <= n; ++diversa) {
      std::string a = base.substr(0, n), b = a;
      if (diversa < n) b[diversa] = static_cast<char>(b[diversa] ^ 0x80);
      for (const std::size_t corta : {n, diversa}) {
        SCOPED_TRACE(testing::Message() << n << " " << diversa << " " << corta);
        const std::string c = b.substr(0, corta);
        std::size_t atteso = 0;
        while (atteso < std::min(a.size(), c.size()) && a[atteso] == c[atteso]) ++atteso;
        const int na = static_cast<int>(a.size()), nc = static_cast<int>(c.size());
        const auto pa = a_misura(a), pc = a_misura(c);
        ASSERT_EQ(prefisso_comune(pa.get(), na, pc.get(), nc), static_cast<int>(atteso));
        ASSERT_EQ(prefisso_comune(pc.get(), nc, pa.get(), na), static_cast<int>(atteso));
      }
    }
  }
}

}  // namespace
}  // namespace tavo
