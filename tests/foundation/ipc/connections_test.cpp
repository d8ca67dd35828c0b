/*
 * Starts child programs that talk over a pair of pipes, and connects sockets on the loopback
 * interface. The pipe tests send a record through a shell script and look at how a failed exec is
 * reported; the socket test plays server and client in one thread, so the order of its calls
 * matters.
 */
#include "foundation/ipc/connections.h"

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "support/sandbox.h"

namespace miravel {
namespace {

// The socket waits take microseconds.
constexpr unsigned long kAMinute = 60'000'000;

TEST(SpawnWithMsgPipes, TalksToAChildThroughItsLastTwoArguments) {
  // The descriptors follow the caller's arguments: $1 is "hello", $2 is the end to read and $3 the
  // end to write. The script returns one record of 4128 bytes and exits.
  const std::string echo =
      test::writeScript(test::scratchPath("echo"), R"([ "$1" = hello ] && head -c 4128 <&$2 >&$3)");
  const char* const args[] = {"hello", nullptr};
  MsgPipes pipes;
  const pid_t child = SpawnWithMsgPipes(pipes, echo.c_str(), args);
  Packet packet{.id = PACKET_ACK, .text = "there and back"};
  EXPECT_EQ(pipes.writePipe.Write(&packet, sizeof packet), sizeof packet);
  EXPECT_EQ(pipes.Read(packet), PACKET_ACK);
  EXPECT_STREQ(packet.text, "there and back");
  ASSERT_EQ(waitpid(child, nullptr, 0), child);

  // A child that has gone must not cost the process a SIGPIPE.
  EXPECT_EQ(pipes.writePipe.Write(&packet, sizeof packet), -1);
  EXPECT_EQ(pipes.readPipe.RawRead(&packet, sizeof packet), 0);
}

TEST(SpawnWithMsgPipes, ReportsAFailedExecInTheParent) {
  MsgPipes pipes;
  // The bare "sh" must fail too: the path is not looked up in PATH.
  for (const char* path : {"/no/such/program", "sh"}) {
    EXPECT_THAT([&] { SpawnWithMsgPipes(pipes, path, nullptr); },
                testing::ThrowsMessage<QOLT::BasicException>(testing::StrEq("Exec failed")));
  }
  EXPECT_EQ(std::string(QOLT::BasicException(std::string(2000, 'x').c_str()).what()).size(), 1023);
}

TEST(Sockets, ConnectOnLoopbackOnlyWhenAServerListens) {
  const test::MachineLock lock;
  const int server = CreateSocketServer();
  if (server == 0) GTEST_SKIP() << "Another program has the port";
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(address.sin_port), 9101);

  const os::Descriptor early(CreateSocketConnection());
  // The server is bound but not yet listening, so this attempt fails. The wait on the next line
  // runs out after a millisecond but leaves the server listening, which lets the second client
  // connect before it is accepted.
  EXPECT_EQ(WaitForServerConnection(early.get(), kAMinute), 0);
  EXPECT_EQ(WaitForClientConnection(server, 1000), 0);

  const os::Descriptor client(CreateSocketConnection());
  ASSERT_EQ(WaitForServerConnection(client.get(), kAMinute), client.get());
  const int accepted = WaitForClientConnection(server, kAMinute);
  ASSERT_NE(accepted, 0);
  for (const int socket : {client.get(), accepted}) EXPECT_EQ(fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(send(accepted, "hello", 5, MSG_NOSIGNAL), 5);
  EXPECT_EQ(DisconnectServerSocket(accepted), 0);
  EXPECT_EQ(client.readToEnd().valueOr(""), "hello");
  EXPECT_EQ(DisconnectServerSocket(server), 0);
}

}  // namespace
}  // namespace miravel
