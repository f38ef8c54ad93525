// Programs changing the templates at the same moment, as the window and a
// `lumora-qr presets import` do: two loops of the real command line importing
// beside a long-running command service (`lumora-qr api`, which keeps its
// working copy all the while) that imports too. Every fifth command-line
// import runs on a "full disk" (a file size limit) and must fail. After every
// round and at the end the state file is JSON and holds the template of every
// import that said it succeeded and of none that said it failed: nothing is
// torn, lost or stored for a command that failed. The run lasts
// LUMORA_CONCURRENCY_SECONDS (60 by default).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "presets/preset_library.h"
#include "tests/support/temp_dir.h"

namespace lumora::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ids of the imports that said they succeeded and of those that said they failed.
struct Outcomes {
  std::mutex mutex;
  std::set<std::string> succeeded;
  std::set<std::string> failed;
};

class StateConcurrencyTest : public ::testing::Test {
 protected:
  testing::DataHome home;
  Outcomes outcomes;
  std::atomic<bool> broken{false};
  std::mutex problemsMutex;
  std::vector<std::string> problems;

  void problem(const std::string& text) {
    std::lock_guard lock(problemsMutex);
    if (problems.size() < 20) problems.push_back(text);
    broken = true;
  }

  // The own templates' ids in the state file as it is now; a file that is
  // not a JSON record is a problem.
  std::set<std::string> storedIds(const std::string& when) {
    std::ifstream file(home.stateFile(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> ids;
    if (text.empty()) return ids;
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document["customPresets"].is_array()) {
      problem(when + ": the state file is no state document: " + text.substr(0, 80));
      return ids;
    }
    for (const nlohmann::json& preset : document["customPresets"]) ids.insert(preset.value("id", ""));
    return ids;
  }

  // The file holds every import that said it succeeded before it was read,
  // and no import that said it failed.
  void checkFile(const std::string& when) {
    std::set<std::string> succeeded, failed;
    {
      std::lock_guard lock(outcomes.mutex);
      succeeded = outcomes.succeeded;
      failed = outcomes.failed;
    }
    const std::set<std::string> stored = storedIds(when);
    for (const std::string& id : succeeded) {
      if (!stored.contains(id)) problem(when + ": " + id + " said it succeeded but is not stored");
    }
    for (const std::string& id : failed) {
      if (stored.contains(id)) problem(when + ": " + id + " said it failed but is stored");
    }
  }

  void record(const std::string& id, bool succeeded) {
    std::lock_guard lock(outcomes.mutex);
    (succeeded ? outcomes.succeeded : outcomes.failed).insert(id);
  }
};

std::string templateFile(const std::string& id) {
  return R"({"id":")" + id + R"(","name":"Vorlage )" + id + R"(","foreground":"#123456"})";
}

// Runs `lumora-qr presets import FILE --overwrite`; with `fileSizeLimit` its
// files may not grow beyond that many bytes (SIGXFSZ ignored, so the program
// sees the failure). Gives the exit status and standard error (through a
// pipe, which the limit does not touch).
std::pair<int, std::string> importWithLimit(const std::string& file, rlim_t fileSizeLimit) {
  const char* argv[] = {LUMORA_CLI_PATH, "presets", "import", file.c_str(), "--overwrite", nullptr};
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return {-1, "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(err[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(err[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// `lumora-qr api` with a pipe each way.
class CommandService {
 public:
  CommandService() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const char* argv[] = {LUMORA_CLI_PATH, "api", nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    requests_ = ::fdopen(in[1], "w");
    answers_ = ::fdopen(out[0], "r");
  }
  ~CommandService() {
    if (requests_ != nullptr) std::fclose(requests_);
    if (answers_ != nullptr) std::fclose(answers_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  // One request line, its answer line (empty when the service is gone).
  std::string ask(const nlohmann::json& request) {
    if (requests_ == nullptr || answers_ == nullptr) return {};
    const std::string line = request.dump() + "\n";
    std::fputs(line.c_str(), requests_);
    std::fflush(requests_);
    std::string answer;
    for (int c; (c = std::fgetc(answers_)) != EOF && c != '\n';) answer.push_back(static_cast<char>(c));
    return answer;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* requests_ = nullptr;
  std::FILE* answers_ = nullptr;
};

TEST_F(StateConcurrencyTest, TwoProgramsImportingAtOnceNeverTearOrMisattributeTheState) {
  const char* configured = std::getenv("LUMORA_CONCURRENCY_SECONDS");
  const double seconds = configured != nullptr ? std::atof(configured) : 60.0;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  testing::TempDir scratch;
  std::atomic<int> commandLineRounds{0}, serviceRounds{0}, fullDiskRounds{0};

  const auto importLoop = [&](const std::string& name) {
    for (int round = 1; Clock::now() < deadline && !broken; ++round) {
      const std::string id = "custom-" + name + "-" + std::to_string(round);
      const std::string file = (scratch.path() / (id + ".json")).string();
      testing::writeBytes(file, templateFile(id));
      const bool fullDisk = round % 5 == 0;
      if (fullDisk) ++fullDiskRounds;
      const auto [status, err] = importWithLimit(file, fullDisk ? 64 : RLIM_INFINITY);
      if (fullDisk) {
        if (status != 1 || err != std::string(presets::kStoreFailedMessage) + "\n") {
          problem(id + " on a full disk: status " + std::to_string(status) + ", " + err);
        }
      } else if (status != 0) {
        problem(id + ": status " + std::to_string(status) + ", " + err);
      }
      record(id, status == 0);
      checkFile("after " + id);
      ++commandLineRounds;
    }
  };
  std::thread first(importLoop, "cli1");
  std::thread second(importLoop, "cli2");

  std::thread service([&] {
    CommandService api;
    for (int round = 1; Clock::now() < deadline && !broken; ++round) {
      const std::string id = "custom-api-" + std::to_string(round);
      const std::string answer = api.ask(
          nlohmann::json{{"cmd", "import_presets"}, {"args", {{"contents", templateFile(id)}, {"overwrite", true}}}});
      const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
      const bool ok = !parsed.is_discarded() && parsed.is_object() && parsed.value("ok", false);
      if (!ok) problem(id + ": " + answer);
      record(id, ok);
      checkFile("after " + id);
      serviceRounds = round;
    }
  });
  first.join();
  second.join();
  service.join();

  checkFile("at the end");
  {
    std::lock_guard lock(outcomes.mutex);
    EXPECT_EQ(storedIds("at the end"), outcomes.succeeded);
    EXPECT_EQ(outcomes.failed.size(), static_cast<size_t>(fullDiskRounds));
  }
  // No failed save left a partial temporary file behind.
  for (const auto& entry : fs::directory_iterator(home.appFolder())) {
    EXPECT_TRUE(entry.path().filename() == "qr-state.json" || entry.path().filename() == "qr-state.json.lock")
        << entry.path();
  }
  for (const std::string& text : problems) ADD_FAILURE() << text;
  std::cout << commandLineRounds << " command-line imports and " << serviceRounds << " service imports in " << seconds
            << " s\n";
  EXPECT_GT(commandLineRounds, 0);
  EXPECT_GT(serviceRounds, 0);
}

}  // namespace
}  // namespace lumora::cli
