#include "batch/archive_merge.h"

#include <set>

#include "batch/batch_run.h"
#include "batch/zip_handles.h"
#include "batch/zip_writer.h"

namespace lumora::batch {
namespace {

core::Error unreadable(const std::string& part, std::string_view reason) {
  return core::Error{"Das Teilarchiv „" + part + "“ kann nicht gelesen werden: " + std::string(reason)};
}

// The whole content of entry `index`.
core::Result<std::string> entryBytes(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const std::string& part) {
  EntryHandle file(zip_fopen_index(archive, index, 0));
  if (!file) return unreadable(part, zip_strerror(archive));
  std::string bytes(size, '\0');
  const zip_int64_t got = size == 0 ? 0 : zip_fread(file.get(), bytes.data(), size);
  if (got < 0 || static_cast<zip_uint64_t>(got) != size) return unreadable(part, zip_file_strerror(file.get()));
  if (zip_fclose(file.release()) != 0) return unreadable(part, "Prüfsumme falsch");
  return bytes;
}

}  // namespace

core::Result<size_t> mergeArchives(const std::vector<std::string>& parts, const std::string& outPath) {
  if (parts.empty()) return core::Error{std::string(kMergeNoPartsMessage)};
  auto zip = ZipWriter::create(outPath);
  if (!zip) return zip.error();
  std::set<std::string, std::less<>> names;
  std::string report;
  std::time_t reportTime = 0;
  for (const std::string& part : parts) {
    int error = 0;
    ArchiveHandle archive(zip_open(part.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
      zip_error_t reason;
      zip_error_init_with_code(&reason, error);
      core::Error failure = unreadable(part, zip_error_strerror(&reason));
      zip_error_fini(&reason);
      return failure;
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      zip_stat_t stat;
      if (zip_stat_index(archive.get(), index, 0, &stat) != 0) return unreadable(part, zip_strerror(archive.get()));
      const std::string name = stat.name;
      const bool folder = name.ends_with('/');
      if (folder && names.contains(name)) continue;
      auto bytes = entryBytes(archive.get(), index, stat.size, part);
      if (!bytes) return bytes.error();
      if (name == kReportName) {
        // The first part's heading stays; the others' are dropped.
        size_t body = 0;
        if (!report.empty()) {
          const size_t headingEnd = bytes->find('\n');
          body = headingEnd == std::string::npos ? bytes->size() : headingEnd + 1;
        }
        report.append(*bytes, body);
        reportTime = stat.mtime;
        continue;
      }
      if (!names.insert(name).second) {
        return core::Error{"Die Datei „" + name + "“ steht in mehreren Teilarchiven; die Teile überschneiden sich."};
      }
      auto added = folder ? zip->addFolder(name, stat.mtime) : zip->addFile(name, *bytes, stat.mtime);
      if (!added) return added.error();
    }
  }
  if (!report.empty()) {
    if (auto added = zip->addFile(std::string(kReportName), report, reportTime); !added) return added.error();
  }
  if (auto finished = zip->finish(); !finished) return finished.error();
  return zip->entryCount();
}

}  // namespace lumora::batch
