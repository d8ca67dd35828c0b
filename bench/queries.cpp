// What a product query costs the host: "getIfProdInstalled" through processMessage, against a bare SQLite open, select
// and close of the same file, and with 10,000 payloads against 100. The three take turns call by call and are compared
// by their medians, so that a busy machine slows them alike. The exit status is 1 when a target is missed.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measuring.h"
#include "miravel/pdb.h"
#include "plugin.h"

namespace {

using namespace miravel::bench;
using miravel::hosting::Plugin;

constexpr int kRounds = 5000;
constexpr int kFewPayloads = 100;
constexpr int kManyPayloads = 10'000;
constexpr double kMostOverBare = 2.0;
constexpr double kMostOverFew = 1.2;

// A machine with that many installed payloads, and no "lorn.db" to back up.
class Machine {
 public:
  explicit Machine(int payloads) : payloads_(payloads) {
    std::filesystem::create_directories(std::filesystem::path(database_).parent_path());
    select();
    lornSession* session = nullptr;
    require(pdbOpenSession(&session, LORN_OPEN_READ_WRITE) == LORN_OK, "the payload database does not open");
    for (int i = 0; i < payloads; ++i) {
      const std::string code = codeOf(i);
      pdbAddPayload(session, code.c_str(), "Family", "Product", "1.0", "signature", nullptr, nullptr);
      pdbSetPayloadData(session, code.c_str(), MDB_DOMAIN_DEFAULT, "INSTALLDIR", "/opt/product");
      pdbSetInstallState(session, code.c_str(), PDB_INSTALLED);
    }
    require(pdbCloseSession(session) == LORN_OK, "the payload database cannot be written");
  }

  void select() const { setenv("MIRAVEL_ROOT", root_.path().c_str(), 1); }
  const std::string& database() const { return database_; }
  // The rounds ask for payloads from all over the table.
  std::string codeFor(int round) const { return codeOf(round * 7919 % payloads_); }

 private:
  static std::string codeOf(int index) {
    return "{6A1F0C52-93D4-4B7E-8C21-" + std::to_string(100'000'000'000 + index) + "}";
  }

  int payloads_;
  Scratch root_;
  std::string database_ = root_.path() + "/Library/Application Support/Yarvo/lorn/pdb.db";
};

class Timings {
 public:
  // `query` tells whether it found the payload installed.
  void take(const std::function<bool()>& query) {
    const auto start = std::chrono::steady_clock::now();
    const bool installed = query();
    microseconds_.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    require(installed, "a query gave the wrong answer");
  }

  double median() const { return medianOf(microseconds_); }

 private:
  std::vector<double> microseconds_;
};

void timeBare(const Machine& machine, int round, Timings& timings) {
  const std::string sql = "SELECT installState FROM payloads WHERE PayloadID = '" + machine.codeFor(round) + "'";
  timings.take([&] {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    sqlite3_open_v2(machine.database().c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr);
    const bool installed = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == PDB_INSTALLED;
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return installed;
  });
}

void timeCommand(Plugin& plugin, const Machine& machine, int round, Timings& timings) {
  machine.select();
  const std::string arguments = "<vkmargs><yarvoCode>" + machine.codeFor(round) + "</yarvoCode></vkmargs>";
  timings.take([&] { return plugin.send("getIfProdInstalled", arguments).xml.find(">true<") != std::string::npos; });
}

bool run() {
  const Scratch home;
  setenv("HOME", home.path().c_str(), 1);
  const Machine few(kFewPayloads);
  const Machine many(kManyPayloads);
  Plugin plugin(
      MIRAVEL_LIBRARY, [](const auto&) { return std::string(); }, [](int, const std::string&) {});
  require(!plugin.send("startApplet", "<vkmargs/>").isError(), "the applet does not start");

  Timings bare;
  Timings withFew;
  Timings withMany;
  std::vector<std::function<void(int)>> turns = {
      [&](int round) { timeBare(many, round, bare); },
      [&](int round) { timeCommand(plugin, few, round, withFew); },
      [&](int round) { timeCommand(plugin, many, round, withMany); },
  };
  // The order changes with every round, so that none always finds the warmer caches.
  std::vector<size_t> order = {0, 1, 2};
  for (int round = 0; round < kRounds; ++round) {
    for (const size_t turn : order) turns[turn](round);
    std::ranges::next_permutation(order);
  }

  std::printf("Medians of %d calls each\n", kRounds);
  std::printf("%-44s %7.1f us\n", "bare SQLite, 10,000 payloads", bare.median());
  std::printf("%-44s %7.1f us\n", "getIfProdInstalled, 100 payloads", withFew.median());
  std::printf("%-44s %7.1f us\n", "getIfProdInstalled, 10,000 payloads", withMany.median());
  const bool isLean = report("command over bare SQLite", withMany.median() / bare.median(), kMostOverBare);
  const bool scales = report("10,000 payloads over 100", withMany.median() / withFew.median(), kMostOverFew);
  return isLean && scales;
}

}  // namespace

int main() try { return run() ? 0 : 1; } catch (const std::exception& error) {
  std::fprintf(stderr, "queries: %s\n", error.what());
  return 2;
}
