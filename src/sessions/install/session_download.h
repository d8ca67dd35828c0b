// The downloading half of an install session: the download commands, the request that they build up, and the one
// download that is current. A new request first ends the running download. Any thread may call, also from inside a
// notification.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sessions/install/download_request.h"
#include "sessions/install/transfer.h"
#include "sessions/native_session.h"

namespace miravel {

class SessionDownload {
 public:
  explicit SessionDownload(NativeSession& session) : session_(session) {}

  ProcessMessageOutput prepareNewDownload(const Arguments& args);
  ProcessMessageOutput startDownload();
  ProcessMessageOutput pauseCurrentDownload();
  ProcessMessageOutput resumeCurrentDownload();
  ProcessMessageOutput cancelCurrentDownload();
  ProcessMessageOutput setPreference(const Arguments& args);

  // These three block until the file is whole, and replace a file of its name. When they ask the server whether that
  // file has changed, it stays until a complete one replaces it, and the server's confirmation counts as the download.
  ProcessMessageOutput downloadCompleteFile(const Arguments& args);
  ProcessMessageOutput downloadCompleteFileSync(const Arguments& args);
  // Sends nothing; a failure leaves its document in `error`.
  bool downloadToTempFolder(const Arguments& args, const std::string& url, const std::string& name, std::string& error);

  // Ends the current download and keeps its partial files.
  void closeCurrentDownload();
  void onClosing();

  void sendError(const std::string& xml);

 private:
  // Ends the current download, and answers the request to build the next one on.
  downloadRelatedData nextRequest();
  // Null when the arguments name a validation file that cannot be used.
  std::shared_ptr<Transfer> beginWholeFile(const Arguments& args);
  std::shared_ptr<Transfer> begin(downloadRelatedData data);
  // Leaves alone a download that has taken its place.
  void end(const std::shared_ptr<Transfer>& transfer);
  std::shared_ptr<Transfer> current() const;

  NativeSession& session_;

  mutable std::mutex mutex_;  // Guards what follows.
  downloadRelatedData data_;
  std::shared_ptr<Transfer> current_;
};

}  // namespace miravel
