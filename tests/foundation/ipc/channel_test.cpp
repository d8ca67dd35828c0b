/*
 * Exercises the packet channel over two named pipes in /tmp, and the MsgPipes that carry the same
 * records over any pipe. Packets are built from a counter, so a lost, torn or reordered record
 * shows as a mismatch on receipt. The far end is a forked process, a bare descriptor that feeds
 * raw bytes, or the test itself. The channel is state of the whole process and the pipe paths are
 * fixed, so the fixture holds a lock while it runs and terminates the channel before giving that
 * lock up.
 */
#include "foundation/ipc/channel.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "foundation/forked_process.h"
#include "foundation/ipc/ipc_impl.h"
#include "os/files.h"
#include "os/pipes.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using testing::StrEq;
using testing::ThrowsMessage;

// What a send returns when the pipe took the record; a refused one gives -1. It is more than
// Linux's PIPE_BUF of 4096, so the kernel alone does not promise that such a write stays in one
// piece.
constexpr long kRecordSize = 4128;
constexpr const char* kToClient = "/tmp/zebrd_updaterwr";
constexpr const char* kToUpdater = "/tmp/zebwr_updaterrd";

// The text is filled to its last byte with a letter chosen by the number, without a terminating
// null: 1 gives 'b', and 27 gives 'b' again, but aux32 still tells the two apart.
Packet numbered(uint32_t number) {
  Packet packet{};
  packet.id = PACKET_STATUS;
  packet.aux32 = number;
  packet.progress = 42.5;
  std::memset(packet.text, static_cast<char>('a' + number % 26), sizeof packet.text);
  return packet;
}

// The view points into the packet. A temporary may be passed only if the bytes are copied within
// the same expression.
std::string_view bytesOf(const Packet& packet) { return {reinterpret_cast<const char*>(&packet), sizeof packet}; }

// Comparing progress with == is exact here, because 42.5 has an exact binary form.
bool isNumbered(const Packet& packet, uint32_t number) {
  return packet.id == PACKET_STATUS && packet.aux32 == number && packet.progress == 42.5 &&
         std::memcmp(packet.text, numbered(number).text, sizeof packet.text) == 0;
}

bool isZero(const Packet& packet) { return bytesOf(packet).find_first_not_of('\0') == std::string_view::npos; }

// Whether this process holds a descriptor of the pipe that leads to the updater.
bool hasOpenedItsPipes() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code gone;
    // Another thread may close a descriptor between the listing and this read. With the error code
    // the result is then an empty path instead of an exception.
    if (std::filesystem::read_symlink(entry, gone) == kToUpdater) return true;
  }
  return false;
}

class Channel : public testing::Test {
 protected:
  // The body runs before lock_ is destroyed, so the channel is closed while the lock is still
  // held.
  ~Channel() override { IPC_Terminate_Channel(); }

  // False if either path is still taken afterwards. Links are not followed, so even a dangling
  // link counts as present.
  static bool removePipes() {
    os::removeItem(kToClient);
    os::removeItem(kToUpdater);
    return !os::exists(kToClient, os::Links::NoFollow) && !os::exists(kToUpdater, os::Links::NoFollow);
  }

  // Opens the channel as the client, and gives the peer's end of the pipe that it reads.
  static os::Descriptor openWithRawPeer() {
    os::createFifo(kToClient, os::Umask::Ignore);
    // The writing end has to exist first: a client's open waits for it, and this thread would
    // otherwise wait for itself.
    auto peer = os::openFifo(kToClient, os::FifoEnd::Write);
    if (!peer || !IPC_Initialize_Channel(CALLER_UPDATER_CLIENT)) throw std::runtime_error("open the channel");
    return std::move(*peer);
  }

  // Starts out filled, so that a receive which finds nothing can be seen to clear it.
  Packet packet = numbered(1);

 private:
  test::MachineLock lock_;
};

// The engine sends 1000 records, about 4 MB, while the client reads none. That overfills the pipe,
// so the answers must be a run of 'y' and then only 'n': once one record is refused, no later one
// may slip in.
TEST_F(Channel, ABurstArrivesWholeAndInOrderAsFarAsItWasAccepted) {
  static constexpr uint32_t kBurst = 1000;
  const std::string report = test::scratchPath("accepted");
  test::ForkedProcess engine([&] {
    if (!IPC_Initialize_Channel(CALLER_DEPLOYER)) return false;
    std::string accepted;
    for (uint32_t i = 0; i < kBurst; ++i) accepted += IPC_Send_Data(numbered(i)) == kRecordSize ? 'y' : 'n';
    // The client reads the report as soon as it exists, so it must appear with its whole content.
    os::writeFileAtomically(report, accepted);
    return test::eventually([&] { return IPC_Recv_Data(&packet) == PACKET_STATUS; }) && isNumbered(packet, 7);
  });
  ASSERT_TRUE(IPC_Initialize_Channel(CALLER_DEPLOY_CLIENT));
  ASSERT_TRUE(test::eventually([&] { return os::exists(report); }));
  const std::string accepted = test::readFile(report);
  EXPECT_THAT(accepted, testing::MatchesRegex("y+n+"));
  EXPECT_EQ(IPC_Send_Data(numbered(7)), kRecordSize);
  ASSERT_TRUE(engine.succeeded());

  // The engine has exited by now, yet the records it got accepted must still be in the pipe. The
  // loop ends at the first 'n'.
  for (uint32_t i = 0; accepted[i] == 'y'; ++i) {
    ASSERT_EQ(IPC_Recv_Data(&packet), PACKET_STATUS);
    ASSERT_TRUE(isNumbered(packet, i)) << i;
  }
  EXPECT_EQ(receivePacket(packet, {}), Received::EndOfFile);
  EXPECT_EQ(IPC_Recv_Data(&packet), PACKET_INVALID);
}

// Each round fills the pipe until a send is refused, then reads one to five records, so the next
// refusal comes at another fill level. A partial write would end the loop with a result other than
// -1, or shift the records behind it. A refused number is not counted and is sent again.
TEST(MsgPipe, NeverWritesHalfARecordAtAnyFillLevel) {
  auto ends = os::makePipe();
  // One thread plays both ends, so a blocking write to the full pipe would have no reader to wake
  // it.
  ASSERT_TRUE(os::setBlocking(ends->readEnd.get(), false) && os::setBlocking(ends->writeEnd.get(), false));
  MsgPipes pipes;
  pipes.readPipe.attach(std::move(ends->readEnd));
  pipes.writePipe.attach(std::move(ends->writeEnd));
  uint32_t sent = 0;
  uint32_t received = 0;
  Packet packet;
  for (int round = 0; round < 100; ++round) {
    long result = 0;
    while ((result = pipes.writePipe.send(numbered(sent))) == kRecordSize) ++sent;
    ASSERT_EQ(result, -1);
    for (int i = 0; i <= round % 5; ++i) {
      pipes.Read(packet);
      ASSERT_TRUE(isNumbered(packet, received++));
    }
  }
}

TEST_F(Channel, CollectsARecordThatComesInPieces) {
  os::Descriptor peer = openWithRawPeer();
  std::string record(bytesOf(numbered(3)));
  // These two bytes arrive as 'x' and must come out as zero: the receiver clears them.
  record[6] = record[7] = 'x';
  EXPECT_EQ(receivePacket(packet, {}, 0ms), Received::NothingYet);
  peer.write(record.substr(0, 100));
  EXPECT_EQ(receivePacket(packet, {}, 5ms), Received::NothingYet);
  EXPECT_TRUE(isZero(packet));
  // The first 100 bytes were kept across the timeout and are completed here. The 100 that follow
  // begin a second record that is never finished, so closing must give EndOfFile and not a
  // fragment.
  peer.write(record.substr(100) + record.substr(0, 100));
  EXPECT_EQ(receivePacket(packet, {}), Received::Record);
  EXPECT_TRUE(isNumbered(packet, 3));
  EXPECT_EQ(bytesOf(packet).substr(6, 2), std::string(2, '\0'));

  peer.close();
  EXPECT_EQ(receivePacket(packet, {}), Received::EndOfFile);
  EXPECT_TRUE(isZero(packet));
}

TEST_F(Channel, AClientsOpenEndsWithThePeerAStopOrATermination) {
  std::stop_source stop;
  os::Descriptor peer;
  const std::pair<std::function<void()>, bool> endings[] = {
      {[&] { stop.request_stop(); }, false},
      {IPC_Terminate_Channel, false},
      {[&] { peer = std::move(*os::openFifo(kToClient, os::FifoEnd::Write)); }, true},
  };
  for (const auto& [end, opens] : endings) {
    // A stop source stays stopped once used, so each round needs a new one.
    stop = {};
    auto opened = std::async(std::launch::async, openChannel, CALLER_UPDATER_CLIENT, stop.get_token());
    // The client opens its end towards the updater before it waits for the peer, which shows that
    // the open is under way.
    EXPECT_TRUE(test::eventually(hasOpenedItsPipes));
    EXPECT_EQ(opened.wait_for(30ms), std::future_status::timeout);
    end();
    EXPECT_EQ(opened.get(), opens);
    EXPECT_EQ(hasOpenedItsPipes(), opens);
    EXPECT_EQ(IPC_Send_Data(packet), opens ? kRecordSize : -1);
  }
}

TEST_F(Channel, AWaitingReceiveEndsWithAStopOrATermination) {
  // Keeps a writer on the pipe; without one the receive would end with EndOfFile instead of
  // waiting.
  const os::Descriptor peer = openWithRawPeer();
  std::stop_source stop;
  auto stopped = std::async(std::launch::async, [&] { return receivePacket(packet, stop.get_token()); });
  EXPECT_EQ(stopped.wait_for(30ms), std::future_status::timeout);
  stop.request_stop();
  EXPECT_EQ(stopped.get(), Received::Interrupted);

  auto terminated = std::async(std::launch::async, IPC_Recv_Data, &packet);
  EXPECT_EQ(terminated.wait_for(30ms), std::future_status::timeout);
  IPC_Terminate_Channel();
  EXPECT_EQ(terminated.get(), PACKET_INVALID);
}

// Unlike a client, the updater opens with nobody at the other end, and IPC_Recv_Data answers
// PACKET_INVALID on an empty pipe. receivePacket tells that case apart as NothingYet.
TEST_F(Channel, ThePeerWaitsForNothing) {
  EXPECT_EQ(IPC_Recv_Data(&packet), PACKET_INVALID);
  EXPECT_TRUE(isZero(packet));
  ASSERT_TRUE(IPC_Initialize_Channel(CALLER_UPDATER));
  EXPECT_EQ(IPC_Recv_Data(&packet), PACKET_INVALID);
  EXPECT_EQ(receivePacket(packet, {}, 0ms), Received::NothingYet);
}

TEST_F(Channel, OpeningSendingAndTerminatingMayOverlap) {
  {
    const auto repeat = [](auto action) {
      return std::jthread([=] {
        for (int i = 0; i < 300; ++i) action();
      });
    };
    // The threads are joined at the end of this block. The last open may come after the last
    // termination, hence one more termination before the checks.
    const std::jthread threads[] = {
        repeat([] { IPC_Initialize_Channel(CALLER_UPDATER); }),
        repeat([] { EXPECT_THAT(IPC_Send_Data(numbered(1)), testing::AnyOf(kRecordSize, -1)); }),
        repeat(IPC_Terminate_Channel),
    };
  }
  IPC_Terminate_Channel();
  EXPECT_EQ(IPC_Send_Data(packet), -1);
  EXPECT_FALSE(hasOpenedItsPipes());
}

TEST_F(Channel, CreatesItsPipesOpenToAllForKnownRolesOnly) {
  if (!removePipes()) GTEST_SKIP() << "The pipes belong to another user";
  for (const CALLER_ID role : {-1, 1, 5}) {
    EXPECT_FALSE(IPC_Initialize_Channel(role));
    EXPECT_THAT([&] { IPCImpl::Get_IPC_Instance()->Initialize_IPC_Channel(role); },
                ThrowsMessage<QOLT::BasicException>(StrEq("Pipe Initialization failed")));
  }
  EXPECT_FALSE(os::exists(kToClient));

  const mode_t before = umask(077);
  EXPECT_TRUE(IPC_Initialize_Channel(CALLER_UPDATER));
  // Restores the old mask and, through the returned value, checks that opening left 077 in place.
  // Under that mask an ordinary creation would give 0600, not 0666.
  EXPECT_EQ(umask(before), 077);
  for (const char* path : {kToClient, kToUpdater}) EXPECT_EQ(os::fileInfo(path)->mode, 0666);
}

TEST_F(Channel, RefusesWhatIsNoFifoAndLeaksNothing) {
  if (!removePipes()) GTEST_SKIP() << "The pipes belong to another user";
  const std::string elsewhere = test::scratchPath("fifo");
  ASSERT_TRUE(os::createFifo(elsewhere, os::Umask::Ignore));
  // The link leads to a real FIFO, so only the link itself can be the reason for the refusal.
  std::filesystem::create_symlink(elsewhere, kToClient);
  EXPECT_FALSE(IPC_Initialize_Channel(CALLER_UPDATER));
  removePipes();
  test::writeFile(kToClient, "");
  EXPECT_FALSE(IPC_Initialize_Channel(CALLER_UPDATER));
  EXPECT_FALSE(hasOpenedItsPipes());
  removePipes();
}

TEST_F(Channel, PersistentPipesCloseOnAnUnexpectedRecord) {
  // The pipes outlive the test. Created under the umask, they would shut out every other user of the machine.
  ASSERT_TRUE(IPC_Initialize_Channel(CALLER_DEPLOYER));
  IPC_Terminate_Channel();

  MsgPipes client;
  MsgPipes engine;
  EXPECT_THROW(SpawnWithMsgPipesPersistent(client, CALLER_UPDATER), QOLT::BasicException);
  // Both ends are opened by this one thread, so the client must not wait for the engine here.
  ASSERT_TRUE(SpawnWithMsgPipesPersistent(client, CALLER_DEPLOY_CLIENT));
  ASSERT_TRUE(SpawnWithMsgPipesPersistent(engine, CALLER_DEPLOYER));
  // The first record matches, the second causes the exception, and the third is still unread when
  // the last Read gets PACKET_INVALID, which shows that the pipe was closed.
  for (int i = 0; i < 3; ++i) engine.writePipe.send(packet);
  EXPECT_EQ(client.ReadExpected(PACKET_STATUS), PACKET_STATUS);
  EXPECT_THAT([&] { client.ReadExpected(PACKET_DONE); }, ThrowsMessage<MsgPipeException>(StrEq("Unexpected msg id")));
  EXPECT_EQ(client.Read(packet), PACKET_INVALID);
}

}  // namespace
}  // namespace miravel
