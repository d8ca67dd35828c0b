// The download engine, in segments and in one stream, by itself and through a host's commands, against curl, aria2c
// and openssl md5, with a 1 GiB file from an nginx on the loopback address; and its peak memory with a large file and
// with a slow disk. The contenders take turns, each in a process of its own, and are compared by their medians. Needs
// `scripts/setup --bench` and 8 GiB in /tmp. The exit status is 1 when a target is missed.
#include <openssl/evp.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "download/file_downloader.h"
#include "inbox.h"
#include "measuring.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"
#include "plugin.h"

namespace miravel::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 5;
constexpr uint64_t kMiB = uint64_t{1024} * 1024;
constexpr uint64_t kFileSize = 1024 * kMiB;
constexpr uint64_t kLargeFileSize = 6 * kFileSize;
constexpr auto kSlowWrite = 10ms;  // For each segment: 200 MiB/s.
constexpr double kMostOverCurl = 1.0;
constexpr double kMostOverAria = 0.5;
constexpr double kMostOverHashing = 1.25;
constexpr double kMostMemoryMiB = 50;
// The ports from here on lie below those that the system hands out by itself.
constexpr int kFirstPort = 20'000;
constexpr int kPorts = 10'000;

class Client : public IDleIntercept {
 public:
  int execute(InterceptType type, const void* data, unsigned int) override {
    if (type == INTERCEPT_SEGMENT_RECEIVED) {
      const auto& segment = *static_cast<const DLESegmentStruct*>(data);
      unsigned char digest[EVP_MAX_MD_SIZE];
      return EVP_Digest(segment.data, segment.size, digest, nullptr, EVP_md5(), nullptr) == 1 ? 0 : kEndDispatch;
    }
    if (type == INTERCEPT_SEGMENT_WRITTEN) {
      os::sleepFor(kSlowWrite);
    } else {
      completed_ = type == INTERCEPT_COMPLETED;
      ended_.set();
    }
    return 0;
  }

  bool waitForCompletion() {
    ended_.wait();
    return completed_;
  }

 private:
  os::Event ended_;
  bool completed_ = false;
};

bool fetchWithEngine(const std::string& mode, const std::string& url, const std::string& path) {
  Client client;
  FileDownloader downloader;
  downloader.init({.serverFilePath = url,
                   .localFilePath = os::parentFolder(path),
                   .localFileName = os::lastComponent(path),
                   .prefs = {.singleStream = mode == "stream"}});
  downloader.addIntercept(IDleIntercept::INTERCEPT_COMPLETED, &client);
  downloader.addIntercept(IDleIntercept::INTERCEPT_ERROR, &client);
  if (mode == "md5") downloader.addIntercept(IDleIntercept::INTERCEPT_SEGMENT_RECEIVED, &client);
  if (mode == "slow") downloader.addIntercept(IDleIntercept::INTERCEPT_SEGMENT_WRITTEN, &client);
  return downloader.startDownload() == DLE_SUCCESS && client.waitForCompletion();
}

std::string validationFileBeside(const std::string& path) { return os::joinPath(os::parentFolder(path), "file.xml"); }

bool fetchAsHost(bool validated, const std::string& url, const std::string& path) {
  using hosting::element;
  hosting::Inbox inbox;
  const auto receive = [&](const hosting::Message& message) {
    inbox.add(message);
    return std::string();
  };
  hosting::Plugin plugin(MIRAVEL_LIBRARY, receive, [](int, const std::string&) {});
  plugin.send("startApplet", "<vkmargs/>");
  const std::string key = element("SessionKey", plugin.send("createSession", "<vkmargs/>").text("/output/SessionKey"));
  const auto job = [&](const char* operation, const std::string& arguments) {
    const std::string xml = "<vkmargs>" + key + element("operation", operation) + arguments + "</vkmargs>";
    return !plugin.send("PerformSessionJob", xml).isError();
  };

  std::string request = element("serverFilePath", url) + element("localFilePath", os::parentFolder(path)) +
                        element("localFileName", os::lastComponent(path));
  if (validated) request += element("validationFilePath", validationFileBeside(path));
  if (!job("prepareNewDownload", request) || !job("startDownload", "")) return false;
  const auto isEnd = [](const hosting::Message& message) {
    return message.name == "DownloadError" || message.find("/output/isComplete");
  };
  const auto end = inbox.take(isEnd, 10min);
  return end && end->name == "DownloadProgress";
}

// Our side, in the child process. Prints its peak memory in KiB.
bool fetch(const std::string& mode, const std::string& url, const std::string& path) {
  const bool asHost = mode.starts_with("host");
  if (!(asHost ? fetchAsHost(mode == "host-validated", url, path) : fetchWithEngine(mode, url, path))) return false;
  const std::string status = os::readFile("/proc/self/status").valueOr("");
  constexpr std::string_view kPeak = "VmHWM:";
  std::printf("%lu\n", std::stoul(status.substr(status.find(kPeak) + kPeak.size())));
  return true;
}

// Random bytes, and a hole from there to `size`.
void makeFile(const std::string& path, uint64_t randomBytes, uint64_t size) {
  const auto file = os::Descriptor::open(path, O_WRONLY | O_CREAT);
  require(file && file->setMode(0644), "a file cannot be created");
  std::mt19937_64 random;
  std::vector<uint64_t> block(kMiB / sizeof(uint64_t));
  for (uint64_t done = 0; done < randomBytes; done += kMiB) {
    std::ranges::generate(block, std::ref(random));
    require(!!file->write({reinterpret_cast<const char*>(block.data()), kMiB}), "a file cannot be written");
  }
  require(file->truncate(size) && file->flush(), "a file cannot be written");
}

class Nginx {
 public:
  explicit Nginx(const std::string& folder) : child_(start(folder)) {
    require(!!child_, "nginx cannot be started: run scripts/setup --bench");
    // It writes this file once it listens.
    for (auto waited = 0ms; waited < 10s && !os::exists(folder + "/nginx.pid"); waited += 10ms) os::sleepFor(10ms);
  }
  ~Nginx() {
    child_->signal(SIGTERM);
    child_->wait();
  }

  std::string url(const std::string& name) const { return "http://" + address_ + "/" + name; }

 private:
  os::Result<os::Child> start(const std::string& folder) const {
    std::string settings =
        "daemon off; pid nginx.pid; worker_processes 4; events {} http { access_log off; sendfile on;";
    for (const char* kind : {"client_body", "fastcgi", "proxy", "scgi", "uwsgi"}) {
      settings.append(kind).append("_temp_path temp;");
    }
    settings += "server { listen " + address_ + "; root .; } }";
    require(os::setMode(folder, 0755) && os::writeFileAtomically(folder + "/nginx.conf", settings), "no nginx.conf");
    return os::spawn({.program = "/usr/sbin/nginx",
                      .arguments = {"-p", folder, "-c", "nginx.conf", "-e", "stderr"},
                      .errors = os::kInheritedStream});
  }

  const std::string address_ = "127.0.0.1:" + std::to_string(kFirstPort + os::processId() % kPorts);
  os::Result<os::Child> child_;
};

struct Contender {
  const char* name;
  os::Command command;
  std::string original;  // What its output has to equal; empty when it has none.
  std::vector<double> seconds;
  double peakMiB = 0;

  void run(const std::string& output) {
    const auto start = os::Clock::now();
    const auto result = os::capture(command);
    seconds.push_back(std::chrono::duration<double>(os::Clock::now() - start).count());
    require(result && result->exitStatus == 0, name);
    if (command.program == os::executablePath()) peakMiB = std::max(peakMiB, std::stod(result->text) / 1024);
    require(original.empty() || os::succeeds({"cmp", {original, output}}), "a download differs from its original");
    os::removeItem(output);
  }

  double median() const { return medianOf(seconds); }

  void print() const {
    std::printf("%-44s %7.2f s", name, median());
    peakMiB > 0 ? std::printf(" %5.0f MiB\n", peakMiB) : std::printf("\n");
  }
};

bool compare() {
  const Scratch scratch;
  setenv("HOME", scratch.path().c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  const std::string file = scratch.path() + "/file";
  const std::string largeFile = scratch.path() + "/large";
  const std::string output = scratch.path() + "/output";
  makeFile(file, kFileSize, kFileSize);
  makeFile(largeFile, kMiB, kLargeFileSize);
  require(os::succeeds({MIRAVEL_VALIDATION_WRITER, {file, validationFileBeside(output)}}), "no validation file");
  const Nginx nginx(scratch.path());
  const std::string url = nginx.url("file");
  const std::string self = os::executablePath();

  Contender plain{"engine", {self, {"plain", url, output}}, file};
  Contender curl{"curl", {"curl", {"-sf", "-o", output, url}}, file};
  Contender aria{"aria2c -x12 -s12 -k2M", {"aria2c", {"-q", "-x12", "-s12", "-k2M", "-d/", "-o", output, url}}, file};
  Contender stream{"engine, one stream", {self, {"stream", url, output}}, file};
  Contender checked{"engine, MD5 of each segment", {self, {"md5", url, output}}, file};
  Contender hashing{"openssl md5 of the file alone", {"openssl", {"md5", file}}};
  Contender host{"host's commands", {self, {"host", url, output}}, file};
  Contender validated{"host's commands, with a validation file", {self, {"host-validated", url, output}}, file};
  Contender slow{"engine, disk slowed to 200 MiB/s (one run)", {self, {"slow", url, output}}, file};
  Contender large{"engine, 6 GiB (one run)", {self, {"plain", nginx.url("large"), output}}, largeFile};
  for (int round = 0; round < kRounds; ++round) {
    for (Contender* contender : {&plain, &stream, &curl, &aria, &checked, &hashing, &host, &validated}) {
      contender->run(output);
    }
  }
  slow.run(output);
  large.run(output);

  std::printf("1 GiB, medians of %d runs each, and peak memory\n", kRounds);
  double peak = 0;
  for (const Contender* contender :
       {&plain, &stream, &host, &curl, &aria, &checked, &validated, &hashing, &slow, &large}) {
    contender->print();
    peak = std::max(peak, contender->peakMiB);
  }
  const bool met[] = {
      report("engine over curl", plain.median() / curl.median(), kMostOverCurl),
      report("engine over aria2c", plain.median() / aria.median(), kMostOverAria),
      report("one stream over curl", stream.median() / curl.median(), kMostOverCurl),
      report("engine with MD5 over openssl md5", checked.median() / hashing.median(), kMostOverHashing),
      report("host over curl", host.median() / curl.median(), kMostOverCurl),
      report("host over aria2c", host.median() / aria.median(), kMostOverAria),
      report("host validating over openssl md5", validated.median() / hashing.median(), kMostOverHashing),
      report("peak memory in MiB", peak, kMostMemoryMiB)};
  return std::ranges::all_of(met, std::identity());
}

}  // namespace
}  // namespace miravel::bench

int main(int argc, char** argv) try {
  using namespace miravel::bench;
  return (argc == 4 ? fetch(argv[1], argv[2], argv[3]) : compare()) ? 0 : 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "download: %s\n", error.what());
  return 2;
}
