// Any bytes as PLUMO.JNL: recovery neither crashes nor leaves the journal behind. The input is
// also read as a list of steps on a few files of the scratch directory, journaled with a valid
// checksum and rolled forward, so that carrying out strange but complete journals is exercised too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/journal.h"
#include "fuzz_db_support.h"
#include "platform/file_ops.h"

using namespace plumo;

namespace {

const char* const kNames[] = {"PLUMO.IDX", "PLUMO.DRC", "A.MNU", "TEMP M1.MNU", "TEMP D.MNU", "B.MNU"};

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::string Name() { return kNames[Byte() % (sizeof kNames / sizeof *kNames)]; }
};

void Populate(const std::string& dir) {
  const uint8_t header[7] = {6, '3', 'm', 'e', 'n', 'u', '3'};
  std::string menu(130, '\0');
  for (int i = 0; i < 7; ++i) menu[61 + i] = static_cast<char>(header[i]);
  fuzzing::Put(dir + "A.MNU", reinterpret_cast<const uint8_t*>(menu.data()), menu.size());
  fuzzing::Put(dir + "TEMP M1.MNU", reinterpret_cast<const uint8_t*>(menu.data()), 40);
  fuzzing::Put(dir + "PLUMO.IDX", reinterpret_cast<const uint8_t*>(menu.data()), menu.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    const std::string& dir = fuzzing::ScratchDir();
    Populate(dir);
    fuzzing::Put(dir + db::kJournalFile, data, size);
    db::RollForwardJournal(dir);
    FUZZ_CHECK(!platform::FileExists(dir + db::kJournalFile));
  }
  {
    const std::string& dir = fuzzing::ScratchDir();
    Populate(dir);
    Input in{data, size};
    db::Journal journal;
    while (in.n) {
      switch (in.Byte() % 4) {
        case 0: {
          std::string from = in.Name();
          journal.Rename(from, in.Name());
          break;
        }
        case 1: journal.Remove(in.Name()); break;
        case 2: {
          std::string name = in.Name();
          uint64_t offset = in.Byte() * 7u;
          size_t length = in.Byte() % 140;
          std::string bytes(length, static_cast<char>(in.Byte()));
          journal.WriteBytes(name, offset, bytes.data(), bytes.size());
          break;
        }
        default: journal.RetagMenu(in.Name()); break;
      }
    }
    db::Journal back;
    FUZZ_CHECK(db::Journal::Decode(journal.Encode(), back) && back.size() == journal.size());
    // Carried out, or (a step failed) kept for the next run, never half removed.
    if (journal.Commit(dir) && db::RollForwardJournal(dir)) FUZZ_CHECK(!platform::FileExists(dir + db::kJournalFile));
  }
  return 0;
}
