#include "service/status/transmission_archive.h"

#include <malloc.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "service/common/failure.h"
#include "tests/expect_text.h"
#include "tests/test_base.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velunor {
namespace {

// The file's text, nullopt when Read says why not.
std::optional<std::string> Archived(const std::filesystem::path& dir, const std::string& name,
                                    size_t max_bytes = std::string().max_size()) {
  std::string text;
  if (!TransmissionArchive::Read(dir, name, &text, max_bytes).ok()) return std::nullopt;
  return text;
}

TransmissionRecord Record(int second, std::string_view request) {
  const DateTime when{2026, 12, 8, 10, 5, second};
  return {when,           "price", "2026-000007", "https://mts-k.example/pricedata",
          "acknowledged", request, "<ok/>",       true};
}

// Random bytes do not compress: each file is about as large as its request.
std::string Incompressible(size_t bytes, unsigned seed) {
  std::string s(bytes, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

std::uintmax_t Allocated(const std::filesystem::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_blocks) * 512 : 0;
}

// Bytes the heap holds at the moment, as the allocator in use counts them.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST(TransmissionArchive, KeepsEachTransmissionWholeAndReadableByName) {
  testing::TempDir dir;
  TransmissionArchive archive(dir.path(), 1 << 20);
  const std::string request = "<SOAP-ENV:Envelope>Müller & Söhne</SOAP-ENV:Envelope>";
  ASSERT_TRUE(archive.Add(Record(0, request)).ok());
  TransmissionRecord refused = Record(0, request);
  refused.outcome = "failed";
  refused.answered = false;
  refused.answer = "ERR: 7 Couldn't connect Zeile: 5";
  ASSERT_TRUE(archive.Add(refused).ok());  // the same second: a name of its own

  const auto newest = archive.Newest(10);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].name, "20261208-100500-price-2026-000007-failed.gz");
  EXPECT_EQ(newest[1].name, "20261208-100500-price-2026-000007-acknowledged.gz");
  EXPECT_EQ(newest[1].time, "08.12.2026 10:05:00");
  EXPECT_EQ(Archived(dir.path(), newest[1].name), TransmissionArchive::Content(Record(0, request)));
  const auto failed = Archived(dir.path(), newest[0].name);
  ASSERT_TRUE(failed);
  const std::string error(refused.answer);
  EXPECT_TRUE(
      Contains(*failed, "Fehler: " + std::to_string(error.size()) + " Bytes\n" + error + "\n"));

  // Standard gzip: what any operator's zcat reads.
  gzFile gz = gzopen((dir.path() / newest[1].name).c_str(), "rb");
  ASSERT_NE(gz, nullptr);
  char buffer[4096];
  const int n = gzread(gz, buffer, sizeof buffer);
  gzclose(gz);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
            TransmissionArchive::Content(Record(0, request)));

  // Only the archive's own names are read; nothing outside it.
  dir.Write("STATION.INI", "x");
  for (const char* name : {"STATION.INI", "../STATION.INI", "/etc/passwd",
                           "20261208-100500-price-1-acknowledged.gz/../../STATION.INI"}) {
    EXPECT_FALSE(Archived(dir.path(), name)) << name;
  }
  // Nor a link planted under an archive's name.
  testing::TempDir outside;
  outside.Write("secret.gz", testing::ReadFile(dir.path() / newest[1].name));
  const std::string planted = "20261208-100600-price-2026-000008-acknowledged.gz";
  std::filesystem::create_symlink(outside.path() / "secret.gz", dir.path() / planted);
  std::string text;
  EXPECT_EQ(TransmissionArchive::Read(dir.path(), planted, &text).code(), ELOOP)
      << "followed a link";
}

TEST(TransmissionArchive, DropsTheOldestBeyondTheCapAlsoAfterARestart) {
  testing::TempDir dir;
  constexpr std::uintmax_t kCap = 50 * 1024;
  {
    TransmissionArchive archive(dir.path(), kCap);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(archive.Add(Record(i, Incompressible(10000, i))).ok());
    EXPECT_LE(archive.total_bytes(), kCap);
    const auto kept = archive.Newest(100);
    ASSERT_GE(kept.size(), 4u);
    ASSERT_LT(kept.size(), 8u);
    EXPECT_EQ(kept.front().time, "08.12.2026 10:05:07") << "the newest stays";
  }
  std::uintmax_t on_disk = 0;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    on_disk += Allocated(entry.path());
    ++files;
  }
  EXPECT_LE(on_disk, kCap);

  // The next run counts what is there, in the order it was sent, and goes on
  // dropping the oldest.
  TransmissionArchive again(dir.path(), kCap);
  EXPECT_EQ(again.total_bytes(), on_disk);
  EXPECT_EQ(again.Newest(100).size(), files);
  {
    testing::TempDir same_second;
    TransmissionArchive first(same_second.path(), kCap);
    for (const char* outcome : {"acknowledged", "failed", "refused", "acknowledged"}) {
      TransmissionRecord r = Record(0, "<x/>");
      r.outcome = outcome;
      ASSERT_TRUE(first.Add(r).ok());
    }
    const auto order = first.Newest(10);
    TransmissionArchive reread(same_second.path(), kCap);
    const auto reread_order = reread.Newest(10);
    ASSERT_EQ(reread_order.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(reread_order[i].name, order[i].name) << i;
  }
  ASSERT_TRUE(again.Add(Record(30, Incompressible(10000, 99))).ok());
  EXPECT_LE(again.total_bytes(), kCap);
  EXPECT_EQ(again.Newest(1).front().time, "08.12.2026 10:05:30");
  EXPECT_FALSE(Archived(dir.path(), "20261208-100500-price-2026-000007-acknowledged.gz"))
      << "the oldest went first";
}

TEST(TransmissionArchive, AFileThatCannotBeWrittenIsReportedNotThrown) {
  testing::TempDir dir;
  dir.Write("archive", "a file where the directory should be");
  TransmissionArchive archive(dir.path() / "archive", 1 << 20);
  const Status added = archive.Add(Record(0, "<x/>"));
  EXPECT_EQ(added.code(), kErrPathFileAccess);
  EXPECT_TRUE(Contains(added.message(), "archive"));
  EXPECT_TRUE(archive.Newest(10).empty());
}

// Small files take whole blocks, a crash leaves temporaries behind, and a
// URL may carry a password: the cap counts what the disk gives, the next
// start clears the temporaries, and the password is never written.
TEST(TransmissionArchive, CountsBlocksClearsTemporariesAndDropsCredentials) {
  testing::TempDir dir;
  constexpr std::uintmax_t kCap = 64 * 1024;
  const std::string left = "20261208-100500-price-2026-000007-acknowledged.gz.k3x9q2ab.tmp";
  dir.Write(left, std::string(100000, 'x'));
  dir.Write("notes.tmp", "kept: not a temporary of ours");
  TransmissionArchive archive(dir.path(), kCap);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / left));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "notes.tmp"));

  TransmissionRecord record = Record(0, "<x/>");
  record.url = "https://meldestelle:geheim@mts-k.example:8443/pricedata?x=1";
  for (int i = 0; i < 40; ++i) {
    record.when.second = i;
    ASSERT_TRUE(archive.Add(record).ok());
  }
  std::uintmax_t blocks = 0;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (!TransmissionArchive::IsArchiveName(entry.path().filename().string())) continue;
    blocks += Allocated(entry.path());
    ++files;
  }
  EXPECT_LE(blocks, kCap) << files << " files of a few hundred bytes each";
  EXPECT_LT(files, 40u);
  EXPECT_EQ(archive.total_bytes(), blocks);

  const auto content = Archived(dir.path(), archive.Newest(1).front().name);
  ASSERT_TRUE(content);
  EXPECT_TRUE(Contains(*content, "URL: https://mts-k.example:8443/pricedata?x=1\n"));
  EXPECT_FALSE(Contains(*content, "geheim"));
  std::string text;
  EXPECT_EQ(TransmissionArchive::Read(dir.path(), archive.Newest(1).front().name, &text, 10).code(),
            EFBIG)
      << "longer than asked for";
}

// Thousands of transmissions, far below the cap: the archive's memory does
// not grow with its files.
TEST(TransmissionArchive, MemoryStaysFlatOverThousandsOfTransmissions) {
  testing::TempDir dir;
  TransmissionArchive archive(dir.path(), 2048ull * 1024 * 1024);
  TransmissionRecord record = Record(0, "<SOAP-ENV:Envelope>...</SOAP-ENV:Envelope>");
  const auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      record.number = "2026-" + std::to_string(i);
      ASSERT_TRUE(archive.Add(record).ok());
    }
  };
  add(0, 300);  // warm-up: every buffer at its size
  const std::size_t before = HeapInUse();
  constexpr int kMore = 2000;
  add(300, 300 + kMore);
  const std::size_t after = HeapInUse();
  const double per_transmission =
      (static_cast<double>(after) - static_cast<double>(before)) / kMore;
  EXPECT_LT(per_transmission, 16) << "heap grew from " << before << " to " << after << " bytes";
  EXPECT_EQ(archive.Newest(1000).size(), 50u);
}

}  // namespace
}  // namespace velunor
