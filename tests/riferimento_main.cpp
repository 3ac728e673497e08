// The reference comparison as a program, for the end-to-end scripts:
//
//   riferimento SCELTA DIR DIR2 DIR3 [LOG]   compares the lists DIR and DIR2 as tavo does with
//       the choice SCELTA (1 or 2): the result to DIR3, the step log to LOG (choice 2), the
//       overflow diagnostics to standard output, with the degree sign as the byte 0xF8
//   riferimento casuali SEED N               N pseudo-random bytes to standard output
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/riferimento.h"

namespace {

[[noreturn]] void esci(const std::string& perche) {
  std::fprintf(stderr, "riferimento: %s\n", perche.c_str());
  std::exit(2);
}

std::string carica(const char* nome) {
  std::ifstream f(nome, std::ios::binary);
  if (!f) esci(std::string(nome) + " cannot be read");
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void salva(const char* nome, const std::string& byte) {
  std::FILE* f = std::fopen(nome, "wb");
  if (!f || std::fwrite(byte.data(), 1, byte.size(), f) != byte.size() || std::fclose(f) != 0)
    esci(std::string(nome) + " cannot be written");
}

int uscita(const std::string& byte) {
  std::fwrite(byte.data(), 1, byte.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

int confronta(char scelta, const char* dir, const char* dir2, const char* dir3, const char* log) {
  const riferimento::Uscite u = riferimento::confronta(scelta, carica(dir), carica(dir2));
  salva(dir3, u.dir3);
  if (log) salva(log, u.log);
  return uscita(u.diagnostiche);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "casuali" && argc == 4)
    return uscita(riferimento::casuali(std::strtoull(argv[2], nullptr, 10),
                                       std::strtoull(argv[3], nullptr, 10)));
  if (modo == "1" && argc == 5) return confronta('1', argv[2], argv[3], argv[4], nullptr);
  if (modo == "2" && argc == 6) return confronta('2', argv[2], argv[3], argv[4], argv[5]);
  esci("usage: riferimento 1 DIR DIR2 DIR3 | 2 DIR DIR2 DIR3 LOG | casuali SEED N");
}
