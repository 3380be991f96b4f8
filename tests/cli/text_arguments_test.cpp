// Titles, categories and phrases given to plumoctl in UTF-8 mean the stored code page 437 text:
// what plumoctl prints can be typed back, and what it stores is never UTF-8 bytes. (Stored bytes
// given as they are, as --raw prints them, are the hostile tests' part.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/plumoctl_run.h"
#include "db/maintenance_fixture.h"

namespace plumo::cli {
namespace {

using namespace db::testing_support;
using db::RecipeRecord;

// "Crème brûlée" and "Thé" in code page 437.
const char* const kCustard = "Cr\x8A" "me br\x96l\x82" "e";
const char* const kTea = "Th\x82";

struct Case {
  const char* name;
  std::vector<std::string> args;
  const char* says;         // a part of the output, in UTF-8
  const char* categories0;  // the categories of the two recipes afterwards
  const char* categories1;
};

const Case kCases[] = {
    {"show", {"show", "Crème brûlée"}, "     title: Crème brûlée\n", nullptr, nullptr},
    {"search_title", {"search", "--title", "crème"}, "Crème brûlée\n", nullptr, nullptr},
    {"search_category", {"search", "--category", "thé"}, "Crème brûlée\nPain\n", nullptr, nullptr},
    {"rename_category",
     {"rename-category", "thé", "Tisane d'été"},
     "renamed category 'thé' to 'Tisane d'été'",
     "Entremets, Tisane d'\x82t\x82",
     "Tisane d'\x82t\x82"},
    {"delete_category", {"delete-category", "Thé"}, "deleted category 'thé'", "Entremets", ""},
    {"remove_category", {"remove-category", "thé", "SWEETS.MNU"}, "removed category 'thé'", "Entremets", ""},
    {"add_category",
     {"add-category", "goûter", "SWEETS.MNU"},
     "added category 'goûter'",
     "Entremets, Th\x82, Go\x96ter",
     "Th\x82, Go\x96ter"},
};

TEST(TextArguments, AreTakenInCodePage437) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string d = dir.path();
    const RecipeRecord custard{kCustard, std::string("Entremets, ") + kTea, 0, 9};
    const RecipeRecord bread{"Pain", kTea, 9, 7};
    WriteFile(d + "PLUMO.DRC", "Custard\r\nBread\r\n");
    WriteFile(d + "PLUMO.IDX", Join({custard, bread}));
    WriteFile(d + "SWEETS.MNU", MenuHeader("Sweets") + Join({custard, bread}));
    WriteFile(d + "PLUMO.CAT", std::string("entremets\r\n") + kTea + "\r\n");

    const test_support::ProgramRun r = Ctl(d, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    const std::vector<RecipeRecord> index = Records(ReadFile(d + "PLUMO.IDX"));
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].categories, c.categories0 ? c.categories0 : custard.categories);
    EXPECT_EQ(index[1].categories, c.categories1 ? c.categories1 : bread.categories);
  }
}

}  // namespace
}  // namespace plumo::cli
