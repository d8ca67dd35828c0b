// How a download reports to its client. The callbacks of one downloader never overlap, and while one runs the others
// wait, so it should return soon. file_downloader.h says what a callback may call.
#pragma once

namespace miravel {

class IDleIntercept {
 public:
  // With what `data` points to, and the thread that calls.
  enum InterceptType {
    INTERCEPT_LOG_TEXT = 1,          // Characters, without a terminator; the client's.
    INTERCEPT_SEGMENT_RECEIVED = 2,  // DLESegmentStruct; a worker.
    INTERCEPT_SEGMENT_WRITTEN = 3,   // DLESegmentStruct; the serializer.
    INTERCEPT_COMPLETED = 4,         // The characters of the target's path; the monitor.
    // The characters of the path of the file that is to stay at the target: the whole body before it takes the
    // target's name (a gzip body unpacked beside the target), or the copy that the server has confirmed; the monitor.
    INTERCEPT_FILE_RECEIVED = 5,
    INTERCEPT_STARTED = 6,           // Nothing; the client's.
    INTERCEPT_ERROR = 7,             // ErrorStruct; the monitor.
    INTERCEPT_PROGRESS = 8,          // DLEProgressStruct; the monitor, and once the client's when a start resumes.
    INTERCEPT_QUEUE_STATS = 9,       // DLEQueueStats; the monitor.
    INTERCEPT_THREAD_STATS = 10,     // DLEThreadStats; the monitor.
    INTERCEPT_THROUGHPUT_STATS = 11  // DLEThroughputStats; the monitor.
  };

  // The answer that keeps the later callbacks of the type from being called.
  static constexpr int kEndDispatch = -5;

  virtual ~IDleIntercept() = default;

  // The answer counts for the two segment types and INTERCEPT_FILE_RECEIVED only: unless the last callback called
  // answers 0, the segment is fetched again, or the download fails at its end and the target stays as it was.
  virtual int execute(InterceptType type, const void* data, unsigned int length) = 0;
};

}  // namespace miravel
