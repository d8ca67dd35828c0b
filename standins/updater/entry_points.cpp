// A stand-in for the updater library. It updates nothing: it plays a script and records the calls it gets.
#include <miravel/updater.h>

#include <cstdlib>
#include <cstring>

#include "player.h"

namespace {

using miravel::standin::Answer;
using miravel::standin::Call;
using miravel::standin::Player;

// Never destroyed: the library is terminated while the process exits.
Player& player() {
  static Player& instance = *new Player;
  return instance;
}

int reply(const Answer& answer, E_QJErrorCode* err = nullptr) {
  if (err) *err = answer.error;
  return answer.fails ? 0 : 1;
}

int replyWithOwnedText(const char* entry, E_QJErrorCode* err, char** text) {
  const Answer answer = player().answer({entry});
  *text = answer.text ? strdup(answer.text->c_str()) : nullptr;
  return reply(answer, err);
}

Answer start(const char* entry, E_QJOperation operation, const char* const* ids, int flag) {
  Call call{entry};
  for (; *ids; ++ids) call.emplace_back(*ids);
  call.push_back(std::to_string(flag));
  return player().start(call, operation);
}

bool launch(std::vector<std::string> words, QJLaunchCallback launcher) {
  std::vector<char*> arguments;
  for (size_t i = 1; i < words.size(); ++i) arguments.push_back(words[i].data());
  return launcher(words.front().c_str(), static_cast<int>(arguments.size()), arguments.data()) == 0;
}

}  // namespace

int QJInitialize(E_QJErrorCode* err, const char* updaterPath, const char* setupPath, const char*, const char*,
                 const char*, E_YarvoAppManagerMode mode, const char*) {
  const auto folder = std::filesystem::path(updaterPath).parent_path();
  return reply(player().initialize({__func__, updaterPath, setupPath, std::to_string(mode)}, folder), err);
}

int QJTerminate() { return reply(player().terminate({__func__})); }

int QJCheckForUpdates(E_QJErrorCode* err) { return reply(player().start({__func__}, kProcess_CheckForUpdates), err); }

int QJDownloadUpdates(E_QJErrorCode* err, const char* const* ids, int flag) {
  return reply(start(__func__, kProcess_DownloadUpdates, ids, flag), err);
}

int QJDownloadUpdatesGivenORVlauncher(E_QJErrorCode* err, const char* const* ids, int flag, QJLaunchCallback launcher) {
  Answer answer = start(__func__, kProcess_DownloadUpdates, ids, flag);
  if (!answer.launch.empty() && !launch(answer.launch, launcher)) {
    player().abandon();
    answer.error = kQJErr_LaunchFailed;
  }
  return reply(answer, err);
}

int QJInstallUpdates(E_QJErrorCode* err, const char* const* ids, int flag) {
  return reply(start(__func__, kProcess_InstallUpdates, ids, flag), err);
}

int QJGetprogress(E_QJOperation operation, E_QJStatus* status, E_QJErrorCode* err, int32_t* percentage, char** text,
                  QJProgressBlock* block) {
  const Answer answer = player().progress(operation);
  *status = answer.status;
  *percentage = answer.percent;
  *text = nullptr;
  *block = {
      .totalBytes = answer.total, .remainingBytes = answer.remaining, .uniqueErrorCode = player().keep(answer.text)};
  return reply(answer, err);
}

int QJUserAction(E_QJErrorCode* err, UIInput input) { return reply(player().userAction(input), err); }

int QJGetAvailableUpdateStatus(E_QJErrorCode* err, char** text) { return replyWithOwnedText(__func__, err, text); }

int QJGetUpdateInstallConflictInfo(E_QJErrorCode* err, char** text) { return replyWithOwnedText(__func__, err, text); }

int QJFree(void* text) {
  std::free(text);
  return reply(player().answer({__func__}));
}

int QJGetUserPreferences(E_QJErrorCode* err, char** text) {
  const Answer answer = player().answer({__func__});
  *text = player().keep(answer.text);
  return reply(answer, err);
}

int QJAddToPreferences(const char* xml, int length) {
  return reply(player().answer({__func__, xml, std::to_string(length)}));
}

int QJSetProxyInfo(const char* userName, const char* password, const char*) {
  const std::string masked(std::strlen(password), '*');
  return reply(player().answer({__func__, userName + (':' + masked)}));
}

int QJSetViewedUpdates(E_QJErrorCode* err, const char* id, int viewed) {
  return reply(player().answer({__func__, id, std::to_string(viewed)}), err);
}

int QJSetUpdateInstallConflictInfo(E_QJErrorCode* err, const char* text) {
  return reply(player().answer({__func__, text}), err);
}

int QJGetLibVersion() { return reply(player().answer({__func__})); }
int RegisterAlertUI() { return reply(player().answer({__func__})); }
int QJSetUserPreferences() { return reply(player().answer({__func__})); }
int QJGetProxyInfo() { return reply(player().answer({__func__})); }
int QJGetInstalledUpdates() { return reply(player().answer({__func__})); }
int QJGetInstalledChannels() { return reply(player().answer({__func__})); }
int QJIsSelfUpdateAvailable() { return reply(player().answer({__func__})); }
int QJIsOptOutRequired() { return reply(player().answer({__func__})); }
int QJSetOptOption() { return reply(player().answer({__func__})); }
