// What the two soaks share: surroundings of their own, their arguments, dice that can be thrown again, and threads.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "measuring.h"

namespace miravel::soak {

using bench::require;

// The same seed and number give the same throws. One thread at a time uses an object.
class Dice {
 public:
  Dice(unsigned seed, unsigned number) : engine_((uint64_t{seed} << 32) | number) {}

  uint64_t below(uint64_t limit) { return engine_() % limit; }
  bool oneIn(uint64_t chances) { return below(chances) == 0; }

 private:
  std::mt19937_64 engine_;
};

// The command line, "[COUNT [SEED [FIRST]]]": COUNT runs that are numbered from FIRST. A run's choices follow from the
// seed and its number, so "1 SEED NUMBER" makes those of one run again; the timing stays the machine's.
struct Runs {
  unsigned count;
  unsigned seed;
  unsigned first = 0;
};

// Shares the runs among the threads. After a failure no further run begins, and it is thrown with its run's number.
void runOnThreads(const Runs& runs, unsigned threads, const std::function<void(unsigned number)>& run);

// Writes a file's validation file beside it, and gives the command argument that names it.
std::string validatedAs(const std::string& file);

// A soak's main(): 0 when it returns, 1 when it throws. It runs in a sandbox, with a /tmp and semaphores that no other
// program sees and that go with it, which takes root or user namespaces.
int runSoak(int argc, char** argv, unsigned defaultCount, const std::function<void(const Runs&)>& soak);

}  // namespace miravel::soak
