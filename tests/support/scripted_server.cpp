#include "support/scripted_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cinttypes>
#include <cstring>
#include <random>
#include <sstream>
#include <utility>

namespace miravel::test {
namespace {

using Request = ScriptedServer::Request;
using Framing = ScriptedServer::Reply::Framing;

bool sendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(sent);
  }
  return true;
}

bool sendBody(int socket, std::string_view bytes, Framing framing) {
  if (framing != Framing::Chunked || bytes.empty()) return sendAll(socket, bytes);
  std::ostringstream size;
  size << std::hex << bytes.size() << "\r\n";
  return sendAll(socket, size.str()) && sendAll(socket, bytes) && sendAll(socket, "\r\n");
}

std::optional<Request> receiveRequest(int socket) {
  std::string text;
  while (!text.ends_with("\r\n\r\n")) {
    char block[4096];
    const ssize_t count = recv(socket, block, sizeof block, 0);
    if (count <= 0) return std::nullopt;
    text.append(block, count);
  }

  Request request;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines >> request.method >> request.target, line);
  while (std::getline(lines, line) && line != "\r") {
    const size_t colon = line.find(':');
    const size_t value = line.find_first_not_of(' ', colon + 1);
    request.headers[line.substr(0, colon)] = line.substr(value, line.size() - 1 - value);
  }
  uint64_t first = 0;
  if (request.headers.contains("Range") &&
      sscanf(request.headers["Range"].c_str(), "bytes=%" SCNu64 "-%" SCNu64, &first, &request.last) == 2) {
    request.first = first;
  }
  return request;
}

}  // namespace

std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; at += sizeof(uint64_t)) {
    const uint64_t word = random();
    std::memcpy(&bytes[at], &word, std::min(sizeof word, size - at));
  }
  return bytes;
}

void ScriptedServer::Reply::set(const std::string& name, const std::string& value) {
  headers.erase(name);
  headers.emplace(name, value);
}

ScriptedServer::ScriptedServer(std::string content) {
  setContent(std::move(content));
  listen(port_.socket().get(), SOMAXCONN);
  acceptor_ = std::thread([this] { acceptConnections(); });
}

ScriptedServer::~ScriptedServer() {
  shutdown(port_.socket().get(), SHUT_RDWR);
  acceptor_.join();
  release();
  for (Connection& connection : connections_) {
    shutdown(connection.socket.get(), SHUT_RDWR);
    connection.thread.join();
  }
}

std::string ScriptedServer::content() const {
  const std::lock_guard lock(mutex_);
  return content_;
}

void ScriptedServer::setContent(std::string content, std::string entityTag) {
  const std::lock_guard lock(mutex_);
  content_ = std::move(content);
  entityTag_ = std::move(entityTag);
}

void ScriptedServer::script(Script script) {
  const std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void ScriptedServer::release() {
  const std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

std::vector<Request> ScriptedServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<Request> ScriptedServer::fetches() const {
  std::vector<Request> all = requests();
  std::erase_if(all, [](const Request& request) { return !request.fetchesContent(); });
  return all;
}

size_t ScriptedServer::connections() const {
  const std::lock_guard lock(mutex_);
  return connections_.size();
}

size_t ScriptedServer::stalls() const {
  const std::lock_guard lock(mutex_);
  return stalls_;
}

void ScriptedServer::acceptConnections() {
  for (int socket = 0; (socket = accept4(port_.socket().get(), nullptr, nullptr, SOCK_CLOEXEC)) != -1;) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::lock_guard lock(mutex_);
    connections_.push_back({os::Descriptor(socket), std::thread([this, socket] { serve(socket); })});
  }
}

void ScriptedServer::serve(int socket) {
  while (const std::optional<Request> request = receiveRequest(socket)) {
    if (!send(socket, *request, answer(*request))) break;
  }
  shutdown(socket, SHUT_RDWR);
}

ScriptedServer::Reply ScriptedServer::answer(const Request& request) {
  const std::lock_guard lock(mutex_);
  requests_.push_back(request);
  Reply reply;
  if (!entityTag_.empty()) reply.set("ETag", entityTag_);
  if (!request.first) {
    reply.body = content_;
  } else if (request.last >= content_.size()) {
    reply.status = 416;
  } else {
    reply.status = 206;
    reply.body = content_.substr(*request.first, request.last - *request.first + 1);
    reply.set("Content-Range", "bytes " + std::to_string(*request.first) + "-" + std::to_string(request.last) + "/" +
                                   std::to_string(content_.size()));
  }
  if (script_) script_(request, reply);
  return reply;
}

// Tells whether the connection stays open.
bool ScriptedServer::send(int socket, const Request& request, Reply reply) {
  if (reply.silent) stall(reply);
  if (reply.framing == Framing::Length) reply.set("Content-Length", std::to_string(reply.body.size()));
  if (reply.framing == Framing::Chunked) reply.set("Transfer-Encoding", "chunked");
  if (reply.framing == Framing::Close) reply.set("Connection", "close");
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (!sendAll(socket, head + "\r\n")) return false;
  if (request.method == "HEAD") return reply.framing != Framing::Close;

  const std::string_view body = std::string_view(reply.body).substr(0, reply.cutAfter.value_or(SIZE_MAX));
  const std::string_view start = body.substr(0, reply.stallAfter.value_or(SIZE_MAX));
  if (!sendBody(socket, start, reply.framing)) return false;
  if (reply.stallAfter) stall(reply);
  if (!sendBody(socket, body.substr(start.size()), reply.framing)) return false;
  if (reply.cutAfter || reply.framing == Framing::Close) return false;
  return reply.framing == Framing::Length || sendAll(socket, "0\r\n\r\n");
}

void ScriptedServer::stall(const Reply& reply) {
  std::unique_lock lock(mutex_);
  ++stalls_;
  const auto isReleased = [&] { return released_; };
  if (reply.stallFor) {
    changed_.wait_for(lock, *reply.stallFor, isReleased);
  } else {
    changed_.wait(lock, isReleased);
  }
}

}  // namespace miravel::test
