// The scratch folder of the fuzz targets that run the tool's file code, which works on fixed
// names in the current folder.
#pragma once

namespace fuzz {

// Enters the target's scratch folder (made at the first input, removed at exit) for one input
// and goes back where the process was started when it ends. libFuzzer reads and writes its
// corpus folders between inputs, so relative paths given to it keep their meaning.
class Dentro {
 public:
  Dentro();
  ~Dentro();
  Dentro(const Dentro&) = delete;
  Dentro& operator=(const Dentro&) = delete;
};

}  // namespace fuzz
