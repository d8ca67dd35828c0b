// The resume file: how many bytes of each segment have reached the temporary file, and which download they belong to,
// so that a later start fetches only the rest. It holds a signature, one line of 21 bytes for each segment, and then
// the headers. The serializer writes the records; any thread may close or delete the file meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "download/errors.h"
#include "download/files/file_handle.h"
#include "download/locking.h"

namespace miravel::dle {

using ResumeHeaders = std::map<std::string, std::string>;

// From the content of a whole file. None when it holds no block of headers.
std::optional<ResumeHeaders> parseResumeHeaders(std::string_view content);
// 0 for a record that was never written, or is damaged.
uint32_t parseResumeRecord(std::string_view record);

class ORVDFileManager {
 public:
  // Opens a file that exists.
  bool init(const std::string& path);
  void close();
  // Closes and deletes the file that was last opened.
  bool deleteMetaFile();
  // Replaces it by an empty one, from which no later start resumes.
  bool recreate();

  bool validateSignature();
  bool readHeaders(ResumeHeaders& headers);
  // A record that was never written reads as 0.
  bool readSegmentProgress(uint32_t segment, uint32_t& bytes);

  // The signature.
  bool writeORVDMetaInfoString();
  // The headers, behind the records of `fullSegments` segments and a remainder.
  bool writeORVDMetaInfoString(const ResumeHeaders& headers, uint32_t fullSegments);
  bool writeSegmentProgress(uint32_t segment, uint32_t bytes);

  DLEErrorInfo getError() const;

 private:
  // These expect mutex_ to be held.
  bool open(const std::string& path);
  bool closeAndDelete();
  bool isOpen(const char* complaint) const;
  bool check(bool accessed);

  mutable DLEMutex mutex_;  // Guards the rest.
  bool open_ = false;
  DownloadFileHandle file_;
  std::string path_;
  DLEErrorInfo error_;
};

}  // namespace miravel::dle
