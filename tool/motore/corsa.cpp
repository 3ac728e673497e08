#include "tool/motore/corsa.h"

#include <iterator>

namespace tavo {

namespace {

// The last sample less than da: no element before it is as large as da. (One equal to da may
// have copies of da before it, which belong to the range that starts at da.)
std::uint64_t inizio(const Corsa& c, const std::string* da) {
  if (!da) return c.da;
  auto dopo = std::lower_bound(c.campioni.begin(), c.campioni.end(), *da,
                               [](const Campione& k, const std::string& x) { return k.s < x; });
  return dopo == c.campioni.begin() ? c.da : std::prev(dopo)->pos;
}

}  // namespace

LettoreCorsa::LettoreCorsa(const Temporaneo& f, const Corsa& c, TipoCorsa t, std::size_t buffer,
                           const std::string* da, const std::string* fino)
    : f_(f),
      tipo_(t),
      buf_(std::max(buffer, kBufferMin) + kChiavi),
      letto_(inizio(c, da)),
      fine_(c.a),
      da_(da),
      fino_(fino) {}

LettoreCorsa::Limite::Limite(const std::string* s) : c(s != nullptr) {
  if (!c) return;
  std::memcpy(bytes, s->data(), std::min(s->size(), sizeof bytes - kChiavi));
  e.s = bytes;
  e.n = static_cast<int>(std::min<std::size_t>(s->size(), kContenuto));
  chiavi_elemento(e);
}

bool LettoreCorsa::prossimo(Elemento& e) {
  for (;;) {
    if (lim_ - pos_ < kElementoMax && letto_ < fine_) ricarica();
    if (pos_ == lim_) return false;
    pos_ += leggi_elemento(tipo_, buf_.dati() + pos_, e);
    if (da_.c) {
      if (precede(tipo_, e, da_.e)) continue;
      da_.c = false;
    }
    if (fino_.c && !precede(tipo_, e, fino_.e)) {
      pos_ = lim_, letto_ = fine_;
      return false;
    }
    return true;
  }
}

void LettoreCorsa::ricarica() {
  std::memmove(buf_.dati(), buf_.dati() + pos_, lim_ - pos_);
  lim_ -= pos_;
  pos_ = 0;
  const std::size_t k = static_cast<std::size_t>(
      std::min<std::uint64_t>(buf_.size() - kChiavi - lim_, fine_ - letto_));
  f_.leggi(buf_.dati() + lim_, k, letto_);
  letto_ += k;
  lim_ += k;
  // The keys of the last elements are read past them: bytes that were never read stay unset.
  std::memset(buf_.dati() + lim_, 0, kChiavi);
}

}  // namespace tavo
