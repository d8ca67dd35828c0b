#include "player.h"

#include <fstream>
#include <sstream>

namespace miravel::standin {
namespace {

struct Operation {
  const char* subject;
  E_QJErrorCode busy;
  E_QJStatus failed;
};

Operation describe(E_QJOperation operation) {
  switch (operation) {
    case kProcess_CheckForUpdates:
      return {"check", kQJErr_CheckInProgress, kStatus_CheckForUpdatesError};
    case kProcess_DownloadUpdates:
      return {"download", kQJErr_DownloadInProgress, kStatus_DownloadUpdatesError};
    case kProcess_InstallUpdates:
      return {"install", kQJErr_InstallInProgress, kStatus_InstallUpdatesError};
    default:
      return {"unknown", kQJErr_Failed, 0};
  }
}

Answer failure(E_QJErrorCode error = kQJErr_Failed) { return {.error = error, .fails = true}; }

}  // namespace

Answer Player::initialize(const Call& call, const std::filesystem::path& folder) {
  const std::scoped_lock lock(mutex_);
  folder_ = folder;
  if (!loadScript()) {
    record({call.front(), "found no readable script"});
    return failure();
  }
  initialized_ = true;
  Answer answer = play(call);
  initialized_ = answer.error == kQJErr_None || answer.error == kQJErr_AlreadyInitialized;
  return answer;
}

Answer Player::terminate(const Call& call) {
  const std::scoped_lock lock(mutex_);
  Answer answer = play(call);
  initialized_ = false;
  running_.reset();
  script_.clear();
  return answer;
}

Answer Player::answer(const Call& call) {
  const std::scoped_lock lock(mutex_);
  return play(call);
}

Answer Player::start(const Call& call, E_QJOperation operation) {
  const std::scoped_lock lock(mutex_);
  if (running_) {
    record(call);
    return failure(describe(*running_).busy);
  }
  Answer answer = play(call);
  if (answer.error == kQJErr_None) {
    running_ = operation;
    paused_ = cancelled_ = false;
    script_[describe(operation).subject].rewind();
  }
  return answer;
}

void Player::abandon() {
  const std::scoped_lock lock(mutex_);
  running_.reset();
}

Answer Player::progress(E_QJOperation operation) {
  const std::scoped_lock lock(mutex_);
  const Operation kind = describe(operation);
  record({"QJGetprogress", kind.subject});
  if (!initialized_) return failure();

  Track& track = script_[cancelled_ ? "cancelled" : kind.subject];
  if (track.empty()) return {.status = kind.failed};
  Answer answer = track.current();
  const bool goesOn = paused_ || answer.holds || track.advance();
  if (!goesOn && running_ == operation) running_.reset();
  return answer;
}

Answer Player::userAction(UIInput input) {
  const std::scoped_lock lock(mutex_);
  Answer answer = play({"QJUserAction", std::to_string(input)});
  if (answer.error != kQJErr_None || !running_) return answer;

  Track& track = script_[describe(*running_).subject];
  if (input == kUIInput_Continue && track.current().holds) track.advance();
  paused_ = input == kUIInput_Pause;
  if (input == kUIInput_Cancel) {
    cancelled_ = true;
    running_.reset();
    script_["cancelled"].rewind();
  }
  return answer;
}

char* Player::keep(const std::optional<std::string>& text) {
  const std::scoped_lock lock(mutex_);
  return text ? const_cast<char*>(keptTexts_.insert(*text).first->c_str()) : nullptr;
}

// A repeated attempt to initialise goes on in the script where the last one stopped, unless that has been rewritten.
bool Player::loadScript() {
  std::ifstream file(folder_ / "Quillet.script");
  if (!file) return false;
  std::istringstream text(std::string(std::istreambuf_iterator<char>(file), {}));
  if (!script_.empty() && text.str() == scriptText_) return true;

  auto script = readScript(text);
  if (!script) return false;
  script_ = std::move(*script);
  scriptText_ = text.str();
  return true;
}

void Player::record(const Call& call) const {
  std::string line;
  for (const std::string& word : call) line += (line.empty() ? "" : " ") + word;
  if (!initialized_) line += " (not initialised)";
  std::ofstream(folder_ / "Quillet.calls", std::ios::app) << line + '\n';
}

Answer Player::play(const Call& call) {
  record(call);
  if (!initialized_) return failure();
  Track& track = script_[call.front()];
  Answer answer = track.current();
  track.advance();
  return answer;
}

}  // namespace miravel::standin
