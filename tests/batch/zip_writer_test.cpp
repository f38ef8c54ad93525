#include "batch/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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
    EXPECT_EQ(zip->entryCount(), 5u);
    ASSERT_TRUE(zip->finish().ok());
  }
  auto described = testing::runPython(kDescribe, "'" + path + "'");
  ASSERT_EQ(described.status, 0) << described.err;
  const std::string& json = described.out;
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

  auto tested = testing::runShell("unzip -t '" + path + "'");
  EXPECT_EQ(tested.status, 0) << tested.out;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos);
  auto listing = testing::runShell("zipinfo '" + path + "'");
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("5 files"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("stor"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(ZipWriter, DosTimesComeFromUtc) {
  EXPECT_EQ(dosDateTime(kMoment).date, (44 << 9) | (3 << 5) | 5);
  EXPECT_EQ(dosDateTime(kMoment).time, (13 << 11) | (37 << 5) | 29);
  EXPECT_EQ(dosDateTime(0).date, (0 << 9) | (1 << 5) | 1);  // before 1980: held at its start
  EXPECT_EQ(dosDateTime(0).time, 0);
}

TEST_F(ZipWriterTest, AnUnfinishedArchiveLeavesNothingBehind) {
  const std::string path = archivePath("abandoned.zip");
  {
    auto zip = ZipWriter::create(path);
    ASSERT_TRUE(zip.ok());
    ASSERT_TRUE(zip->addFile("a.png", "x", kMoment).ok());
  }
  const auto dir = std::filesystem::path(path).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find("abandoned"), std::string::npos) << entry.path();
  }
  auto nowhere = ZipWriter::create(archivePath("fehlt/ordner/x.zip"));
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.message().find("konnte nicht angelegt werden"), std::string::npos);
}

TEST_F(ZipWriterTest, HoldsAtMost65535Entries) {
  const std::string path = archivePath("full.zip");
  auto zip = ZipWriter::create(path);
  ASSERT_TRUE(zip.ok());
  for (size_t i = 0; i < kMaxZipEntries; ++i) ASSERT_TRUE(zip->addFile(std::to_string(i), "", kMoment).ok());
  auto refused = zip->addFile("one more", "", kMoment);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kTooManyZipEntriesMessage);
  ASSERT_TRUE(zip->finish().ok());
  auto count =
      testing::runPython("import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).infolist()))", "'" + path + "'");
  EXPECT_EQ(count.out, "65535\n");
}

}  // namespace
}  // namespace lumora::batch
