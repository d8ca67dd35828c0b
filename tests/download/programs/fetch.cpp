// fetch URL FOLDER SEGMENT_SIZE: starts a download and waits to be killed.
#include <chrono>
#include <string>
#include <thread>

#include "download/file_downloader.h"

int main(int argc, char** argv) {
  using namespace miravel;
  if (argc != 4) return 2;
  FileDownloader downloader;
  downloader.init({.serverFilePath = argv[1],
                   .localFilePath = argv[2],
                   .prefs = {.segmentSize = static_cast<uint32_t>(std::stoul(argv[3]))}});
  if (downloader.startDownload() != DLE_SUCCESS) return 1;
  std::this_thread::sleep_for(std::chrono::minutes(2));
  return 1;
}
