// Plays a script as the updater library would behave: one operation at a time, which the user can pause, continue and
// cancel. It keeps a record of the calls. Any thread may call it.
#pragma once

#include <miravel/updater.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "script.h"

namespace miravel::standin {

// An entry point's name, then its arguments.
using Call = std::vector<std::string>;

class Player {
 public:
  // `folder` holds the script and the record. Fails without a readable script.
  Answer initialize(const Call& call, const std::filesystem::path& folder);
  Answer terminate(const Call& call);

  Answer answer(const Call& call);
  Answer start(const Call& call, E_QJOperation operation);
  // Takes back a start whose launch failed.
  void abandon();
  Answer progress(E_QJOperation operation);
  Answer userAction(UIInput input);

  // A copy of the text that stays valid for good; null for none.
  char* keep(const std::optional<std::string>& text);

 private:
  bool loadScript();
  void record(const Call& call) const;
  Answer play(const Call& call);

  std::mutex mutex_;  // Guards all the rest.
  std::filesystem::path folder_;
  std::string scriptText_;
  Script script_;
  std::set<std::string> keptTexts_;
  bool initialized_ = false;
  std::optional<E_QJOperation> running_;
  bool paused_ = false;
  bool cancelled_ = false;
};

}  // namespace miravel::standin
