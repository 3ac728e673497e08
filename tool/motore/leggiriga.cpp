#include "tool/motore/leggiriga.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/words.h"
#include "tool/motore/fili.h"
#include "tool/motore/minuscole.h"

namespace tavo {

namespace {

// A to Z become a to z; every other byte stays.
inline char minuscola(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return static_cast<char>(static_cast<unsigned>(u - 'A') < 26u ? u + ('a' - 'A') : u);
}

using console::bytes_equal;
using console::first_marked;
using console::kByteHighs;
using console::kByteOnes;
using console::kWordScan;
using console::load_word;
using console::zero_bytes;

// The eight bytes of w with A to Z lowercased.
inline std::uint64_t minuscole(std::uint64_t w) {
  const std::uint64_t h = w & ~kByteHighs;
  const std::uint64_t da_a = h + kByteOnes * (0x80 - 'A');     // high bit: at least 'A'
  const std::uint64_t oltre_z = h + kByteOnes * (0x7F - 'Z');  // high bit: past 'Z'
  return w | (da_a & ~oltre_z & ~w & kByteHighs) >> 2;
}

}  // namespace

bool apri_elenco(console::TextReader& elenco, const char* nome) {
  if (!elenco.open(nome)) return false;
  elenco.skip_prefix("\xEF\xBB\xBF");
  return true;
}

bool riapri_elenco(console::TextReader& elenco) {
  if (!elenco.rewind()) return false;
  elenco.skip_prefix("\xEF\xBB\xBF");
  return true;
}

bool stesso_file(const console::TextReader& elenco) {
  console::FileId ora;
  return elenco.id(ora) && ora == elenco.id_at_open();
}

std::string sforamento(int quale, unsigned char c) {
  std::string s(1, static_cast<char>('0' + quale));
  s += console::degree_sign();
  s += "Overflow c=";
  s += static_cast<char>(c);
  s += " i=";
  s += std::to_string(kRiga - 1);
  return s;
}

Record leggiriga(console::Console& con, console::TextReader& elenco, char (&riga)[kRiga],
                 int quale) {
  int p = 0;
  unsigned char c;
  for (;; ++p) {
    const int letto = elenco.get();
    c = letto == console::TextReader::kEnd ? kFine : static_cast<unsigned char>(letto);
    riga[p] = static_cast<char>(c);
    if (p > kRiga - 2) con.diagnostic(sforamento(quale, c));
    if (c == '\n' || c == kFine || p == kRiga - 1) break;
  }
  for (int i = 0; i <= p && riga[i] != '\0'; ++i) riga[i] = minuscola(riga[i]);
  return {riga, p, c};
}

bool taglia(char* testo, std::size_t n, bool fine, Record& r) {
  const std::size_t finestra = n < kRiga ? n : kRiga;
  // The 100th character as read, before the lowercasing.
  const unsigned char centesimo = n >= kRiga ? static_cast<unsigned char>(testo[kRiga - 1]) : 0;
  std::size_t a_capo = finestra;
  if constexpr (kWordScan) {
    // One pass, eight bytes at a time: find the newline and lowercase what comes before it,
    // up to the first NUL.
    bool nul = false;
    for (std::size_t i = 0; i < finestra; i += 8) {
      const std::uint64_t w = load_word(testo + i);
      std::uint64_t tocca =
          finestra - i >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * (finestra - i)) - 1;
      const std::uint64_t nl = bytes_equal(w, '\n') & tocca;
      if (nl) tocca = ((nl & -nl) >> 7) - 1;
      if (!nul) {
        if (const std::uint64_t z = zero_bytes(w) & tocca) {
          tocca = ((z & -z) >> 7) - 1;
          nul = true;
        }
        const std::uint64_t v = (w & ~tocca) | (minuscole(w) & tocca);
        std::memcpy(testo + i, &v, sizeof v);
      }
      if (nl) {
        a_capo = i + first_marked(nl);
        break;
      }
    }
  } else {
    if (const void* c = std::memchr(testo, '\n', finestra))
      a_capo = static_cast<std::size_t>(static_cast<const char*>(c) - testo);
    for (std::size_t i = 0; i < a_capo && testo[i] != '\0'; ++i) testo[i] = minuscola(testo[i]);
  }
  if (a_capo < finestra) {
    r.p = static_cast<int>(a_capo);
    r.ultimo = '\n';
  } else if (n >= kRiga) {
    r.p = kRiga - 1;
    r.ultimo = centesimo;
  } else if (fine) {
    r.p = static_cast<int>(n);
    r.ultimo = kFine;
  } else {
    return false;
  }
  r.testo = testo;
  return true;
}

std::size_t taglia_molti(char* testo, std::size_t n, std::uint32_t* fini, std::size_t quanti) {
  std::size_t k = 0;
  std::size_t inizio = 0;  // where the next record starts
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixty-four bytes at a time: the marks of their newlines and their NULs, then one record
  // for each newline. A record stops the cut when it holds a NUL or is too long.
  const __m128i a_capo = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const auto marchi = [&](__m128i c, std::size_t at) {
    __m128i w[4];
    for (int j = 0; j < 4; ++j)
      w[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(testo + at + 16 * j));
    std::uint64_t m = 0;
    for (int j = 0; j < 4; ++j)
      m |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(w[j], c)))}
           << (16 * j);
    return m;
  };
  for (; i + 64 <= n && k < quanti; i += 64) {
    std::uint64_t m = marchi(a_capo, i);
    const std::uint64_t z = marchi(zero, i);
    const std::size_t nul = z ? i + static_cast<std::size_t>(__builtin_ctzll(z)) : SIZE_MAX;
    for (; m != 0 && k < quanti; m &= m - 1) {
      const std::size_t e = i + static_cast<std::size_t>(__builtin_ctzll(m));
      if (nul < e || e - inizio > kRiga - 1) goto taglio;
      fini[k++] = static_cast<std::uint32_t>(e);
      inizio = e + 1;
    }
    // The open record holds a NUL, or is too long already.
    if (k < quanti && (z != 0 || i + 64 - inizio > kRiga - 1)) goto taglio;
  }
#endif
  for (; i < n && k < quanti; ++i) {
    if (testo[i] == '\0' || i - inizio > kRiga - 1) break;
    if (testo[i] == '\n') {
      fini[k++] = static_cast<std::uint32_t>(i);
      inizio = i + 1;
    }
  }
#if defined(__SSE2__)
taglio:
#endif
  // The records cut, lowercased: they hold no NUL, so every byte of them is.
  std::size_t j = 0;
#if defined(__SSE2__)
  for (; j + 16 <= inizio; j += 16) {
    __m128i* q = reinterpret_cast<__m128i*>(testo + j);
    _mm_storeu_si128(q, minuscole16(_mm_loadu_si128(q)));
  }
#endif
  for (; j < inizio; ++j) testo[j] = minuscola(testo[j]);
  return k;
}

std::size_t stima_righe(const char* s, std::size_t n) {
  // A record ends at a newline or after 100 bytes; one more may end with the list. Newlines
  // are counted eight bytes at a time, some bytes after a newline perhaps counted too.
  std::size_t righe = n / kRiga + 1;
  std::size_t i = 0;
  if constexpr (kWordScan) {
    for (; i + 8 <= n; i += 8)
      // The marks of the newlines, summed in the top byte.
      righe += (bytes_equal(load_word(s + i), '\n') >> 7) * kByteOnes >> 56;
  }
  for (; i < n; ++i) righe += s[i] == '\n';
  return righe;
}

std::vector<std::size_t> stima_righe_a_pezzi(const char* s, std::size_t n, std::size_t pezzi) {
  pezzi = std::max<std::size_t>(pezzi, 1);
  std::vector<std::size_t> righe(pezzi);
  // Handed out one at a time, so that a thread that shares its processor takes fewer.
  std::atomic<std::size_t> prossimo{0};
  in_parallelo(fili_per(n, std::size_t{1} << 20), [&](unsigned) {
    for (std::size_t k; (k = prossimo++) < pezzi;) {
      const std::size_t da = n / pezzi * k, a = k + 1 == pezzi ? n : n / pezzi * (k + 1);
      righe[k] = stima_righe(s + da, a - da);
    }
  });
  return righe;
}

Spazio<char> Lettore::memoria(const console::TextReader& elenco, std::size_t blocco) {
  // A small file needs no more than its size (it may still grow: that takes more blocks).
  return memoria(std::min(blocco, elenco.size() + 1));
}

Spazio<char> Lettore::memoria(std::size_t blocco) {
  assert(blocco >= 1);
  return Spazio<char>(blocco + kRiga + kMargine, console::Pagine::piccole);
}

Lettore::Lettore(console::TextReader& elenco, std::size_t blocco)
    : Lettore(elenco, memoria(elenco, blocco)) {}

Lettore::Lettore(console::TextReader& elenco, Spazio<char> memoria)
    : Lettore([&elenco](char* out, std::size_t n) { return elenco.read(out, n); },
              std::move(memoria)) {}

Lettore::Lettore(Fonte fonte, Spazio<char> memoria)
    : fonte_(std::move(fonte)), capienza_(memoria.size() - kMargine), dati_(std::move(memoria)) {
  assert(dati_.size() > kRiga + kMargine);
}

bool Lettore::prossima(Record& r) {
  if (finita_) return false;
  if (coda_ == tagliate_) {
    base_ = pos_;
    coda_ = 0;
    tagliate_ = taglia_molti(dati_.dati() + pos_, len_ - pos_, fini_, kCoda);
  }
  if (coda_ < tagliate_) {
    const std::size_t a_capo = base_ + fini_[coda_++];
    r = {dati_.dati() + pos_, static_cast<int>(a_capo - pos_), '\n'};
    pos_ = a_capo + 1;
    return true;
  }
  if (!taglia(dati_.dati() + pos_, len_ - pos_, fine_, r)) return false;
  if (r.ultimo == kFine)
    finita_ = true;
  else
    pos_ += fino_al_prossimo(r);
  return true;
}

std::size_t Lettore::stima() const { return stima_righe(dati_.dati() + pos_, len_ - pos_); }

bool Lettore::ricarica() {
  if (finita_) return false;
  coda_ = tagliate_ = 0;
  char* d = dati_.dati();
  std::memmove(d, d + pos_, len_ - pos_);
  len_ -= pos_;
  pos_ = 0;
  if (!fine_) {
    const std::size_t letti = fonte_(d + len_, capienza_ - len_);
    // The list ends at its first 0xFF byte: leggiriga cannot tell it from the end.
    if (const void* ff = std::memchr(d + len_, kFine, letti)) {
      len_ = static_cast<std::size_t>(static_cast<const char*>(ff) - d);
      fine_ = true;
    } else {
      len_ += letti;
      if (len_ < capienza_) fine_ = true;
    }
  }
  std::memset(d + len_, 0, kMargine);
  return true;
}

}  // namespace tavo
