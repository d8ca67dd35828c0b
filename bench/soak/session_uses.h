// A host, and the things it does with a session between creating and closing it. It keeps nothing of a round that is
// over, so whatever grows is the library's. Any number of threads may play rounds; a wrong outcome is thrown.
#pragma once

#include <memory>

#include "soak.h"

namespace miravel::soak {

class SessionUses {
 public:
  SessionUses();
  ~SessionUses();

  // Plays each use once.
  void warmUp();
  void playRound(Dice dice);
  void printCounts() const;

  struct Host;

 private:
  std::unique_ptr<Host> host_;
};

}  // namespace miravel::soak
