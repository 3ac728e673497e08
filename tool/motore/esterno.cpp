#include "tool/motore/esterno.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "console/memory.h"
#include "tool/motore/fili.h"
#include "tool/motore/ordina.h"
#include "tool/motore/temporaneo.h"

namespace tavo {

namespace {

// Longest content of the second list, and the most bytes one record takes in a run file.
constexpr int kContenuto = 100;
constexpr std::size_t kRecordMax = 1 + kContenuto + 8;

// How many records ahead the bytes of a record in a sorted run are asked for: in sorted order
// they lie anywhere in memory.
constexpr std::ptrdiff_t kAvanti = 16;

// Bytes of a run between two of its samples, at the least; and the most samples of a run, so
// that they stay few however large the lists.
constexpr std::uint64_t kPasso = 64 << 10;
constexpr std::uint64_t kCampioni = 256;

std::uint64_t passo(std::uint64_t lunghezza) { return std::max(kPasso, lunghezza / kCampioni + 1); }

// Least sizes, so that tiny Misure still make progress.
constexpr std::size_t kBufferMin = 512;
constexpr std::size_t kCorsaMin = 256;
constexpr std::size_t kMemoriaMin = 16 << 10;

// What a run file holds: contents of the second list ([n][bytes]), records of the first list
// ([n][bytes][numero]), or the numbers of the records found missing ([numero]).
enum class Tipo { contenuti, record, numeri };

// One record as the merges see it; s stays valid until its source gives the next one.
struct Rec {
  const char* s = nullptr;
  int n = 0;
  std::uint64_t numero = 0;
};

// Bytes compared as unsigned, a prefix before its extensions.
int confronta(const Rec& a, const Rec& b) {
  const int c = std::memcmp(a.s, b.s, static_cast<std::size_t>(std::min(a.n, b.n)));
  return c != 0 ? c : a.n - b.n;
}

bool inizia(const Rec& c, const Rec& x) {
  return c.n >= x.n && std::memcmp(c.s, x.s, static_cast<std::size_t>(x.n)) == 0;
}

bool meno(Tipo t, const Rec& a, const Rec& b) {
  return t == Tipo::numeri ? a.numero < b.numero : confronta(a, b) < 0;
}

// Runs fai(k) for every k below n on fili threads, the largest first as peso(k) tells.
template <class P, class F>
void per_ognuno(unsigned fili, std::size_t n, P&& peso, F&& fai) {
  std::vector<std::size_t> ordine(n);
  std::iota(ordine.begin(), ordine.end(), std::size_t{0});
  std::sort(ordine.begin(), ordine.end(),
            [&](std::size_t x, std::size_t y) { return peso(x) > peso(y); });
  std::atomic<std::size_t> prossima{0};
  std::atomic<bool> fermo{false};
  in_parallelo(static_cast<unsigned>(std::min<std::size_t>(fili, n)), [&](unsigned) {
    try {
      for (std::size_t k; !fermo && (k = prossima++) < n;) fai(ordine[k]);
    } catch (...) {
      fermo = true;
      throw;
    }
  });
}

// The Voci of a run gathered, each with where its bytes are, its length, and as its number 1 for
// a record of the first list (whose number follows its bytes), 0 for a content of the second:
// their keys set, cut into parts that sort on their own, in order, a large run into several so
// that several threads can sort it.
std::vector<Tratto> dividi_corsa(const char* base, Voce* da, Voce* a, unsigned fili,
                                 std::size_t parallelo) {
  const std::size_t n = static_cast<std::size_t>(a - da);
  for (Voce* r = da; r < a; ++r) *r = voce(base, r->inizio, r->lung(), r->numero());
  if (n < std::max<std::size_t>(parallelo, 2) || fili == 1) return {{da, a}};
  return dividi(da, n, n / (4 * fili));
}

// Sorts the parts on fili threads; dopo(k) runs on the thread that sorted part k, once it is.
template <class F>
void ordina_parti(const char* base, const std::vector<Tratto>& parti, unsigned fili, F&& dopo) {
  per_ognuno(
      fili, parti.size(), [&](std::size_t k) { return parti[k].quanti(); },
      [&](std::size_t k) {
        tavo::ordina(parti[k].da, parti[k].quanti(), base);
        dopo(k);
      });
}

// Whether a Voce of a run is a record of the first list.
bool del_primo(const Voce& v) { return v.numero() != 0; }

// The bytes a Voce takes in a run file.
std::uint64_t in_corsa(const Voce& v) {
  return 1u + static_cast<unsigned>(v.lung()) + (del_primo(v) ? 8u : 0u);
}

// Whether the content of v goes to its run: not when the next one begins with it, since a
// content that another begins with answers nothing the other does not.
bool resta(const char* base, const Voce* v, const Voce* fine) {
  if (del_primo(*v) || v + 1 == fine) return true;
  return !tavo::inizia(base, v[1], base, *v);
}

// Writes the bytes of one part at their place in a run file, through a buffer of its own. The
// parts' writers take turns through uno: writes to one file wait for each other in the kernel
// anyway, and there they spin on the file's lock instead of sleeping.
class Scrittore {
 public:
  Scrittore(const Temporaneo& f, std::uint64_t da, std::size_t buffer, std::mutex& uno)
      : f_(f), pos_(da), buf_(buffer), uno_(uno) {}
  void scrivi(const void* p, std::size_t n) {
    if (n > buf_.size() - usati_) scarica();
    std::memcpy(buf_.dati() + usati_, p, n);
    usati_ += n;
  }
  void scarica() {
    {
      const std::lock_guard<std::mutex> g(uno_);
      f_.scrivi_a(buf_.dati(), usati_, pos_);
    }
    pos_ += usati_;
    usati_ = 0;
  }

 private:
  const Temporaneo& f_;
  std::uint64_t pos_;
  console::Spazio<char> buf_;
  std::size_t usati_ = 0;
  std::mutex& uno_;
};

// The record at q in the form of a run file of kind t; gives its bytes.
std::size_t leggi_rec(Tipo t, const char* q, Rec& r) {
  if (t == Tipo::numeri) {
    std::memcpy(&r.numero, q, 8);
    return 8;
  }
  r.n = static_cast<unsigned char>(q[0]);
  r.s = q + 1;
  if (t == Tipo::contenuti) return 1 + static_cast<std::size_t>(r.n);
  std::memcpy(&r.numero, r.s + r.n, 8);
  return 9 + static_cast<std::size_t>(r.n);
}

// A source of records in sorted order.
class Flusso {
 public:
  virtual ~Flusso() = default;
  virtual bool prossimo(Rec& r) = 0;
};

// A sorted run still in memory.
class InMemoria : public Flusso {
 public:
  InMemoria(const char* base, const Voce* da, const Voce* a) : base_(base), p_(da), fine_(a) {}
  bool prossimo(Rec& r) override {
    if (p_ == fine_) return false;
    r.s = base_ + p_->inizio;
    r.n = p_->lung();
    if (del_primo(*p_)) std::memcpy(&r.numero, r.s + r.n, 8);
    ++p_;
    return true;
  }

 private:
  const char* base_;
  const Voce* p_;
  const Voce* fine_;
};

// A record of a run and where it begins, one every passo() bytes or so: where a reader of the
// records from a given one on starts.
struct Campione {
  std::uint64_t pos;
  std::string s;
};

// Where one run lies in its file.
struct Corsa {
  std::uint64_t da, a;
  int livello;  // how many merges made it
  std::vector<Campione> campioni;
};

Rec rec(const std::string& s) { return {s.data(), static_cast<int>(s.size()), 0}; }

// The records of a run of a file not less than da and less than fino (either may be absent),
// read through a buffer of its own.
class Lettore : public Flusso {
 public:
  Lettore(const Temporaneo& f, const Corsa& c, Tipo t, std::size_t buffer,
          const std::string* da = nullptr, const std::string* fino = nullptr)
      : f_(f),
        tipo_(t),
        buf_(std::max(buffer, kBufferMin)),
        letto_(inizio(c, da)),
        fine_(c.a),
        da_(da),
        fino_(fino) {}
  bool prossimo(Rec& r) override {
    for (;;) {
      if (lim_ - pos_ < kRecordMax && letto_ < fine_) ricarica();
      if (pos_ == lim_) return false;
      pos_ += leggi_rec(tipo_, buf_.dati() + pos_, r);
      if (da_) {
        if (confronta(r, rec(*da_)) < 0) continue;
        da_ = nullptr;
      }
      if (fino_ && confronta(r, rec(*fino_)) >= 0) {
        pos_ = lim_, letto_ = fine_;
        return false;
      }
      return true;
    }
  }

 private:
  void ricarica() {
    std::memmove(buf_.dati(), buf_.dati() + pos_, lim_ - pos_);
    lim_ -= pos_;
    pos_ = 0;
    const std::size_t k =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size() - lim_, fine_ - letto_));
    f_.leggi(buf_.dati() + lim_, k, letto_);
    letto_ += k;
    lim_ += k;
  }

  // The last sample less than da: no record before it is as large as da. (One equal to da may
  // have copies of da before it, which belong to the range that starts at da.)
  static std::uint64_t inizio(const Corsa& c, const std::string* da) {
    if (!da) return c.da;
    auto dopo = std::lower_bound(c.campioni.begin(), c.campioni.end(), *da,
                                 [](const Campione& k, const std::string& x) { return k.s < x; });
    return dopo == c.campioni.begin() ? c.da : std::prev(dopo)->pos;
  }

  const Temporaneo& f_;
  Tipo tipo_;
  console::Spazio<char> buf_;
  std::size_t pos_ = 0, lim_ = 0;
  std::uint64_t letto_, fine_;
  const std::string* da_;
  const std::string* fino_;
};

// Several sorted sources as one, through a heap of their current records.
class Fusione : public Flusso {
 public:
  explicit Fusione(Tipo t) : tipo_(t) {}
  void aggiungi(std::unique_ptr<Flusso> f) {
    Rec r;
    if (!f->prossimo(r)) return;
    fonti_.push_back(std::move(f));
    testa_.push_back({r, fonti_.size() - 1});
    std::push_heap(testa_.begin(), testa_.end(), Dopo{tipo_});
  }
  bool prossimo(Rec& r) override {
    // The source of the record given last moves on only now, so that record stayed valid.
    if (avanza_) {
      avanza_ = false;
      if (!fonti_[testa_.front().fonte]->prossimo(testa_.front().rec)) {
        testa_.front() = testa_.back();
        testa_.pop_back();
      }
      giu();
    }
    if (testa_.empty()) return false;
    r = testa_.front().rec;
    avanza_ = true;
    return true;
  }

 private:
  struct Testa {
    Rec rec;
    std::size_t fonte;
  };
  struct Dopo {
    Tipo t;
    bool operator()(const Testa& a, const Testa& b) const { return meno(t, b.rec, a.rec); }
  };
  // Moves the top of the heap down to its place: one path, not a removal and an insertion.
  void giu() {
    const std::size_t n = testa_.size();
    if (n < 2) return;
    const Testa t = testa_[0];
    std::size_t i = 0;
    for (std::size_t f; (f = 2 * i + 1) < n; i = f) {
      if (f + 1 < n && meno(tipo_, testa_[f + 1].rec, testa_[f].rec)) ++f;
      if (!meno(tipo_, testa_[f].rec, t.rec)) break;
      testa_[i] = testa_[f];
    }
    testa_[i] = t;
  }
  Tipo tipo_;
  std::vector<std::unique_ptr<Flusso>> fonti_;
  std::vector<Testa> testa_;
  bool avanza_ = false;
};

// The runs of one kind, all in one temporary file made when the first run is written.
class Pila {
 public:
  Pila(Tipo t, std::size_t buffer, std::size_t ventaglio)
      : tipo_(t), buffer_(buffer), ventaglio_(ventaglio) {}
  bool vuota() const { return corse_.empty(); }

  // Starts a run of about lunghezza bytes (which spaces its samples); then scrivi() its
  // records in order, then chiudi().
  void apri(std::uint64_t lunghezza = 0) {
    if (!file_) file_ = std::make_unique<Temporaneo>(buffer_);
    inizio_ = prossimo_campione_ = file_->lunghezza();
    passo_ = passo(lunghezza);
    campioni_.clear();
    ultimo_n_ = -1;
  }
  void scrivi(const Rec& r) {
    if (tipo_ == Tipo::numeri) {
      file_->scrivi(&r.numero, 8);
      return;
    }
    if (tipo_ == Tipo::record) {
      scrivi_bytes(r);
      file_->scrivi(&r.numero, 8);
      return;
    }
    // A content that the next one begins with answers nothing the next one does not: only the
    // longest of each chain is kept, which also drops the repeated ones.
    if (ultimo_n_ >= 0 &&
        !(r.n >= ultimo_n_ && std::memcmp(r.s, ultimo_, static_cast<std::size_t>(ultimo_n_)) == 0))
      scrivi_bytes({ultimo_, ultimo_n_, 0});
    std::memcpy(ultimo_, r.s, static_cast<std::size_t>(r.n));
    ultimo_n_ = r.n;
  }
  void chiudi(int livello = 0) {
    if (ultimo_n_ >= 0) scrivi_bytes({ultimo_, ultimo_n_, 0});
    ultimo_n_ = -1;
    file_->scarica();
    aggiungi({inizio_, file_->lunghezza(), livello, std::move(campioni_)});
  }

  // The file, and room in it for a run of n bytes that others write in place: gives where it
  // begins. chiudi_a() then takes it as a run.
  const Temporaneo& riserva(std::uint64_t n, std::uint64_t& da) {
    if (!file_) file_ = std::make_unique<Temporaneo>(buffer_);
    file_->scarica();
    da = file_->lunghezza();
    file_->salta(n);
    return *file_;
  }
  void chiudi_a(std::uint64_t da, std::uint64_t a, std::vector<Campione> campioni) {
    aggiungi({da, a, 0, std::move(campioni)});
  }

 private:
  void aggiungi(const Corsa& corsa) {
    corse_.push_back(corsa);
    // Runs of one level are merged as soon as there are ventaglio of them, so the runs never
    // number more than ventaglio for each level.
    while (corse_.size() >= ventaglio_ &&
           std::all_of(corse_.end() - static_cast<std::ptrdiff_t>(ventaglio_), corse_.end(),
                       [&](const Corsa& c) { return c.livello == corse_.back().livello; }))
      unisci(ventaglio_);
  }

 public:
  // Merges runs until at most quante are left.
  void riduci(std::size_t quante) {
    quante = std::max<std::size_t>(quante, 1);
    while (corse_.size() > quante) unisci(std::min(ventaglio_, corse_.size() - quante + 1));
  }
  std::size_t corse() const { return corse_.size(); }

  // Its runs' samples, added to tutti.
  void campioni(std::vector<const std::string*>& tutti) const {
    for (const Corsa& c : corse_)
      for (const Campione& k : c.campioni) tutti.push_back(&k.s);
  }

  // The records of all runs from da on and before fino, as one sorted source.
  std::unique_ptr<Fusione> leggi(std::size_t buffer, const std::string* da,
                                 const std::string* fino) const {
    auto f = std::make_unique<Fusione>(tipo_);
    for (const Corsa& c : corse_)
      f->aggiungi(std::make_unique<Lettore>(*file_, c, tipo_, buffer, da, fino));
    return f;
  }

 private:
  void scrivi_bytes(const Rec& r) {
    if (file_->lunghezza() >= prossimo_campione_) {
      campioni_.push_back({file_->lunghezza(), std::string(r.s, static_cast<std::size_t>(r.n))});
      prossimo_campione_ = file_->lunghezza() + passo_;
    }
    const auto n = static_cast<unsigned char>(r.n);
    file_->scrivi(&n, 1);
    file_->scrivi(r.s, static_cast<std::size_t>(r.n));
  }

  // Merges the last k runs into one at the end of the file.
  void unisci(std::size_t k) {
    const auto primo = corse_.end() - static_cast<std::ptrdiff_t>(k);
    int livello = 0;
    Fusione f(tipo_);
    for (auto c = primo; c != corse_.end(); ++c) {
      f.aggiungi(std::make_unique<Lettore>(*file_, *c, tipo_, buffer_));
      livello = std::max(livello, c->livello);
    }
    const std::uint64_t da = primo->da, a = corse_.back().a;
    corse_.erase(primo, corse_.end());
    apri(a - da);
    Rec r;
    while (f.prossimo(r)) scrivi(r);
    chiudi(livello + 1);
    file_->libera(da, a);
  }

  Tipo tipo_;
  std::size_t buffer_, ventaglio_;
  std::unique_ptr<Temporaneo> file_;
  std::vector<Corsa> corse_;
  std::uint64_t inizio_ = 0, prossimo_campione_ = 0, passo_ = kPasso;
  std::vector<Campione> campioni_;
  char ultimo_[kContenuto];
  int ultimo_n_ = -1;
};

// The numbers of the records found missing, sorted: in memory while they fit, else in runs of
// a file of their own. Numbers are given in any order, then chiudi(), then contiene() for
// growing numbers.
class Mancanti {
 public:
  Mancanti(std::size_t posto, std::size_t buffer, std::size_t ventaglio, std::size_t aperte)
      : numeri_(std::max<std::size_t>(posto, 1)),
        pila_(Tipo::numeri, buffer, ventaglio),
        buffer_(buffer),
        aperte_(aperte) {}
  void metti(std::uint64_t n) {
    if (quanti_ == numeri_.size()) versa();
    numeri_.dati()[quanti_++] = n;
  }
  void chiudi() {
    std::sort(numeri_.dati(), numeri_.dati() + quanti_);
    if (pila_.vuota()) return;
    versa();
    numeri_ = {};
    pila_.riduci(aperte_);
    da_file_ = pila_.leggi(buffer_, nullptr, nullptr);
    ha_ = da_file_->prossimo(testa_);
  }
  // Whether n is among the numbers; each call's n not less than the last one's.
  bool contiene(std::uint64_t n) {
    if (!da_file_) {
      while (letti_ < quanti_ && numeri_.dati()[letti_] < n) ++letti_;
      return letti_ < quanti_ && numeri_.dati()[letti_] == n;
    }
    while (ha_ && testa_.numero < n) ha_ = da_file_->prossimo(testa_);
    return ha_ && testa_.numero == n;
  }

 private:
  void versa() {
    std::sort(numeri_.dati(), numeri_.dati() + quanti_);
    pila_.apri();
    for (std::size_t i = 0; i < quanti_; ++i) pila_.scrivi({nullptr, 0, numeri_.dati()[i]});
    pila_.chiudi();
    quanti_ = 0;
  }

  console::Spazio<std::uint64_t> numeri_;
  std::size_t quanti_ = 0, letti_ = 0;
  Pila pila_;
  std::size_t buffer_, aperte_;
  std::unique_ptr<Fusione> da_file_;
  Rec testa_;
  bool ha_ = false;
};

// Every record against the first content not less than it: only that one can begin with it.
void confronta_flussi(Flusso& f1, Flusso& f2, Mancanti& m) {
  Rec c, x;
  bool ha = f2.prossimo(c);
  while (f1.prossimo(x)) {
    while (ha && confronta(c, x) < 0) ha = f2.prossimo(c);
    if (!(ha && inizia(c, x))) m.metti(x.numero);
  }
  m.chiudi();
}

}  // namespace

struct Esterno::Stato {
  explicit Stato(const Misure& m)
      : memoria(std::max(m.memoria, kMemoriaMin)),
        // Every run merged at once takes a read buffer of at least kBufferMin.
        ventaglio(std::clamp<std::size_t>(m.ventaglio, 2,
                                          std::max<std::size_t>(memoria / (8 * kBufferMin), 2))),
        buffer(std::max(kBufferMin, memoria / (4 * (ventaglio + 4)))),
        corsa(std::clamp<std::size_t>(m.corsa ? m.corsa : memoria / 10 * 3, kCorsaMin,
                                      std::min<std::size_t>(memoria / 10 * 3, 0xFFFF0000u))),
        fili(std::clamp(processori(), 1u, kFili)),
        parallelo(m.parallelo),
        scrittura(std::clamp<std::size_t>(memoria / (32 * fili), kRecordMax, 1 << 20)),
        due(Tipo::contenuti, buffer, ventaglio),
        uno(Tipo::record, buffer, ventaglio) {}

  const std::size_t memoria, ventaglio, buffer, corsa;
  // Threads of a sort, and the write buffer of each.
  const unsigned fili;
  const std::size_t parallelo, scrittura;
  // The run being written out uses the members below: it ends before they go.
  ~Stato() { versatore.lascia(); }

  // A run gathered: bytes from the front, its Voci from the back.
  struct Raccolta {
    console::Spazio<Voce> spazio;
    std::size_t alto = 0, voci = 0;
    char* base() const { return reinterpret_cast<char*>(spazio.dati()); }
    Voce* fondo() const { return spazio.dati() + spazio.size(); }
  };
  // The one being filled, and the one written out meanwhile by versatore.
  Raccolta raccolte[2];
  int attiva = 0;
  Filo versatore;
  Pila due, uno;
  // The missing numbers, one set for each range of records the walk was cut into.
  std::vector<std::unique_ptr<Mancanti>> mancanti;
  bool pronto = false;
  std::exception_ptr guasto;

  void metti(const char* s, std::size_t n, bool primo, std::uint64_t numero) {
    const std::size_t serve = n + (primo ? 8 : 0);
    Raccolta* r = &raccolte[attiva];
    if (r->alto + serve + (r->voci + 1) * sizeof(Voce) > r->spazio.size() * sizeof(Voce)) {
      if (r->voci > 0) versa_dietro();
      r = &raccolte[attiva];
      if (r->spazio.size() == 0) r->spazio = console::Spazio<Voce>(corsa / sizeof(Voce));
    }
    char* q = r->base() + r->alto;
    std::memcpy(q, s, n);
    if (primo) std::memcpy(q + n, &numero, 8);
    Voce& v = r->fondo()[-static_cast<std::ptrdiff_t>(++r->voci)];
    v = {0, 0, static_cast<std::uint32_t>(r->alto),
         static_cast<std::uint32_t>(n) | static_cast<std::uint32_t>(primo) << 8};
    r->alto += serve;
  }

  // Waits for the run being written out; its failure is this call's.
  void aspetta_versa() { versatore.aspetta(); }

  // Hands the full run over to a thread that writes it out while the other one fills.
  void versa_dietro() {
    aspetta_versa();
    Raccolta& piena = raccolte[attiva];
    attiva = 1 - attiva;
    versatore.avvia([this, &piena] { versa(piena); });
  }

  // Sorts a run gathered: the first list's records, then the second list's contents. Gives
  // where the second part begins.
  Voce* ordina(Raccolta& r) {
    Voce* v = r.fondo() - r.voci;
    Voce* meta = std::partition(v, r.fondo(), del_primo);
    ordina_parti(r.base(), dividi_corsa(r.base(), v, meta, fili, parallelo), fili,
                 [](std::size_t) {});
    ordina_parti(r.base(), dividi_corsa(r.base(), meta, r.fondo(), fili, parallelo), fili,
                 [](std::size_t) {});
    return meta;
  }

  // Writes a run gathered out and empties it.
  void versa(Raccolta& r) {
    Voce* v = r.fondo() - r.voci;
    Voce* meta = std::partition(v, r.fondo(), del_primo);
    scrivi_corsa(uno, r.base(), v, meta);
    scrivi_corsa(due, r.base(), meta, r.fondo());
    r.alto = r.voci = 0;
  }

  // Sorts the records da..a of one list and writes them to p as one run: each part of the sort
  // at its own place in the file, by the thread that sorted it.
  void scrivi_corsa(Pila& p, const char* b, Voce* da, Voce* a) {
    if (da == a) return;
    const std::vector<Tratto> parti = dividi_corsa(b, da, a, fili, parallelo);
    // The bytes of each part, then where each begins.
    std::vector<std::uint64_t> dove(parti.size() + 1, 0);
    ordina_parti(b, parti, fili, [&](std::size_t k) {
      std::uint64_t n = 0;
      for (const Voce* v = parti[k].da; v < parti[k].a; ++v)
        if (resta(b, v, parti[k].a)) n += in_corsa(*v);
      dove[k + 1] = n;
    });
    std::partial_sum(dove.begin(), dove.end(), dove.begin());
    std::uint64_t inizio;
    const Temporaneo& f = p.riserva(dove.back(), inizio);
    std::vector<std::vector<Campione>> campioni(parti.size());
    std::mutex turno;
    per_ognuno(
        fili, parti.size(), [&](std::size_t k) { return parti[k].quanti(); },
        [&](std::size_t k) {
          Scrittore w(f, inizio + dove[k], scrittura, turno);
          std::uint64_t pos = inizio + dove[k], campione = pos;
          for (const Voce* v = parti[k].da; v < parti[k].a; ++v) {
            if (v + kAvanti < parti[k].a) __builtin_prefetch(b + v[kAvanti].inizio);
            if (!resta(b, v, parti[k].a)) continue;
            if (pos >= campione) {
              campioni[k].push_back(
                  {pos, std::string(b + v->inizio, static_cast<std::size_t>(v->lung()))});
              campione = pos + passo(dove.back());
            }
            const auto n = static_cast<unsigned char>(v->lung());
            w.scrivi(&n, 1);
            w.scrivi(b + v->inizio, in_corsa(*v) - 1);
            pos += in_corsa(*v);
          }
          w.scarica();
        });
    std::vector<Campione> tutti;
    for (auto& c : campioni) std::move(c.begin(), c.end(), std::back_inserter(tutti));
    p.chiudi_a(inizio, inizio + dove.back(), std::move(tutti));
  }

  void calcola() {
    aspetta_versa();
    Raccolta& r = raccolte[attiva];
    if (uno.vuota() && due.vuota()) {
      // Everything in one run: no disk at all.
      Voce* meta = ordina(r);
      InMemoria f1(r.base(), r.fondo() - r.voci, meta), f2(r.base(), meta, r.fondo());
      const auto record = static_cast<std::size_t>(meta - (r.fondo() - r.voci));
      mancanti.push_back(std::make_unique<Mancanti>(record, buffer, ventaglio, ventaglio));
      confronta_flussi(f1, f2, *mancanti[0]);
      r.spazio = {};
      return;
    }
    versa(r);
    raccolte[0].spazio = {};
    raccolte[1].spazio = {};
    uno.riduci(ventaglio);
    due.riduci(ventaglio);
    // The walk cut into ranges of the first list's records, one thread each: for a record of
    // a range, the first content not less than it is not less than the range's start either.
    const std::vector<std::string> tagli = taglia(fili);
    const std::size_t parti = tagli.size() + 1;
    const std::size_t lettori = parti * (uno.corse() + due.corse());
    const std::size_t b = std::clamp<std::size_t>(memoria / 2 / lettori, kBufferMin, buffer);
    const std::size_t posto = memoria / 5 / sizeof(std::uint64_t) / parti;
    for (std::size_t k = 0; k < parti; ++k)
      mancanti.push_back(std::make_unique<Mancanti>(posto, b, ventaglio,
                                                    std::max<std::size_t>(ventaglio / parti, 2)));
    per_ognuno(
        fili, parti, [](std::size_t) { return 1; },
        [&](std::size_t k) {
          const std::string* da = k > 0 ? &tagli[k - 1] : nullptr;
          const std::string* fino = k + 1 < parti ? &tagli[k] : nullptr;
          auto f1 = uno.leggi(b, da, fino);
          auto f2 = due.leggi(b, da, nullptr);
          confronta_flussi(*f1, *f2, *mancanti[k]);
        });
  }

  // Up to n-1 records that cut both lists' runs into n ranges of about the same size, in order.
  std::vector<std::string> taglia(std::size_t n) const {
    std::vector<const std::string*> tutti;
    uno.campioni(tutti);
    due.campioni(tutti);
    std::sort(tutti.begin(), tutti.end(),
              [](const std::string* x, const std::string* y) { return *x < *y; });
    std::vector<std::string> t;
    for (std::size_t i = 1; i < n && tutti.size() >= n; ++i)
      t.push_back(*tutti[tutti.size() * i / n]);
    return t;
  }

  bool mancante(std::uint64_t numero) {
    // Every set moves on to numero, whichever holds it.
    bool trovato = false;
    for (auto& m : mancanti) trovato = m->contiene(numero) || trovato;
    return trovato;
  }

  // Runs f, marking the object broken when it throws: a half-done pass gives no answers.
  template <class F>
  auto custodito(F&& f) {
    if (guasto) std::rethrow_exception(guasto);
    try {
      return f();
    } catch (...) {
      guasto = std::current_exception();
      // No thread outlives a failure; what the writing one met no longer matters.
      versatore.lascia();
      throw;
    }
  }
};

Esterno::Esterno(const Misure& m) : s_(std::make_unique<Stato>(m)) {}
Esterno::~Esterno() = default;

void Esterno::contenuto2(const char* s, std::size_t n) {
  assert(n <= kContenuto && !s_->pronto);
  if (n == 0) return;
  s_->custodito([&] { s_->metti(s, n, false, 0); });
}

void Esterno::record1(const char* s, std::size_t n, std::uint64_t numero) {
  assert(n >= 1 && n < kContenuto && !s_->pronto);
  s_->custodito([&] { s_->metti(s, n, true, numero); });
}

void Esterno::calcola() {
  assert(!s_->pronto);
  s_->custodito([&] { s_->calcola(); });
  s_->pronto = true;
}

bool Esterno::mancante(std::uint64_t numero) {
  assert(s_->pronto || s_->guasto);
  return s_->custodito([&] { return s_->mancante(numero); });
}

}  // namespace tavo
