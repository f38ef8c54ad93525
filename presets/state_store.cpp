#include "presets/state_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "presets/clock.h"
#include "presets/preset.h"

namespace lumora::presets {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result (close can report a failed write).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

core::Error osError(int errorNumber = errno) { return core::Error{osErrorText(errorNumber)}; }

core::Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return osError();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return core::Done{};
}

core::Result<std::string> readAll(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return osError();
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return osError();
    }
    if (count == 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
}

// Eight hex digits that no other save is likely to pick at the same moment
// (O_EXCL makes sure of it).
std::string randomHex() {
  uint32_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Removes temporary files that an interrupted save left in the folder. Only
// called under the lock, when no save of ours can be writing one.
void removeLeftovers(const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name == kTemporaryPrefix || name.starts_with(std::string(kTemporaryPrefix) + "-")) {
      ::unlink(entry.path().c_str());  // a folder of that name stays; the save does not need its name
    }
  }
}

// The user's home folder: HOME, else the password database.
std::optional<fs::path> homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return fs::path(entry->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::string osErrorText(int errorNumber) {
  return std::string(std::strerror(errorNumber)) + " (os error " + std::to_string(errorNumber) + ")";
}

StateStore::StateStore(core::Result<std::filesystem::path> directory) : directory_(std::move(directory)) {}

core::Result<std::filesystem::path> StateStore::defaultDirectory() {
  // Relative or empty values are ignored, as the base-directory rules ask.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && fs::path(data).is_absolute()) {
    return fs::path(data) / kAppIdentifier;
  }
  if (auto home = homeDirectory()) return *home / ".local" / "share" / kAppIdentifier;
  return core::Error{"Der Datenordner ist unbekannt: weder XDG_DATA_HOME noch HOME sind gesetzt."};
}

core::Result<std::filesystem::path> StateStore::statePath() const {
  if (!directory_) return directory_.error();
  std::error_code error;
  fs::create_directories(*directory_, error);
  if (error) return osError(error.value());
  return *directory_ / kStateFileName;
}

StateStore::Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor gives the lock back
}

core::Result<StateStore::Lock> StateStore::lock() const {
  auto path = statePath();
  if (!path) return path.error();
  const fs::path lockPath = path->parent_path() / kLockFileName;
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return osError();
  Lock held(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return osError();
  }
  return held;
}

core::Result<std::optional<std::string>> StateStore::load() const {
  auto path = statePath();
  if (!path) return path.error();
  return loadFrom(*path);
}

core::Result<std::optional<std::string>> StateStore::loadFrom(const fs::path& path) const {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::optional<std::string>();
  auto text = readAll(path);
  if (!text) return text.error();
  if (!core::isValidUtf8(*text)) return core::Error{std::string(kInvalidUtf8Message)};
  return std::optional<std::string>(std::move(text).value());
}

core::Status StateStore::save(std::string_view contents) const {
  auto path = statePath();
  if (!path) return path.error();
  auto held = lock();
  if (!held) return held.error();
  return saveLocked(*path, contents);
}

core::Status StateStore::update(const Change& change) const {
  auto path = statePath();
  if (!path) return path.error();
  auto held = lock();
  if (!held) return held.error();
  auto stored = loadFrom(*path);
  if (!stored) return stored.error();
  auto text = change(*stored);
  if (!text) return text.error();
  return saveLocked(*path, *text);
}

core::Status StateStore::saveLocked(const fs::path& path, std::string_view contents) const {
  const fs::path folder = path.parent_path();
  removeLeftovers(folder);
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = folder / (std::string(kTemporaryPrefix) + "-" + std::to_string(::getpid()) + "-" + randomHex());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 8)) return osError();
  }
  FileDescriptor file(fd);
  // A failed save leaves no partial file behind (a full disk, a file size limit).
  const auto failed = [&](core::Error error) -> core::Status {
    if (file.valid()) file.close();
    ::unlink(temporary.c_str());
    return error;
  };
  if (auto written = writeAll(file.get(), contents); !written) return failed(written.error());
  if (::fsync(file.get()) != 0) return failed(osError());
  if (file.close() != 0) return failed(osError());
  if (::rename(temporary.c_str(), path.c_str()) != 0) return failed(osError());
  // Make the rename itself durable; the new document is in place either way.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) ::fsync(directory.get());
  return core::Done{};
}

core::Result<std::filesystem::path> StateStore::keepAside(std::int64_t nowMs) const {
  auto path = statePath();
  if (!path) return path.error();
  const std::string base = path->string() + ".broken-" + formatUtc(nowMs, "%Y%m%dT%H%M%SZ");
  const fs::path target = uniqueId(base, [](std::string_view candidate) {
    std::error_code ignored;
    return fs::exists(fs::path(candidate), ignored);
  });
  if (::rename(path->c_str(), target.c_str()) != 0) return osError();
  return target;
}

StartupState readStartupState(const StateStore& store, std::int64_t nowMs) {
  StartupState state;
  const std::string prefix = "Desktop-Speicher konnte nicht geladen werden: ";
  if (auto path = store.statePath(); !path) {
    state.warnings.push_back(prefix + path.message());
    return state;
  }
  // A file is only kept aside while no other program is replacing it. In a
  // folder where no lock can be made, no save can happen either.
  auto held = store.lock();
  std::string problem;
  if (auto text = store.load(); !text) {
    problem = text.message();
  } else if (!text->has_value() || (*text)->empty()) {
    return state;
  } else if (auto document = parseJson(**text); !document) {
    problem = document.message();
  } else if (!document->is_object()) {
    problem = "Der Zustand ist kein JSON-Objekt.";
  } else {
    state.document = std::move(document).value();
    return state;
  }
  auto kept = store.keepAside(nowMs);
  state.warnings.push_back(prefix + problem +
                           (kept ? " Die Datei wurde als „" + kept->filename().string() + "“ aufbewahrt."
                                 : " Die Datei konnte nicht beiseitegelegt werden: " + kept.message()));
  return state;
}

}  // namespace lumora::presets
