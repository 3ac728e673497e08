// Test support: a scratch directory entered for one test, file helpers, a console with keys
// given as a string.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"

namespace prova {

// A fresh directory, current for the life of the object, removed afterwards.
class Cartella {
 public:
  Cartella() : prima_(std::filesystem::current_path()) {
    std::string modello = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    std::vector<char> nome(modello.begin(), modello.end());
    nome.push_back('\0');
    if (!mkdtemp(nome.data())) std::abort();
    percorso_ = nome.data();
    std::filesystem::current_path(percorso_);
  }
  ~Cartella() {
    std::filesystem::current_path(prima_);
    std::error_code ec;
    std::filesystem::remove_all(percorso_, ec);
  }
  const std::filesystem::path& percorso() const { return percorso_; }

 private:
  std::filesystem::path prima_;
  std::filesystem::path percorso_;
};

// TMPDIR set to cartella for the life of the object, then given back as it was.
class Tmpdir {
 public:
  explicit Tmpdir(const std::string& cartella) {
    if (const char* prima = std::getenv("TMPDIR")) prima_ = prima, c_era_ = true;
    setenv("TMPDIR", cartella.c_str(), 1);
  }
  ~Tmpdir() {
    if (c_era_)
      setenv("TMPDIR", prima_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  Tmpdir(const Tmpdir&) = delete;
  Tmpdir& operator=(const Tmpdir&) = delete;

 private:
  std::string prima_;
  bool c_era_ = false;
};

inline void scrivi(const std::string& nome, const std::string& byte) {
  std::ofstream f(nome, std::ios::binary | std::ios::trunc);
  f.write(byte.data(), static_cast<std::streamsize>(byte.size()));
}

inline std::string leggi(const std::string& nome) {
  std::ifstream f(nome, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The process's working folder, as the system gives it.
inline std::string qui() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// The entries of a folder.
inline std::size_t voci(const std::filesystem::path& cartella) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& v : std::filesystem::directory_iterator(cartella)) ++n;
  return n;
}

inline bool esiste(const std::string& nome) {
  return std::filesystem::exists(std::filesystem::symlink_status(nome));
}

// Keys from a string, then ESC forever; keeps the reported messages and the diagnostics.
class Tastiera : public console::Console {
 public:
  explicit Tastiera(std::string tasti = {}) : tasti_(std::move(tasti)) {}
  int key() override {
    schermate.push_back(righe());
    std::vector<std::string> colori;
    for (int r = 1; r <= console::kRows; ++r) {
      std::string attr;
      for (int c = 1; c <= console::kColumns; ++c)
        attr.push_back(static_cast<char>(screen().at(c, r).attr));
      colori.push_back(std::move(attr));
    }
    attributi.push_back(std::move(colori));
    if (pos_ < tasti_.size()) return static_cast<unsigned char>(tasti_[pos_++]);
    return console::kEscape;
  }
  void show() override { presentate.push_back(righe()); }
  void set_status_row(int riga) override { riga_di_stato = riga; }
  void report(std::string_view messaggio) override { messaggi.emplace_back(messaggio); }
  // Typed-ahead keys are what is left of the string: all dropped.
  void discard_typed_ahead() override {
    scarti.push_back(schermate.size());
    pos_ = tasti_.size();
  }
  void diagnostic(std::string_view byte) override { diagnostica.append(byte); }

  std::vector<std::string> messaggi;
  std::string diagnostica;
  // The screen's rows as they stood at each key read.
  std::vector<std::vector<std::string>> schermate;
  // The attribute bytes of the same rows.
  std::vector<std::vector<std::string>> attributi;
  // For each discard of typed-ahead keys, the index in schermate of the screen whose key came
  // next.
  std::vector<std::size_t> scarti;
  // The screen's rows at each show(), the presenting of a screen that waits for no key.
  std::vector<std::vector<std::string>> presentate;
  int riga_di_stato = 0;

 private:
  std::vector<std::string> righe() {
    std::vector<std::string> r;
    for (int n = 1; n <= console::kRows; ++n) r.push_back(screen().row_text(n));
    return r;
  }
  std::string tasti_;
  std::size_t pos_ = 0;
};

}  // namespace prova
