#include <csignal>
#include <iomanip>
#include <sstream>

#include "download/download_fixture.h"
#include "download/files/resume_file.h"
#include "os/files.h"
#include "os/process.h"

namespace miravel {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

class Resume : public Download {
 protected:
  // One record for each of the four segments; -1 for one that was never written.
  std::string resumeFileText(const std::vector<int64_t>& records) const {
    std::ostringstream text;
    text << "Yarvo_Download_001";
    for (const int64_t record : records) {
      record < 0 ? text << std::string(21, '\0') : text << std::setw(20) << record << '\n';
    }
    text << "<headers>@START@DOWNLOAD_START_ADDRESS{|}0@END@@START@ETAG{|}\"v1\"@END@@START@FILE_SIZE{|}1967080@END@"
            "@START@NO_Of_BYTES_TO_DOWNLOAD{|}1967080@END@@START@SEGMENT_SIZE{|}655360@END@@START@SERVER_PATH{|}"
         << server.url() << "@END@</headers>";
    return text.str();
  }
};

TEST_F(Resume, GoesOnFromAFileWrittenByHand) {
  std::string partial = server.content();
  partial.replace(kSegment, 2 * kSegment, 2 * kSegment, '?');
  partial.replace(3 * kSegment + 400, 600, 600, '?');
  test::writeFile(temporary, partial);
  test::writeFile(resumeFile, resumeFileText({kSegment, kSegment + 1, -1, 400}));
  client.onSegment(IDleIntercept::INTERCEPT_SEGMENT_RECEIVED, [whole = server.content()](const DLESegmentStruct& got) {
    return whole.compare(got.segmentIndex * kSegment, kSegment, got.data, got.size);
  });
  start();
  EXPECT_TRUE(completes());
  EXPECT_THAT(fetchedOffsets(), ElementsAre(kSegment, 2 * kSegment, 3 * kSegment + 400));
  // This client checks segments, so even the first counts only once it has passed again.
  EXPECT_EQ(client.progress().front().bytesDone, 0u);
  EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));
}

TEST_F(Resume, CompletesAtOnceWhenNothingIsMissing) {
  test::writeFile(temporary, server.content());
  test::writeFile(resumeFile, resumeFileText({kSegment, kSegment, kSegment, 1000}));
  start();
  EXPECT_TRUE(completes());
  EXPECT_THAT(server.fetches(), testing::IsEmpty());
}

TEST_F(Resume, KeepsItsBytesWhenTheServerIsTooBusyForTheRangeTest) {
  test::writeFile(temporary, server.content());
  test::writeFile(resumeFile, resumeFileText({kSegment, 0, kSegment, 1000}));
  server.script([](const Request& asked, Reply& reply) {
    if (asked.method == "GET" && !asked.fetchesContent()) reply = {.status = 503};
  });
  start();
  EXPECT_TRUE(completes());
  EXPECT_THAT(fetchedOffsets(), ElementsAre(kSegment));
}

TEST_F(Resume, WritesTheSameFormat) {
  spoil(kSegment, 1, [](Reply& reply) { reply.silent = true; });
  start();
  ASSERT_TRUE(test::eventually([&] { return status().bytesDone == kFileSize - kSegment; }));
  downloader->close();
  EXPECT_EQ(test::readFile(resumeFile), resumeFileText({kSegment, -1, kSegment, 1000}));
}

TEST_F(Resume, StartsAfreshUnlessEverythingMatches) {
  const struct {
    std::string from;
    std::string to;
    size_t temporarySize = kFileSize;
  } cases[] = {
      {"_001", "_002"},
      {"</headers>", ""},
      {"v1", "v0"},
      {"file.bin", "other.bin"},
      {"FILE_SIZE{|}1", "FILE_SIZE{|}2"},
      {"DOWNLOAD{|}1", "DOWNLOAD{|}2"},
      {"{|}655360", "{|}65536"},
      {"ADDRESS{|}0", "ADDRESS{|}1"},
      {"", "", kFileSize - 1},
  };
  for (const auto& [from, to, temporarySize] : cases) {
    reset();
    std::string text = resumeFileText({kSegment, kSegment, kSegment, 1000});
    test::writeFile(resumeFile, text.replace(text.find(from), from.size(), to));
    test::writeFile(temporary, std::string(temporarySize, '?'));
    start();
    EXPECT_TRUE(completes()) << from;
  }
}

TEST_F(Resume, FinishesWhatAKilledProcessBegan) {
  spoil(kSegment, 1, [](Reply& reply) { reply.stallAfter = kChunk; });
  auto process = os::spawn({.program = test::builtPath("tests/download/programs/fetch"),
                            .arguments = {server.url(), folder, std::to_string(kSegment)}});
  ASSERT_TRUE(process);
  const std::string expected = resumeFileText({kSegment, kChunk, kSegment, 1000});
  EXPECT_TRUE(test::eventually([&] { return os::readFile(resumeFile).valueOr("") == expected; }));
  process->signal(SIGKILL);
  ASSERT_EQ(process->wait().valueOr(0), 128 + SIGKILL);

  const size_t earlier = server.fetches().size();
  start();
  EXPECT_TRUE(completes());
  EXPECT_THAT(fetchedOffsets(earlier), ElementsAre(kSegment + kChunk));
}

TEST(ResumeFile, ParsesDamagedContentWithoutHarm) {
  using dle::parseResumeHeaders;
  using dle::ResumeHeaders;
  EXPECT_EQ(parseResumeHeaders("\0 1\n<headers>@START@a{|}1{|}2@END@@START@b@END@@START@c{|}x@END@y@END@</headers>"s),
            (ResumeHeaders{{"a", "1{|}2"}, {"c", "x"}}));
  EXPECT_EQ(parseResumeHeaders("<headers>@START@END@</headers>"), ResumeHeaders());
  for (const std::string& text : {""s, "</headers><headers>"s, "<headers>\0</headers>"s}) {
    EXPECT_EQ(parseResumeHeaders(text), std::nullopt) << text;
  }
  for (const char* record : {"", "                  -1\n", "          4294967297\n", "                 12x\n"}) {
    EXPECT_EQ(dle::parseResumeRecord(record), 0) << record;
  }
}

}  // namespace
}  // namespace miravel
