// What one download keeps on the disk: the temporary file, the resume file and perhaps a folder that it made. Any
// thread may use it. Once the target is in place or the output is cleaned up, it touches no path again, since another
// download may have taken the names over. A failure leaves its reason as the client's last error.
//
// The temporary file is claimed from the start until release. Without that, a second download to the same name would
// empty or overwrite it, and the first would still report completion.
//
// A file at the target is never replaced, unless the download asks the server whether that file has changed: then it
// is the client's copy, which a complete file that the client accepts replaces and a confirmation keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "download/files/file_handle.h"
#include "download/files/resume_file.h"
#include "download/locking.h"
#include "download/preferences.h"
#include "download/state/client_link.h"
#include "os/file_claim.h"
#include "os/files.h"

namespace miravel::dle {

class OutputFiles {
 public:
  explicit OutputFiles(ClientLink& client) : client_(client) {}

  // Takes over the names of a download, before anything else. False while another download is using them.
  bool adopt(const DownloadPreferences& prefs);
  // Opens the resume file that an earlier start left and reads its headers. False when there is none that goes with a
  // temporary file of `size` bytes.
  bool openEarlierResumeFile(uint64_t size, ResumeHeaders& headers);
  // For a fresh start: drops the old resume file, and makes the folder and a temporary file of `size` bytes.
  bool createTemporaryFile(uint64_t size);
  // False, as for a full disk, when the volume cannot hold what a temporary file of `size` bytes still lacks. A fresh
  // start asks it itself.
  bool hasRoomFor(uint64_t size);
  // False when records cannot be kept, which only loses the ability to resume.
  bool createResumeFile(const ResumeHeaders& headers, uint32_t fullSegments);
  bool openTemporaryFile();

  void close();
  bool deleteResumeFile();
  // False, with the reason as the last error, when the temporary file is not the whole body of this download.
  bool holdsWholeBody();
  // An empty name means the requested one.
  bool renameToTarget(const std::string& newName = {});
  // For a gzip body: decodes the temporary file into a file beside the target, so that it can be looked at before it
  // takes the target's place, and gives its path. Nothing of it stays unless placeDecoded follows.
  bool gunzipBesideTarget(const std::stop_token& stop, std::string& decodedPath);
  bool placeDecoded();
  // For a server that has confirmed the client's copy: drops the temporary file, and fails when there is no copy.
  bool keepTarget();
  // For a file that the client has refused: a body that is not in place goes, the target stays. Always false.
  bool refuse(const std::string& path);
  void cleanupOutput();
  // Leaves the files, as they are, to the next download. A cleanup spares them while that one runs. A decoded body that
  // is not in place goes.
  void release();

  std::string targetPath(const std::string& newName = {}) const;
  const std::string& temporaryPath() const { return temporaryPath_; }

  DownloadFileHandle file;
  ORVDFileManager resumeFile;

 private:
  // These expect mutex_ to be held.
  bool claimTemporaryFile(os::FileClaim::Missing missing);
  bool checkRoomFor(uint64_t size);
  bool isWhole();
  // Into decoded_, which is not yet committed.
  bool decompress(const std::string& target, const std::stop_token& stop);
  bool fail(int code, const std::string& path);
  bool failForExistingTarget(const char* message);
  bool failForDamagedData();
  bool failForMissingCopy(const std::string& target);

  ClientLink& client_;
  // Constant once the download has threads.
  std::string folder_;
  std::string fileName_;
  std::string temporaryPath_;
  std::string resumePath_;

  DLEMutex mutex_;  // Guards the rest, and is held while paths are changed.
  os::FileClaim claim_;
  bool ownsNames_ = false;
  os::Existing existingTarget_ = os::Existing::Keep;
  bool createdFolder_ = false;
  bool mayDeleteTemporary_ = true;
  bool lostWrites_ = false;
  std::optional<os::AtomicFile> decoded_;  // Between gunzipBesideTarget and placeDecoded.
};

}  // namespace miravel::dle
