#include "presets/state_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "tests/support/temp_dir.h"

namespace lumora::presets {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::writeBytes;

class StateStoreTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path folder = dir.path() / "data" / "app.lumora.qr";
  fs::path stateFile = folder / "qr-state.json";
  fs::path temporary = folder / "qr-state.json.tmp";
  StateStore store{folder};
};

TEST(StateStoreFolder, FollowsXdgDataHomeElseTheHomeFolder) {
  testing::DataHome home;
  EXPECT_EQ(*StateStore::defaultDirectory(), home.appFolder());
  const std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/ida", 1);
  ::setenv("XDG_DATA_HOME", "relative/path", 1);  // only absolute paths count
  EXPECT_EQ(*StateStore::defaultDirectory(), fs::path("/home/ida/.local/share/app.lumora.qr"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(*StateStore::defaultDirectory(), fs::path("/home/ida/.local/share/app.lumora.qr"));
  ::setenv("HOME", previousHome.c_str(), 1);
}

TEST_F(StateStoreTest, FirstStartCreatesTheFolderAndTheFirstSaveTheFile) {
  auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(fs::is_directory(folder));
  ASSERT_TRUE(store.save(R"({"customPresets":[],"visiblePresets":["clean"]})"));
  EXPECT_EQ(readBytes(stateFile), R"({"customPresets":[],"visiblePresets":["clean"]})");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(StateStoreTest, StoresAnyTextUnchanged) {
  for (const std::string& text :
       {std::string(), std::string("not json {"), std::string("Grüße\r\n\xEF\xBB\xBF\0x", 14)}) {
    ASSERT_TRUE(store.save(text));
    EXPECT_EQ(store.load()->value(), text);
  }
}

TEST_F(StateStoreTest, ReadFailuresCarryTheSystemsText) {
  writeBytes(stateFile, "{\"a\":\"\xFF\"}");
  EXPECT_EQ(store.load().message(), "stream did not contain valid UTF-8");
  fs::remove(stateFile);
  fs::create_directory(stateFile);
  EXPECT_EQ(store.load().message(), "Is a directory (os error 21)");
}

TEST_F(StateStoreTest, AFolderThatCannotBeCreatedFailsBothCommands) {
  writeBytes(dir.path() / "data", "a file where the folder belongs");
  const std::string expected = "Not a directory (os error 20)";
  EXPECT_EQ(store.load().message(), expected);
  EXPECT_EQ(store.save("x").message(), expected);
  EXPECT_EQ(StateStore(core::Error{"kein Ordner"}).save("x").message(), "kein Ordner");
}

// Runs `save` in a child process whose files may grow to `limit` bytes, as
// on a full disk (the kernel refuses the write; SIGXFSZ is ignored so the
// save sees the failure instead of dying), and gives the save's message.
std::string saveOnAFullDisk(const StateStore& store, const std::string& contents, rlim_t limit) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    const rlimit fileSize{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    std::signal(SIGXFSZ, SIG_IGN);
    const core::Status saved = store.save(contents);
    const std::string message = saved ? "saved" : saved.message();
    (void)!::write(pipe[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string message;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<size_t>(got));
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return message;
}

// The folder's files other than the state file and its lock.
std::vector<std::string> otherFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "qr-state.json" && name != "qr-state.json.lock") names.push_back(name);
  }
  return names;
}

TEST_F(StateStoreTest, AFailedWriteLeavesTheStateFileAsItWasAndNoPartialFile) {
  ASSERT_TRUE(store.save("old"));
  EXPECT_EQ(saveOnAFullDisk(store, std::string(100'000, 'n'), 4096), "File too large (os error 27)");
  EXPECT_EQ(readBytes(stateFile), "old");
  EXPECT_EQ(otherFiles(folder), std::vector<std::string>{});  // the partial temporary file is gone
}

TEST_F(StateStoreTest, EverySaveWritesATemporaryFileOfItsOwn) {
  // Leftovers of interrupted saves (this version's names and the one fixed
  // name of earlier versions) go with the next save, made under the lock.
  writeBytes(folder / "qr-state.json.tmp", "leftover of an earlier version, longer than the next document");
  writeBytes(folder / "qr-state.json.tmp-4242-0badcafe", "leftover of a save that was killed");
  writeBytes(folder / "qr-state.json.tmpfile", "not ours");
  ASSERT_TRUE(store.save("new"));
  EXPECT_EQ(readBytes(stateFile), "new");
  EXPECT_EQ(otherFiles(folder), std::vector<std::string>{"qr-state.json.tmpfile"});
  // A folder in the way of a temporary name does not stop a save.
  fs::create_directory(temporary);
  ASSERT_TRUE(store.save("newer"));
  EXPECT_EQ(readBytes(stateFile), "newer");
}

TEST_F(StateStoreTest, ChangesHoldTheLockBesideTheStateFile) {
  const auto lockedElsewhere = [&] {
    const int fd = ::open((folder / "qr-state.json.lock").c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
  };
  {
    auto held = store.lock();
    ASSERT_TRUE(held);
    EXPECT_TRUE(lockedElsewhere());
  }
  EXPECT_FALSE(lockedElsewhere());
  // An update sees the document stored at that moment and stores its result.
  ASSERT_TRUE(store.save("eins"));
  bool lockedDuringChange = false;
  ASSERT_TRUE(store.update([&](const std::optional<std::string>& stored) -> core::Result<std::string> {
    lockedDuringChange = lockedElsewhere();
    return stored.value_or("") + " zwei";
  }));
  EXPECT_TRUE(lockedDuringChange);
  EXPECT_EQ(readBytes(stateFile), "eins zwei");
  // A change that fails stores nothing.
  EXPECT_EQ(store
                .update([](const std::optional<std::string>&) -> core::Result<std::string> {
                  return core::Error{"abgelehnt"};
                })
                .message(),
            "abgelehnt");
  EXPECT_EQ(readBytes(stateFile), "eins zwei");
}

TEST_F(StateStoreTest, ACrashDuringTheWriteLeavesTheOldFileIntact) {
  const std::string old = R"({"customPresets":[],"visiblePresets":["lumora"]})";
  ASSERT_TRUE(store.save(old));
  const std::string big(1 << 20, 'x');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The kernel stops the write at 4 KiB and kills the process (SIGXFSZ),
    // as a crash or power cut in the middle of a save would.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)store.save(big);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  const std::vector<std::string> left = otherFiles(folder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("qr-state.json.tmp-" + std::to_string(child) + "-", 0), 0u) << left[0];
  EXPECT_EQ(fs::file_size(folder / left[0]), 4096u);  // the interrupted write
  EXPECT_EQ(readBytes(stateFile), old);
  EXPECT_EQ(StateStore(folder).load()->value(), old);
  ASSERT_TRUE(store.save(big));
  EXPECT_EQ(readBytes(stateFile), big);
  EXPECT_EQ(otherFiles(folder), std::vector<std::string>{});
}

TEST_F(StateStoreTest, BrokenFilesAreKeptAsideAtStartUp) {
  const std::int64_t now = 1715000000123;  // 2024-05-06T12:53:20.123Z
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"{\"customPresets\":[", "Ungültiges JSON an Position 19."},
      {"[]", "Der Zustand ist kein JSON-Objekt."},
      {"\xC3(", "stream did not contain valid UTF-8"},
  };
  int counter = 1;
  for (const auto& c : cases) {
    writeBytes(stateFile, c.bytes);
    const StartupState state = readStartupState(store, now);
    EXPECT_FALSE(state.document);
    const std::string name =
        "qr-state.json.broken-20240506T125320Z" + (counter == 1 ? std::string() : "-" + std::to_string(counter));
    ASSERT_EQ(state.warnings.size(), 1u);
    EXPECT_EQ(state.warnings[0], std::string("Desktop-Speicher konnte nicht geladen werden: ") + c.reason +
                                     " Die Datei wurde als „" + name + "“ aufbewahrt.");
    EXPECT_EQ(readBytes(folder / name), c.bytes);
    EXPECT_FALSE(fs::exists(stateFile));
    ++counter;
  }
}

TEST_F(StateStoreTest, UsableOrEmptyFilesStayInPlace) {
  ASSERT_TRUE(store.save(""));
  StartupState empty = readStartupState(store, 0);
  EXPECT_FALSE(empty.document);
  EXPECT_TRUE(empty.warnings.empty());
  EXPECT_TRUE(fs::exists(stateFile));

  ASSERT_TRUE(store.save(R"({"visiblePresets":["clean"]})"));
  StartupState state = readStartupState(store, 0);
  ASSERT_TRUE(state.document);
  EXPECT_EQ((*state.document)["visiblePresets"][0], "clean");
  EXPECT_TRUE(state.warnings.empty());
  EXPECT_EQ(otherFiles(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumora::presets
