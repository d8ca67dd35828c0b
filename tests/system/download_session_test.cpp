// Downloads through the built library, where what an earlier start or the volume left decides the outcome.
#include <gmock/gmock.h>

#include <iomanip>
#include <ranges>
#include <sstream>

#include "os/files.h"
#include "os/process.h"
#include "os/users.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using test::element;
using test::scratchPath;
using test::Session;
using test::TestHost;
using testing::ElementsAre;
using testing::IsEmpty;
using Request = test::ScriptedServer::Request;
using Reply = test::ScriptedServer::Reply;

// The engine's own segment size, which the validation files of the stand-in writer use too.
constexpr uint64_t kSegment = 2 * 1024 * 1024;

// The program writes to the test's own output and error streams, so its complaints show beside the
// failure. The answer is only whether it succeeded.
bool run(const std::string& program, const std::vector<std::string>& arguments) {
  return os::succeeds(
      {.program = program, .arguments = arguments, .output = os::kInheritedStream, .errors = os::kInheritedStream});
}

std::string downloadRequest(const test::ScriptedServer& server, const std::string& folder) {
  return element("serverFilePath", server.url()) + element("localFilePath", folder) +
         element("localFileName", "file.bin");
}

// Of the fetches after the first `skipped`.
std::vector<uint64_t> fetchedOffsets(const test::ScriptedServer& server, size_t skipped = 0) {
  // A fetch without a range counts as one from offset 0.
  std::vector<uint64_t> offsets;
  for (const Request& fetch : server.fetches() | std::views::drop(skipped)) offsets.push_back(fetch.first.value_or(0));
  return offsets;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be listed gives no names, which fails the checks that expect a certain
  // file.
  for (const os::FolderEntry& entry : os::listFolder(folder).valueOr({})) names.push_back(entry.name);
  return names;
}

// The resume file that an earlier start of a download of `size` bytes from `url` left, with the records of the first
// segments. The others were never written.
std::string resumeFileText(const std::string& url, uint64_t size, const std::vector<uint64_t>& records) {
  // A record is a number padded to 20 characters and a line feed, so 2097152 is written as 13
  // spaces, 7 digits and the line feed. The fixed length gives each segment its place in the file.
  constexpr size_t kRecordLength = 21;
  std::ostringstream text;
  text << "Yarvo_Download_001";
  for (const uint64_t record : records) text << std::setw(kRecordLength - 1) << record << '\n';
  // Zero bytes stand for the records never written. For 2 * kSegment + 1000 bytes there are 2 + 1
  // records, and a test that passes all three adds none here. For a terabyte without records it is
  // 524,289 times 21 bytes.
  text << std::string((size / kSegment + 1 - records.size()) * kRecordLength, '\0');
  text << "<headers>@START@DOWNLOAD_START_ADDRESS{|}0@END@@START@ETAG{|}\"v1\"@END@@START@FILE_SIZE{|}" << size
       << "@END@@START@NO_Of_BYTES_TO_DOWNLOAD{|}" << size << "@END@@START@SEGMENT_SIZE{|}" << kSegment
       << "@END@@START@SERVER_PATH{|}" << url << "@END@</headers>";
  return text.str();
}

// A power cut can leave a full record behind bytes that never reached the disk. Only a validation file can tell.
TEST(ResumedDownload, ChecksTheSegmentsThatAnEarlierStartFinishedWhenItHasAValidationFile) {
  // Makes three segments: two full ones and a last one of 1000 bytes.
  test::ScriptedServer server(test::randomBytes(2 * kSegment + 1000));
  const std::string folder = test::makeFolder(scratchPath("downloads"));
  const std::string validationFile = scratchPath("file.xml");
  ASSERT_TRUE(run(test::builtPath("standins/write-validation-file"),
                  {test::writeFile(scratchPath("original"), server.content()), validationFile}));
  std::string spoiled = server.content();
  // Flips one bit in the second segment. The length still fits the records, so nothing but a
  // comparison with the validation file can notice it.
  spoiled[kSegment + 5] ^= 1;

  const struct {
    std::string validation;
    bool fetchesAgain;
  } cases[] = {
      {element("validationFilePath", validationFile), true},
      {"", false},
  };
  TestHost host;
  for (const auto& [validation, fetchesAgain] : cases) {
    test::writeFile(folder + "/file.bin.orvdownload", spoiled);
    // The records claim that all three segments are complete, though the second one is spoiled.
    // Both files are written anew for each case, because a finished download removes them.
    test::writeFile(folder + "/file.bin.orvdownload.orvd",
                    resumeFileText(server.url(), server.content().size(), {kSegment, kSegment, 1000}));
    // The server counts over both cases, so the fetches of the earlier one have to be skipped.
    const size_t earlierFetches = server.fetches().size();
    const Session session = host.createSession();
    ASSERT_FALSE(host.job(session, "prepareNewDownload", downloadRequest(server, folder) + validation).isError());
    host.job(session, "startDownload");
    host.waitFor("DownloadProgress", "/output/isComplete", "true");
    host.closeSession(session);

    // With a validation file the result must equal the original. Without one it must differ, as
    // the spoiled byte is then delivered unnoticed.
    EXPECT_EQ(test::readFile(folder + "/file.bin") == server.content(), fetchesAgain) << validation;
    // Only the spoiled segment is fetched again, from offset 2097152, and not the whole file.
    // Without validation nothing is fetched at all.
    EXPECT_EQ(fetchedOffsets(server, earlierFetches),
              fetchesAgain ? std::vector<uint64_t>{kSegment} : std::vector<uint64_t>{});
    EXPECT_THAT(namesIn(folder), ElementsAre("file.bin"));
    os::removeItem(folder + "/file.bin");
  }
}

// A small ext2 volume, which sets no space aside for a file: any length fits into a sparse one. Unmounted at the end.
class SparseVolume {
 public:
  static constexpr const char* kSize = "64M";

  SparseVolume() {
    if (!os::isRoot()) {
      obstacle_ = "only root may mount an ext2 image";
      return;
    }
    const std::string image = scratchPath("ext2.img");
    // The image is a plain file and no device, which mke2fs takes without asking only with -F.
    // Blocks of 4096 bytes matter too: with blocks of 1024, ext2 could not hold a file of a
    // terabyte, not even a sparse one.
    if (!run("truncate", {"-s", kSize, image}) || !run("mke2fs", {"-q", "-t", "ext2", "-b", "4096", "-F", image})) {
      throw std::runtime_error("no ext2 image could be made");
    }
    // A failed mount is kept as an obstacle, so the test is skipped, whereas failing to make the
    // image throws.
    if (!run("mount", {"-o", "loop", image, test::makeFolder(path_)})) obstacle_ = "this machine has no loop device";
  }
  SparseVolume(const SparseVolume&) = delete;
  SparseVolume& operator=(const SparseVolume&) = delete;
  ~SparseVolume() {
    // Runs only when the mount succeeded. The -l detaches the volume even if something still has a
    // file open on it.
    if (!obstacle_) run("umount", {"-l", path_});
  }

  const std::optional<std::string>& obstacle() const { return obstacle_; }
  const std::string& path() const { return path_; }

 private:
  const std::string path_ = scratchPath("volume");
  std::optional<std::string> obstacle_;
};

TEST(VolumeWithoutReservation, RefusesAFileThatItCannotHoldBeforeItPlansAnything) {
  // Declared first and so destroyed last, after the host and the server that the test uses with
  // it.
  const SparseVolume volume;
  if (volume.obstacle()) GTEST_SKIP() << *volume.obstacle();
  constexpr uint64_t kTerabyte = uint64_t{1} << 40;
  const std::string announced = std::to_string(kTerabyte);
  test::ScriptedServer server;
  // Pretends to have a file of a terabyte without holding one. A request without a range learns
  // the length, a probe with a range gets two bytes, and a fetch of content gets 404. The fetch is
  // still recorded, so the last check can see it.
  server.script([&](const Request& asked, Reply& reply) {
    if (!asked.first) {
      reply = {.framing = Reply::Framing::Close};
      reply.set("Content-Length", announced);
    } else if (!asked.fetchesContent()) {
      reply = {.status = 206, .body = "at"};
      reply.set("Content-Range",
                "bytes " + std::to_string(*asked.first) + "-" + std::to_string(asked.last) + "/" + announced);
    } else {
      reply = {.status = 404};
    }
    // The same tag as in resumeFileText, so the resume file written below matches what the server
    // offers.
    reply.set("ETag", "\"v1\"");
  });
  TestHost host;
  const auto startDownload = [&] {
    const Session session = host.createSession();
    EXPECT_FALSE(host.job(session, "prepareNewDownload", downloadRequest(server, volume.path())).isError());
    EXPECT_EQ(host.waitFor("DowloadPrepared").text("/output/fileSize"), announced);
    host.job(session, "startDownload");
    const test::Message error = host.waitFor("DownloadError");
    host.closeSession(session);
    EXPECT_EQ(error.text("/output/diskPath"), volume.path());
    return error.text("/output/errorType");
  };

  EXPECT_EQ(startDownload(), "DiskFullError");
  // mke2fs makes lost+found itself, so this means that the refused download left neither a
  // temporary file nor a resume file.
  EXPECT_THAT(namesIn(volume.path()), ElementsAre("lost+found"));

  // The files of an earlier start, which such a volume took.
  const std::string temporary = volume.path() + "/file.bin.orvdownload";
  // The volume of 64M takes this length because the file is sparse. Its size alone therefore must
  // not pass for proof that the space is there.
  ASSERT_TRUE(run("truncate", {"-s", announced, test::writeFile(temporary, "")}));
  test::writeFile(temporary + ".orvd", resumeFileText(server.url(), kTerabyte, {}));
  EXPECT_EQ(startDownload(), "DiskFullError");
  // Covers both starts: neither asked for content before the refusal.
  EXPECT_THAT(fetchedOffsets(server), IsEmpty());
}

}  // namespace
}  // namespace miravel
