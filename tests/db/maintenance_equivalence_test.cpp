// Each one-pass maintenance operation against the literal designed algorithm on generated
// databases (every other one with records whose bytes after their values are not zeros): every
// file of the directory must come out byte-identical.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/maintenance.h"
#include "maintenance_fixture.h"
#include "maintenance_reference.h"
#include "support/locked.h"

namespace plumo::db {
namespace {

using namespace testing_support;

// Both functions get a directory path that ends in a slash, since the cases append file names
// straight to it. Only the fast one reports a result; what the literal one did shows in the files
// alone.
struct OperationCase {
  const char* name;
  std::function<MaintenanceResult(const std::string& dir)> fast;
  std::function<void(const std::string& dir)> literal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

// Both halves of a case must name the same category and menu, or the comparison means nothing. The
// generator puts "Rare" on index records 3, 50, 97 and so on, so the cases with it touch few
// records, while those with beef touch many. FEW.MNU lists record 3 twice, which brings a
// duplicate entry into its cases.
const OperationCase kCases[] = {
    {"add beef to MENU0", [](const std::string& d) { return AddCategoryToMenu(test_support::Recovered(d), "beef", d + "MENU0.MNU"); },
     [](const std::string& d) { reference::AddCategoryToMenu(d, "beef", d + "MENU0.MNU"); }},
    {"add a new name to MENU1", [](const std::string& d) { return AddCategoryToMenu(test_support::Recovered(d), "quick meals", d + "MENU1.MNU"); },
     [](const std::string& d) { reference::AddCategoryToMenu(d, "quick meals", d + "MENU1.MNU"); }},
    {"remove beef from MENU2", [](const std::string& d) { return RemoveCategoryFromMenu(test_support::Recovered(d), "beef", d + "MENU2.MNU"); },
     [](const std::string& d) { reference::RemoveCategoryFromMenu(d, "beef", d + "MENU2.MNU"); }},
    {"remove 'pie ' from MENU0", [](const std::string& d) { return RemoveCategoryFromMenu(test_support::Recovered(d), "pie ", d + "MENU0.MNU"); },
     [](const std::string& d) { reference::RemoveCategoryFromMenu(d, "pie ", d + "MENU0.MNU"); }},
    {"add pie to FEW", [](const std::string& d) { return AddCategoryToMenu(test_support::Recovered(d), "pies", d + "FEW.MNU"); },
     [](const std::string& d) { reference::AddCategoryToMenu(d, "pies", d + "FEW.MNU"); }},
    {"remove rare from FEW", [](const std::string& d) { return RemoveCategoryFromMenu(test_support::Recovered(d), "rare", d + "FEW.MNU"); },
     [](const std::string& d) { reference::RemoveCategoryFromMenu(d, "rare", d + "FEW.MNU"); }},
    {"delete category rare", [](const std::string& d) { return DeleteCategory(test_support::Recovered(d), "rare"); },
     [](const std::string& d) { reference::DeleteCategory(d, "rare"); }},
    {"rename rare to Seldom", [](const std::string& d) { return RenameCategory(test_support::Recovered(d), "rare", "Seldom"); },
     [](const std::string& d) { reference::RenameCategory(d, "rare", "Seldom"); }},
    {"delete recipes of FEW", [](const std::string& d) { return DeleteMenuRecipes(test_support::Recovered(d), d + "FEW.MNU", true); },
     [](const std::string& d) { reference::DeleteMenuRecipes(d, d + "FEW.MNU", true); }},
    {"delete category beef", [](const std::string& d) { return DeleteCategory(test_support::Recovered(d), "beef"); },
     [](const std::string& d) { reference::DeleteCategory(d, "beef"); }},
    {"delete category main dish", [](const std::string& d) { return DeleteCategory(test_support::Recovered(d), "main dish"); },
     [](const std::string& d) { reference::DeleteCategory(d, "main dish"); }},
    {"rename beef to Ox tail", [](const std::string& d) { return RenameCategory(test_support::Recovered(d), "beef", "Ox tail"); },
     [](const std::string& d) { reference::RenameCategory(d, "beef", "Ox tail"); }},
    {"rename soup to broth", [](const std::string& d) { return RenameCategory(test_support::Recovered(d), "soup", "broth"); },
     [](const std::string& d) { reference::RenameCategory(d, "soup", "broth"); }},
    {"delete recipes of MENU1", [](const std::string& d) { return DeleteMenuRecipes(test_support::Recovered(d), d + "MENU1.MNU", false); },
     [](const std::string& d) { reference::DeleteMenuRecipes(d, d + "MENU1.MNU", false); }},
    {"delete recipes of menu2.mnu and erase it",
     [](const std::string& d) { return DeleteMenuRecipes(test_support::Recovered(d), d + "MENU2.MNU", true); },
     [](const std::string& d) { reference::DeleteMenuRecipes(d, d + "MENU2.MNU", true); }},
    {"rebuild", [](const std::string& d) { return RebuildDatabase(test_support::Recovered(d)); },
     [](const std::string& d) { reference::RebuildDatabase(d); }},
};

class MaintenanceEquivalenceTest : public testing::TestWithParam<OperationCase> {};

TEST_P(MaintenanceEquivalenceTest, FilesMatchTheLiteralAlgorithm) {
  // Seeds 7 and 8 also have records whose categories length byte is above 60.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir fast, literal;
    GenOptions opt;
    // From 85 recipes at seed 1 to 260 at seed 8.
    opt.recipes = 60 + static_cast<int>(seed) * 25;
    // The name is a const char*, so without the std::string this would compare addresses. Renaming
    // the rebuild case in the table means changing the text here too.
    opt.strays = std::string(GetParam().name) != "rebuild";  // a rebuild refuses them
    opt.undefinedBytes = seed % 2 == 0;
    // Seed 7 has the long length bytes alone, seed 8 has them together with the undefined bytes.
    opt.longLengthBytes = seed > 6;
    GenerateDatabase(fast.path(), seed, opt);
    // Both sides start from the same bytes, so the snapshot taken next, before either side runs,
    // serves as the starting state of both.
    CopyDir(fast.path(), literal.path());
    auto before = Snapshot(fast.path());

    MaintenanceResult r = GetParam().fast(fast.path());
    ASSERT_TRUE(r.ok()) << r.failure.Text();
    GetParam().literal(literal.path());

    auto got = Snapshot(fast.path()), want = Snapshot(literal.path());
    // Compares the literal result, not the fast one: if the literal algorithm changed nothing, a
    // fast operation that did nothing would pass unnoticed.
    ASSERT_NE(want, before) << "the case changes nothing; pick one that does";
    for (const auto& [name, bytes] : want) {
      // Has to stop the test here, because got[name] on the next line would insert an empty string
      // for a missing file, and that would equal a wanted file that is empty.
      ASSERT_TRUE(got.count(name)) << name << " missing";
      EXPECT_TRUE(got[name] == bytes) << name << " differs";
    }
    // The loop above goes through the wanted names only, so a file that just the fast side leaves,
    // such as a temporary, is found here.
    for (const auto& [name, bytes] : got) EXPECT_TRUE(want.count(name)) << name << " left over";
  }
}

// The tests are numbered by position in the table, from /0 for the first case to /15 for the
// rebuild, so a case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Operations, MaintenanceEquivalenceTest, testing::ValuesIn(kCases));

}  // namespace
}  // namespace plumo::db
