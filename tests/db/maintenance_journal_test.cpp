// The journal: only a complete one is carried out, each step can be carried out again, and an
// incomplete one leaves the files as they were.
#include <gtest/gtest.h>

#include <random>

#include "db/journal.h"
#include "db/recovery.h"
#include "maintenance_fixture.h"

namespace plumo::db {
namespace {

using namespace testing_support;

// A rebuild-shaped change: two new files under temporaries, a removal, an in-place write, a retag.
void Prepare(const std::string& dir) {
  // The old target exists, so the rename of TEMP M1.MNU has to replace a file and not just create
  // one; B.MNU below is set up the same way.
  WriteFile(dir + "PLUMO.DRC", "old text");
  WriteFile(dir + "TEMP M1.MNU", "new text");
  // A.MNU and TEMP M2.MNU carry the 3menu3 tag, so both retag steps of the journal have something
  // to change.
  WriteFile(dir + "A.MNU", MenuHeader("a", "3menu3"));
  WriteFile(dir + "TEMP M2.MNU", MenuHeader("b", "3menu3"));
  WriteFile(dir + "B.MNU", MenuHeader("b") + "old entry");
  WriteFile(dir + "GONE.MNU", MenuHeader("gone"));
  // 260 bytes are two records of 130, and the journal's write at offset 130 hits the first four
  // bytes of the second.
  WriteFile(dir + "PLUMO.IDX", std::string(260, 'x'));
}

// The order of the steps counts: B.MNU is retagged after the rename, because the file with the
// 3menu3 tag only gets that name there. An earlier retag would meet the old B.MNU, which the
// rename then replaces.
Journal MakeJournal() {
  Journal j;
  j.WriteBytes("PLUMO.IDX", 130, "yyyy", 4);
  j.Rename("TEMP M1.MNU", "PLUMO.DRC");
  j.Rename("TEMP M2.MNU", "B.MNU");
  j.Remove("GONE.MNU");
  j.RetagMenu("A.MNU");
  j.RetagMenu("B.MNU");
  return j;
}

// GONE.MNU and both temporaries are absent here, so comparing whole maps also proves that they are
// gone.
std::map<std::string, std::string> Expected() {
  std::string idx(260, 'x');
  idx.replace(130, 4, "yyyy");
  return {{"PLUMO.DRC", "new text"}, {"A.MNU", MenuHeader("a")}, {"B.MNU", MenuHeader("b")}, {"PLUMO.IDX", idx}};
}

TEST(JournalTest, EncodingRoundTripsAndRejectsEveryTruncationAndDamage) {
  Journal j = MakeJournal();
  const std::string bytes = j.Encode();
  Journal back;
  ASSERT_TRUE(Journal::Decode(bytes, back));
  ASSERT_EQ(back.size(), j.size());
  EXPECT_EQ(back.steps()[0].data, "yyyy");
  EXPECT_EQ(back.steps()[0].offset, 130u);
  EXPECT_EQ(back.steps()[1].to, "PLUMO.DRC");
  // n stops one short of the full length, so the empty string and each proper prefix are tried.
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(Journal::Decode(bytes.substr(0, n), back)) << n;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    // Flipping a single bit guarantees that the byte differs from the original, whatever its
    // value.
    damaged[i] ^= 0x20;
    EXPECT_FALSE(Journal::Decode(damaged, back)) << i;
  }
}

TEST(JournalTest, SurvivesAnyBytes) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(5);
  const std::string good = MakeJournal().Encode();
  Journal back;
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = i % 2 ? good : std::string("PLUMOJNL\x01\0\0\0");
    for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n; ++k) {
      if (rng() % 2) bytes[rng() % bytes.size()] = static_cast<char>(rng());
      else bytes.insert(rng() % bytes.size(), 1, static_cast<char>(rng()));
    }
    // A random byte may equal the one it replaces, leaving the journal intact, so the expectation
    // is computed and not simply false.
    EXPECT_EQ(Journal::Decode(bytes, back), bytes == good);  // damaged or without its checksum
  }
}

// Remove() takes the bad name and Encode() writes it out; the refusal is expected from Decode().
TEST(JournalTest, RefusesNamesOutsideTheDirectory) {
  for (const char* name : {"../PLUMO.IDX", "/etc/passwd", "", "..", "PLUMO.JNL", "PLUMO.UND/", "PLUMO.UND/..",
                           "PLUMO.UND/a/b", "OTHER/PLUMO.IDX"}) {
    Journal j;
    j.Remove(name);
    Journal back;
    EXPECT_FALSE(Journal::Decode(j.Encode(), back)) << name;
  }
}

TEST(JournalTest, RollForwardFinishesARunKilledAfterAnyStep) {
  const Journal full = MakeJournal();
  // done runs from 0 to 6 inclusive, from a run killed before its first step to one killed after
  // its last.
  for (size_t done = 0; done <= full.size(); ++done) {
    SCOPED_TRACE("steps done " + std::to_string(done));
    TempDir dir;
    Prepare(dir.path());
    ASSERT_TRUE(full.Commit(dir.path()));
    Journal prefix;
    for (size_t i = 0; i < done; ++i) {
      const auto& s = full.steps()[i];
      switch (s.kind) {
        case Journal::Kind::kRename: prefix.Rename(s.name, s.to); break;
        case Journal::Kind::kRemove: prefix.Remove(s.name); break;
        case Journal::Kind::kWrite: prefix.WriteBytes(s.name, s.offset, s.data.data(), s.data.size()); break;
        case Journal::Kind::kRetag: prefix.RetagMenu(s.name); break;
        case Journal::Kind::kSetLength: prefix.SetLength(s.name, s.offset); break;
        case Journal::Kind::kAppendFrom: prefix.AppendFrom(s.name, s.to, s.offset); break;
        // PutRanges takes a flag as its last argument, and the step keeps it in offset, hence the
        // comparison with 0.
        case Journal::Kind::kPutRanges: prefix.PutRanges(s.name, s.to, s.offset != 0); break;
      }
    }
    // The killed run got this far; its journal is still on disk.
    ASSERT_TRUE(prefix.Apply(dir.path()));
    // Committing again makes sure the full journal is on disk after the prefix ran. Rolling
    // forward then repeats finished steps: with done = 2, TEMP M1.MNU is already gone and its
    // rename must still pass.
    ASSERT_TRUE(full.Commit(dir.path()));
    ASSERT_TRUE(RollForwardJournal(dir.path()));
    EXPECT_EQ(Snapshot(dir.path()), Expected());
  }
}

TEST(JournalTest, AnIncompleteJournalLeavesTheOldFilesAndRemovesTheTemporaries) {
  const std::string bytes = MakeJournal().Encode();
  // The cuts cover an empty journal file, one cut near its start, half a journal and one that
  // lacks only its last byte.
  for (size_t cut : {size_t{0}, size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
    TempDir dir;
    Prepare(dir.path());
    auto before = Snapshot(dir.path());
    WriteFile(dir.path() + kJournalFile, bytes.substr(0, cut));
    RecoverDirectory(dir.path());
    before.erase("TEMP M1.MNU");
    before.erase("TEMP M2.MNU");
    EXPECT_EQ(Snapshot(dir.path()), before) << "cut at " << cut;
  }
}

// Were the temporaries cleared first, TEMP D.MNU would be lost before the rename could move it to
// PLUMO.DRC.
TEST(JournalTest, RecoveryRollsForwardBeforeRemovingTheDesignedTemporaries) {
  TempDir dir;
  WriteFile(dir.path() + "PLUMO.DRC", "old");
  WriteFile(dir.path() + "TEMP D.MNU", "new");
  Journal j;
  j.Rename("TEMP D.MNU", "PLUMO.DRC");
  ASSERT_TRUE(j.Commit(dir.path()));
  RecoverDirectory(dir.path());
  EXPECT_EQ(Snapshot(dir.path()), (std::map<std::string, std::string>{{"PLUMO.DRC", "new"}}));
}

TEST(JournalTest, AWriteThatWouldGrowAFileIsSkipped) {
  TempDir dir;
  WriteFile(dir.path() + "A.MNU", "0123456789");
  Journal j;
  // In a file of 10 bytes, 8 + 3 = 11 passes the end and is skipped, while 7 + 3 = 10 below just
  // fits. A skipped write does not make Run() fail.
  j.WriteBytes("A.MNU", 8, "abc", 3);
  j.WriteBytes("A.MNU", 1u << 30, "abc", 3);
  j.WriteBytes("A.MNU", 7, "abc", 3);
  ASSERT_TRUE(j.Run(dir.path()));
  EXPECT_EQ(ReadFile(dir.path() + "A.MNU"), "0123456abc");
}

TEST(JournalTest, TempNames) {
  EXPECT_EQ(JournalTempName(12), "TEMP M12.MNU");
  EXPECT_TRUE(IsJournalTempName("TEMP M1.MNU"));
  // Between "TEMP M" and ".MNU" there must be a number, and nothing may follow the extension.
  for (const char* name : {"TEMP M.MNU", "TEMP MX.MNU", "TEMP M1.MNUX", "MENU1.MNU", "TEMP 1.MNU"})
    EXPECT_FALSE(IsJournalTempName(name)) << name;
}

}  // namespace
}  // namespace plumo::db
