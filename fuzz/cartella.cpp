#include "fuzz/cartella.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/prova.h"

namespace fuzz {

namespace {

// The folder the process was started in, as a descriptor: it stays right whatever its name.
int& fuori() {
  static int fd = -1;
  return fd;
}

}  // namespace

Dentro::Dentro() {
  if (fuori() < 0) fuori() = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  static prova::Cartella cartella;  // enters the folder when it makes it
  if (fuori() < 0 || ::chdir(cartella.percorso().c_str()) != 0) std::abort();
}

Dentro::~Dentro() {
  if (::fchdir(fuori()) != 0) std::abort();
}

}  // namespace fuzz

// A crash is written while an input runs, inside the scratch folder: the artifact prefix
// (libFuzzer's default is the current folder) is made absolute before the run starts.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::string cwd;
  static std::vector<std::string> owned;
  static std::vector<char*> args;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return 0;
  cwd = buf;
  bool prefix_given = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      const std::size_t n = std::strlen(flag);
      if (a.compare(0, n, flag) != 0) continue;
      if (flag[1] == 'a') prefix_given = true;
      if (a.size() > n && a[n] != '/') a = flag + cwd + "/" + a.substr(n);
    }
    owned.push_back(a);
  }
  if (!prefix_given) owned.push_back("-artifact_prefix=" + cwd + "/");
  for (std::string& a : owned) args.push_back(a.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(owned.size());
  *argv = args.data();
  return 0;
}
