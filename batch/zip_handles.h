// Owners of libzip's handles: every handle is given back on every path.
#pragma once

#include <zip.h>

#include <memory>

namespace lumora::batch {

struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct EntryClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDiscard>;
using SourceHandle = std::unique_ptr<zip_source_t, SourceFree>;
using EntryHandle = std::unique_ptr<zip_file_t, EntryClose>;

}  // namespace lumora::batch
