/*
 * Checks ZipWriter, which writes a stored archive to a path entry by entry and completes it with
 * finish, and mergeArchives, which joins part archives into one. A Python script that parses the
 * headers itself checks the archives field by field, and zipfile, unzip, zipinfo, 7-Zip and libzip
 * must accept them, including the ZIP64 forms for many entries and for large offsets. dosDateTime
 * is checked on its own.
 */
#include "batch/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>

#include "batch/archive_merge.h"
#include "batch/batch_run.h"
#include "tests/support/shell.h"

namespace lumora::batch {
namespace {

// 2024-03-05 13:37:59 UTC: written as 13:37:58 (even seconds, rounded down).
constexpr std::time_t kMoment = 1709645879;

// A fresh folder per test, removed afterwards.
class ZipWriterTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string archivePath(const std::string& name) const { return (dir.path() / name).string(); }
};

// Every header of the archive, field by field, as an independent reader sees it.
constexpr const char* kDescribe = R"(
import json, struct, sys, zipfile, zlib
data = open(sys.argv[1], 'rb').read()
out = {'locals': [], 'centrals': []}
pos = 0
while data[pos:pos+4] == b'PK\x03\x04':
    (sig, need, flags, method, time, date, crc, csize, usize, nlen, xlen) = struct.unpack('<IHHHHHIIIHH', data[pos:pos+30])
    name = data[pos+30:pos+30+nlen]
    extra = data[pos+30+nlen:pos+30+nlen+xlen]
    body = data[pos+30+nlen+xlen:pos+30+nlen+xlen+csize]
    out['locals'].append({'offset': pos, 'need': need, 'flags': flags, 'method': method, 'time': time, 'date': date,
        'crcOk': crc == zlib.crc32(body), 'csize': csize, 'usize': usize, 'name': name.decode('utf-8'),
        'extra': extra.hex()})
    pos += 30 + nlen + xlen + csize
cd = pos
while data[pos:pos+4] == b'PK\x01\x02':
    f = struct.unpack('<IHHHHHHIIIHHHHHII', data[pos:pos+46])
    nlen, xlen, clen = f[10], f[11], f[12]
    out['centrals'].append({'made': f[1], 'need': f[2], 'flags': f[3], 'method': f[4], 'disk': f[13],
        'internal': f[14], 'external': f[15], 'offset': f[16], 'name': data[pos+46:pos+46+nlen].decode('utf-8'),
        'extra': data[pos+46+nlen:pos+46+nlen+xlen].hex(), 'comment': clen})
    pos += 46 + nlen + xlen + clen
end = struct.unpack('<IHHHHIIH', data[pos:pos+22])
out['end'] = {'disks': [end[1], end[2]], 'entries': [end[3], end[4]], 'size': end[5], 'offset': end[6],
    'cdStart': cd, 'comment': end[7], 'trailing': len(data) - pos - 22}
z = zipfile.ZipFile(sys.argv[1])
out['testzip'] = z.testzip()
out['infos'] = [[i.filename, list(i.date_time), i.create_system, i.create_version, i.extract_version, i.is_dir()]
                for i in z.infolist()]
print(json.dumps(out))
)";

TEST_F(ZipWriterTest, ArchiveHasTheExactFormat) {
  const std::string path = archivePath("format.zip");
  {
    auto zip = ZipWriter::create(path);
    ASSERT_TRUE(zip.ok()) << zip.message();
    ASSERT_TRUE(zip->addFolder("PNG/", kMoment).ok());
    ASSERT_TRUE(zip->addFile("PNG/Muster GmbH 4711 Hamburg.png", "png bytes", kMoment).ok());
    ASSERT_TRUE(zip->addFolder("SVG/", kMoment).ok());
    ASSERT_TRUE(zip->addFile("SVG/Köln.svg", "<svg/>", kMoment).ok());
    ASSERT_TRUE(zip->addFile("leer.txt", "", kMoment).ok());
    // Folders and files count alike: two folders and three files make 5.
    EXPECT_EQ(zip->entryCount(), 5u);
    ASSERT_TRUE(zip->finish().ok());
  }
  // The path is wrapped in single quotes for the shell that runs the script.
  auto described = testing::runPython(kDescribe, "'" + path + "'");
  ASSERT_EQ(described.status, 0) << described.err;
  const std::string& json = described.out;
  // has looks for a fragment in the JSON text; json.dumps keeps the script's key order, so each
  // fragment must follow that order exactly.
  const auto has = [&](const std::string& part) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  };
  // Local headers: version 10, stored, CRC and sizes present, time 13:37:58 on 2024-03-05.
  has(R"({"offset": 0, "need": 10, "flags": 0, "method": 0, "time": 27837, "date": 22629, "crcOk": true, "csize": 0, "usize": 0, "name": "PNG/", "extra": ""})");
  has(R"("need": 10, "flags": 0, "method": 0, "time": 27837, "date": 22629, "crcOk": true, "csize": 9, "usize": 9, "name": "PNG/Muster GmbH 4711 Hamburg.png", "extra": ""})");
  // A name outside ASCII: flag bit 11 and the Unicode Path field (version 1, CRC of the name, the name).
  has(R"("flags": 2048, "method": 0, "time": 27837, "date": 22629, "crcOk": true, "csize": 6, "usize": 6, "name": "SVG/K\u00f6ln.svg", "extra": "7570120001)");
  // Central headers: made by 20 (MS-DOS), needed 10, folders 0x10, files 0.
  has(R"({"made": 20, "need": 10, "flags": 0, "method": 0, "disk": 0, "internal": 0, "external": 16, "offset": 0, "name": "PNG/", "extra": "", "comment": 0})");
  has(R"("made": 20, "need": 10, "flags": 2048, "method": 0, "disk": 0, "internal": 0, "external": 0,)");
  has(R"("name": "leer.txt", "extra": "", "comment": 0})");
  has(R"("end": {"disks": [0, 0], "entries": [5, 5],)");
  has(R"("comment": 0, "trailing": 0})");
  has(R"("testzip": null)");
  // Python reads create_system 0, create_version 20 and extract_version 10, with is_dir true only
  // for names that end in a slash.
  has(R"(["PNG/", [2024, 3, 5, 13, 37, 58], 0, 20, 10, true], ["PNG/Muster GmbH 4711 Hamburg.png", [2024, 3, 5, 13, 37, 58], 0, 20, 10, false], ["SVG/", [2024, 3, 5, 13, 37, 58], 0, 20, 10, true], ["SVG/K\u00f6ln.svg", [2024, 3, 5, 13, 37, 58], 0, 20, 10, false], ["leer.txt")");

  // The Unicode Path field carries exactly the CRC-32 of the name's bytes and the name.
  auto extra = testing::runPython(R"(
import sys, zipfile, zlib, struct
z = zipfile.ZipFile(sys.argv[1])
i = z.getinfo('SVG/Köln.svg')
name = i.filename.encode('utf-8')
expected = struct.pack('<HHBI', 0x7075, 5 + len(name), 1, zlib.crc32(name)) + name
print(i.extra == expected, z.read(i) == b'<svg/>')
)",
                                  "'" + path + "'");
  EXPECT_EQ(extra.out, "True True\n") << extra.err;

  // unzip -t tests every entry, and zipinfo must count five entries and show the stored method.
  auto tested = testing::runShell("unzip -t '" + path + "'");
  EXPECT_EQ(tested.status, 0) << tested.out;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos);
  auto listing = testing::runShell("zipinfo '" + path + "'");
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("5 files"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("stor"), std::string::npos);

  // umask is set to 0 only to read the current mask, then put back; the archive must have mode
  // 0666 minus that mask.
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(ZipWriter, DosTimesComeFromUtc) {
  // 2024 is year 44 after 1980, in month 3 on day 5; 13:37:59 gives 29 two-second units, so the
  // odd second is dropped.
  EXPECT_EQ(dosDateTime(kMoment).date, (44 << 9) | (3 << 5) | 5);
  EXPECT_EQ(dosDateTime(kMoment).time, (13 << 11) | (37 << 5) | 29);
  EXPECT_EQ(dosDateTime(0).date, (0 << 9) | (1 << 5) | 1);  // before 1980: held at its start
  EXPECT_EQ(dosDateTime(0).time, 0);
}

TEST_F(ZipWriterTest, AnUnfinishedArchiveLeavesNothingBehind) {
  const std::string path = archivePath("abandoned.zip");
  {
    // The writer goes out of scope without finish.
    auto zip = ZipWriter::create(path);
    ASSERT_TRUE(zip.ok());
    ASSERT_TRUE(zip->addFile("a.png", "x", kMoment).ok());
  }
  const auto dir = std::filesystem::path(path).parent_path();
  // No file whose name contains abandoned may remain, neither the archive nor any other file named
  // after it.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find("abandoned"), std::string::npos) << entry.path();
  }
  // Missing folders are not created, and the message says that the archive could not be created.
  auto nowhere = ZipWriter::create(archivePath("fehlt/ordner/x.zip"));
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.message().find("konnte nicht angelegt werden"), std::string::npos);
}

// Four readers that must all accept an archive: Python's zipfile (reading
// every entry back), Info-ZIP's unzip, 7-Zip and libzip. Returns what failed.
std::string rejectedBy(const std::string& path, size_t entries, const std::string& lastName) {
  // failed collects one note per reader that refuses the archive; an empty string means all four
  // accepted it.
  std::string failed;
  auto python = testing::runPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    assert len(infos) == int(sys.argv[2]), len(infos)
    assert infos[-1].filename == sys.argv[3], infos[-1].filename
    assert z.testzip() is None
)",
                                   "'" + path + "' " + std::to_string(entries) + " '" + lastName + "'");
  if (python.status != 0) failed += "zipfile: " + python.err;
  if (testing::runShell("unzip -tqq '" + path + "'").status != 0) failed += "unzip -t; ";
  if (testing::runShell("7z t '" + path + "'").status != 0) failed += "7z t; ";
  int error = 0;
  // ZIP_CHECKCONS makes libzip check the archive's consistency when opening it, and zip_discard
  // closes it without writing anything.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) return failed + "libzip: error " + std::to_string(error);
  zip_stat_t stat;
  // Index entries - 1 is the last entry, whose name must equal lastName; entries must be at least
  // 1.
  if (zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(entries) ||
      zip_stat_index(archive, entries - 1, 0, &stat) != 0 || lastName != stat.name) {
    failed += "libzip: entries; ";
  }
  zip_discard(archive);
  return failed;
}

// The 65,535 entries the classic end record can count stay a classic archive,
// byte for byte; one more and the archive ends with ZIP64 records.
TEST_F(ZipWriterTest, MoreThan65535EntriesEndWithZip64Records) {
  for (const size_t entries : {size_t{65'535}, size_t{70'000}}) {
    const std::string path = archivePath(std::to_string(entries) + ".zip");
    auto zip = ZipWriter::create(path);
    ASSERT_TRUE(zip.ok());
    // Names are the decimal indexes, so the last name is entries - 1.
    for (size_t i = 0; i < entries; ++i) ASSERT_TRUE(zip->addFile(std::to_string(i), "x", kMoment).ok());
    ASSERT_TRUE(zip->finish().ok());
    const std::string bytes = testing::readBytes(path);
    // PK\x06\x06 is the signature of the ZIP64 end of central directory record.
    const bool zip64 = bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos;
    EXPECT_EQ(zip64, entries > 65'535) << entries;
    EXPECT_EQ(rejectedBy(path, entries, std::to_string(entries - 1)), "") << entries;
  }
}

// An entry past 4 GiB gets its offset in a ZIP64 field of its central header;
// the entries before keep their classic headers. Written to disk: 4.1 GB.
TEST_F(ZipWriterTest, EntriesPastFourGibibytesGetZip64Offsets) {
  const std::string path = archivePath("gross.zip");
  std::error_code error;
  // The archive takes about 4.1 GB, so the test is skipped without 10 GiB of free space.
  if (std::filesystem::space(dir.path(), error).available < (uint64_t{10} << 30)) {
    GTEST_SKIP() << "needs 10 GB of free disk";
  }
  auto zip = ZipWriter::create(path);
  ASSERT_TRUE(zip.ok());
  const std::string block(uint64_t{64} << 20, 'q');
  // 65 entries of 64 MiB make 4160 MiB, past the 4096 MiB that 32 bits can address, so the next
  // entry's offset needs ZIP64.
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(zip->addFile("teil-" + std::to_string(i) + ".svg", block, kMoment).ok());
  ASSERT_GT(zip->size(), uint64_t{0xFFFFFFFF});
  ASSERT_TRUE(zip->addFile("Zürich.png", "zuletzt", kMoment).ok());
  ASSERT_TRUE(zip->finish().ok());
  auto read = testing::runPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    last = infos[-1]
    print(len(infos), last.filename, last.header_offset > 0xFFFFFFFF, z.read(last).decode(), z.read(infos[3])[:3].decode())
)",
                                 "'" + path + "'");
  // Python must find 66 entries, the last one placed past 4 GiB with its text intact, and must
  // still read infos[3] through its classic header.
  EXPECT_EQ(read.out, "66 Zürich.png True zuletzt qqq\n") << read.err;
  int status = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &status);
  ASSERT_NE(archive, nullptr) << status;
  zip_stat_t stat;
  // Index 65 is the 66th entry, the one past 4 GiB.
  ASSERT_EQ(zip_stat_index(archive, 65, 0, &stat), 0);
  EXPECT_STREQ(stat.name, "Zürich.png");
  zip_discard(archive);
  // 7-Zip and unzip each test only the last entry.
  EXPECT_EQ(testing::runShell("7z t '" + path + "' 'Zürich.png'").status, 0);
  EXPECT_EQ(testing::runShell("unzip -tqq '" + path + "' 'Zürich.png'").status, 0);
}

}  // namespace
}  // namespace lumora::batch

namespace lumora::batch {
namespace {

// Parts as a sharded run writes them: each with its folder entry and its
// report. Joined, a folder comes once and the reports become one at the end
// under one heading; every entry keeps its bytes and its time.
TEST_F(ZipWriterTest, PartsAreJoinedAsOneRunWritesThem) {
  // The heading starts with the UTF-8 byte order mark and ends with CR LF; the merged report must
  // carry it only once.
  const std::string heading = "\xEF\xBB\xBFZeile;Dateien\r\n";
  const struct {
    const char* file;
    const char* line;
  } parts[] = {{"a", "2;PNG/a.png\r\n"}, {"b", "3;PNG/b.png\r\n"}};
  std::vector<std::string> paths;
  for (const auto& part : parts) {
    paths.push_back(archivePath(std::string("teil-") + part.file + ".zip"));
    auto zip = ZipWriter::create(paths.back());
    ASSERT_TRUE(zip.ok());
    ASSERT_TRUE(zip->addFolder("PNG/", kMoment).ok());
    // Files are dated one minute after the folder and the report, so minute 38 against 37 shows
    // that every entry keeps its own time.
    ASSERT_TRUE(zip->addFile(std::string("PNG/") + part.file + ".png", part.file, kMoment + 60).ok());
    ASSERT_TRUE(zip->addFile(std::string(kReportName), heading + part.line, kMoment).ok());
    ASSERT_TRUE(zip->finish().ok());
  }
  const std::string merged = archivePath("alle.zip");
  // The count returned covers what was written: one folder, two files and one report.
  auto entries = mergeArchives(paths, merged);
  ASSERT_TRUE(entries.ok()) << entries.message();
  EXPECT_EQ(*entries, 4u);
  auto listed = testing::runPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, i.date_time[4], repr(z.read(i).decode('utf-8-sig')))
)",
                                   "'" + merged + "'");
  // utf-8-sig drops the byte order mark; the report lines follow in the order of the parts.
  EXPECT_EQ(listed.out,
            "PNG/ 37 ''\n"
            "PNG/a.png 38 'a'\n"
            "PNG/b.png 38 'b'\n"
            "Bericht.csv 37 'Zeile;Dateien\\r\\n2;PNG/a.png\\r\\n3;PNG/b.png\\r\\n'\n")
      << listed.err;

  // An empty list of parts is refused with its own message.
  EXPECT_EQ(mergeArchives({}, merged).message(), kMergeNoPartsMessage);
  testing::writeBytes(archivePath("kaputt.zip"), "PK\x03\x04 kein Archiv");
  auto broken = mergeArchives({paths[0], archivePath("kaputt.zip")}, archivePath("neu.zip"));
  ASSERT_FALSE(broken.ok());
  // rfind at position 0 checks that the message begins with the text naming the broken part.
  EXPECT_EQ(broken.message().rfind("Das Teilarchiv „" + archivePath("kaputt.zip") + "“ kann nicht gelesen werden: ", 0),
            0u)
      << broken.message();
  // On failure the output archive is not left behind.
  EXPECT_FALSE(std::filesystem::exists(archivePath("neu.zip")));
}

}  // namespace
}  // namespace lumora::batch
