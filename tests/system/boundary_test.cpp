// The exported entry points, called by hand.
#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "foundation/logging/log_hook.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using testing::Contains;
using testing::ElementsAre;

// Loads the built library and hands raw records to its exported functions, then checks the
// returned text, the log lines and the slot for the release function. The callbacks get no context
// argument, so what they see goes into two globals, logged and notified, which all tests of a
// process share. The Boundary fixture gives each test a handle to the library, an initialisation
// structure and a release slot. Tests that depend on the first initialisation skip themselves when
// the log callback is already set.
std::vector<std::string> logged;

void keepOwnRecords(int level, const char* module, const char* category, const char*, const char*, const char* format,
                    ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FNXUtils::formatText(format, args);
  va_end(args);
  // Records of other modules are dropped, so the tests can compare the whole list. Making a
  // std::string of the name compares the text and not the pointers.
  if (module == std::string("Miravels")) logged.push_back(std::to_string(level) + "|" + category + "|" + text);
}

// A marker for the release slot. The library cannot know this address, so finding it there after a
// call proves that the slot was not written.
bool untouched(const void*) { return false; }

// What the host was told, as "<message> requestID=<text> isMsgExternal=<0 or 1>".
std::vector<std::string> notified;

const char* keepNotification(const MessageStruct* record, MiravelReleaseFunction*) {
  notified.push_back(std::string(record->message) + " requestID=" + record->requestID +
                     " isMsgExternal=" + std::to_string(record->isMsgExternal));
  return nullptr;
}

// A record of the first version, which ends before requestID, laid out so that the byte after it cannot be read.
class RecordAtTheEdge {
 public:
  static constexpr size_t kFirstVersionSize = offsetof(MessageStruct, requestID);

  explicit RecordAtTheEdge(const MessageStruct& record) {
    // Two pages are mapped and the second is made unreadable. The record is then copied so that
    // its last byte is the last of the first page: if it had 80 bytes and a page 4096, it would
    // start at 4016. Reading requestID from it would end the process at once.
    if (memory_ == MAP_FAILED || mprotect(static_cast<char*>(memory_) + pageSize_, pageSize_, PROT_NONE) != 0) {
      throw std::runtime_error("no guarded page");
    }
    record_ = static_cast<char*>(memory_) + pageSize_ - kFirstVersionSize;
    std::memcpy(record_, &record, kFirstVersionSize);
  }
  RecordAtTheEdge(const RecordAtTheEdge&) = delete;
  RecordAtTheEdge& operator=(const RecordAtTheEdge&) = delete;
  ~RecordAtTheEdge() { munmap(memory_, 2 * pageSize_); }

  const MessageStruct* get() const { return reinterpret_cast<const MessageStruct*>(record_); }

 private:
  // Must stay above memory_, whose initialiser needs it, because members are initialised in the
  // order of their declaration.
  const size_t pageSize_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* memory_ = mmap(nullptr, 2 * pageSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  char* record_ = nullptr;
};

class Boundary : public testing::Test {
 protected:
  const char* send(const std::string& name, const std::string& xml = "") {
    const MessageStruct record = hosting::commandRecord(name, xml);
    // Reset before each call, so that afterwards the slot tells three outcomes apart: untouched,
    // cleared to null, or filled with a function for the reply.
    release = untouched;
    return library.processMessage(&record, &release);
  }

  // What a library does at its first initialisation in a process can be seen only once; ctest gives each test its own.
  bool isFresh() const { return *static_cast<MiravelLogCallback*>(library.symbol("kLogMessageFnPtr")) == nullptr; }

  hosting::EntryPoints library{test::builtPath("libmiravel.so")};
  InitializationStructure init{.logCallback = keepOwnRecords};
  MiravelReleaseFunction release = untouched;
};

TEST_F(Boundary, StartsDespiteMissingIdentityAndLogsToTheHost) {
  if (!isFresh()) GTEST_SKIP() << "an earlier test in this process has initialised the library";
  // A reference to the library's own variable, so each later check reads its current value.
  const auto& exportedCallback = *static_cast<MiravelLogCallback*>(library.symbol("kLogMessageFnPtr"));
  EXPECT_STREQ(*static_cast<const char**>(library.symbol("kModuleName")), "Miravels");
  // With either argument missing the call still answers 0, but it does not install the log
  // callback.
  EXPECT_EQ(library.initialize(nullptr, &init), 0);
  EXPECT_EQ(library.initialize("<a/>", nullptr), 0);
  EXPECT_EQ(exportedCallback, nullptr);

  // The %s here and the %n in the command below must come out in the log as they went in. Used as
  // a format, they would make the library read or write through arguments that nobody passed.
  EXPECT_EQ(library.initialize("<a>%s</a>", &init), 0);
  EXPECT_EQ(exportedCallback, keepOwnRecords);
  EXPECT_STREQ(send("no%nsuch"), "");
  // A null text is accepted but leaves no record: the list below holds a single "Finalize called".
  EXPECT_EQ(library.finalize(nullptr), 0);
  EXPECT_EQ(library.finalize("bye"), 0);
  EXPECT_THAT(logged, ElementsAre("30||Initialize called: <a>%s</a>",
                                  "40|VKMNative|Could not fetch Applet ID not present from load data",
                                  "40|VKMNative|Could not fetch Applet Version from load data",
                                  "40|VKMNative|Could not fetch Applet Directory from load data",
                                  "20|ProcessMessageManager|WARN: no%nsuch message is not defined",
                                  "30||Finalize called: bye"));
}

TEST_F(Boundary, KnowsNoCommandAfterLoadDataThatIsNotXml) {
  if (!isFresh()) GTEST_SKIP() << "an earlier test in this process has initialised the library";
  // The callback is installed although the result is 1, since the complaint about the load data
  // reaches it.
  EXPECT_EQ(library.initialize("<a", &init), 1);
  EXPECT_THAT(logged, Contains("40|VKMNative|Load data is not a valid xml. The applet may not work properly"));
  EXPECT_STREQ(send("startApplet"), "");
  // An empty answer also clears the slot to null. Only the refusal of invalid arguments leaves it
  // as it was.
  EXPECT_EQ(release, nullptr);
}

TEST_F(Boundary, RefusesAnInvalidRecordWithoutTouchingTheSlot) {
  const std::string text = "closeQuillet";
  const MessageStruct valid = hosting::commandRecord(text, text);
  for (const auto field : {&MessageStruct::targetType, &MessageStruct::targetID, &MessageStruct::targetVersion,
                           &MessageStruct::targetInstanceID, &MessageStruct::sourceID, &MessageStruct::sourceVersion,
                           &MessageStruct::sourceInstanceID, &MessageStruct::message, &MessageStruct::xmlData}) {
    // A fresh copy each time, so that exactly one of the nine pointers is null.
    MessageStruct record = valid;
    record.*field = nullptr;
    EXPECT_STREQ(library.processMessage(&record, &release), "InvalidArguments");
  }
  EXPECT_STREQ(library.processMessage(nullptr, &release), "InvalidArguments");
  EXPECT_STREQ(library.processMessage(&valid, nullptr), "InvalidArguments");
  EXPECT_EQ(release, untouched);
}

TEST_F(Boundary, HandsOutAReleaseFunctionOnlyWithABuiltReply) {
  if (!isFresh()) GTEST_SKIP() << "an earlier test in this process has initialised the library";
  ASSERT_EQ(library.initialize("<a/>", &init), 0);
  EXPECT_STREQ(send("startApplet"), "<success/>");
  EXPECT_EQ(release, nullptr);

  const char* built = send("createSession");
  ASSERT_TRUE(release != nullptr && release != untouched);
  // The reply has to be read before it is released on the next line, since its memory belongs to
  // the library.
  EXPECT_EQ(test::Document{built}.text("/output/result"), "success");
  EXPECT_TRUE(release(built));

  EXPECT_STREQ(send("closeApplet"), "<output><result>success</result></output>");
  EXPECT_EQ(release, nullptr);
}

TEST_F(Boundary, ReadsARecordOfTheFirstVersionOnlyAsFarAsItGoes) {
  // Has to be set before initialize is given the structure.
  init.sendCallback = keepNotification;
  ASSERT_EQ(library.initialize("<a/>", &init), 0);
  const std::string start = "startApplet";
  const std::string none;
  MessageStruct older = hosting::commandRecord(start, none);
  older.version = 1;
  const RecordAtTheEdge edge(older);
  // The same record where a newer host would have put the later fields.
  older.requestID = "ignored";
  // Here the later fields can be read and hold values, so a library that ignored the version would
  // report "ignored" and 1. With the guarded record it would crash instead.
  older.isMsgExternal = 1;

  for (const MessageStruct* record : {edge.get(), static_cast<const MessageStruct*>(&older)}) {
    notified.clear();
    ASSERT_STREQ(library.processMessage(record, &release), "<success/>");
    // The applet writes its own notifications in the envelope of the start message.
    send("closeSessionAsync", "<vkmargs><SessionKey>none</SessionKey></vkmargs>");
    // Lets the next round start the applet again, now with the other record's envelope.
    send("closeApplet");
    EXPECT_THAT(notified, ElementsAre("CloseSessionResult requestID= isMsgExternal=0"));
  }
}

}  // namespace
}  // namespace miravel
