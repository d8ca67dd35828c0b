// The client's handle of one download: init, addIntercept, setPreference, perhaps setCookieFromURL and getFileSize,
// startDownload, and close at the end. A download that reports completion is byte for byte the server's file; any
// other keeps what it has for the next start, unless it is stopped.
//
// A file of the target's name is never replaced, unless the headers ask the server whether that file has changed
// ("If-None-Match" or "If-Modified-Since"). Then a complete file that the callbacks accept replaces it, and "Not
// Modified" completes the download with the file as it was, or fails when there is none.
//
// Threads. Every operation may be called from any thread, also from several at once. stopDownload and close cut short
// a request that another thread is waiting for. pauseDownload, stopDownload, cleanupDownload and close may wait for a
// callback that is running on another thread, so call them without any lock that a callback takes.
//
// Callbacks. A callback may call every operation, and may drop the last reference to the handle. Called from there,
// the four operations above wait for no thread: their effect on the state and on the files is immediate all the same,
// and the threads end by themselves. Once close has returned, no callback starts, and none is running but the one
// that called it; the engine does not touch that one's object after it has returned.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "download/intercept.h"
#include "download/library.h"
#include "download/records.h"

namespace miravel {

namespace dle {
class FileDownloadManager;
}

class FileDownloader {
 public:
  FileDownloader();
  // Closes.
  ~FileDownloader();

  // Also after a close, for a new download with the same callbacks.
  dle_status init(const DLEParamStruct& request);
  // `intercept` is not owned, and must live until the downloader is closed.
  dle_status addIntercept(IDleIntercept::InterceptType type, IDleIntercept* intercept);
  dle_status setPreference(const DLEPrefStruct& prefs);
  // Collects the cookies that `url` sets, for this download and later ones.
  dle_status setCookieFromURL(const std::string& url);
  // Asks the server, once. `size` is 0 when the server does not tell.
  dle_status getFileSize(uint64_t& size, bool& supportsRanges);

  // Returns as soon as the threads run.
  dle_status startDownload();
  dle_status pauseDownload();
  // DLE_FILE_CHANGED, and still paused, when the server's entity tag is no longer the same.
  dle_status resumeDownload();
  // Cancels, and removes the partial output. A completed file stays.
  dle_status stopDownload();
  // The same in any state, also when the download never came to run.
  dle_status cleanupDownload();
  // Ends the download and keeps the partial output for a later start.
  dle_status close();

  // Never wait. The last error is in place before the state that announces it.
  dle_status getStatus(DLEProgressStruct& progress) const;
  dle_status getLastError(ErrorStruct& error) const;

  // Asks the server unless it has told already.
  dle_status getETag(std::string& entityTag);

 private:
  template <typename Operation, typename... Arguments>
  dle_status forward(Operation operation, Arguments&&... arguments) const noexcept;

  mutable std::mutex mutex_;
  std::shared_ptr<dle::FileDownloadManager> manager_;  // Guarded by mutex_.
};

// The handle is shared so that a thread can keep it alive for the length of a call while another one closes it.
// DLE_ALREADY_DONE when `downloader` is set already.
dle_status createFileDownloader(const DLELibRef* library, std::shared_ptr<FileDownloader>& downloader);
// Closes the download and resets `downloader`.
dle_status closeFileDownloader(std::shared_ptr<FileDownloader>& downloader);

}  // namespace miravel
