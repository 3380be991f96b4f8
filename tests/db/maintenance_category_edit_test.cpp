// The three categories-string edits, case by case.
#include <gtest/gtest.h>

#include <string>

#include "db/category_edit.h"

namespace plumo::db {
namespace {

// One row drives one edit: a record gets only its categories string set, the edit changes it in
// place, and the whole string is compared. The rows fix rules shared by the edits: a name is what
// stands between separators, it is matched whole and without regard to case in the string, and the
// name searched for is given in lower case. Adding and removing share this row shape, while
// renaming needs a second name.
struct EditCase {
  const char* before;
  const char* name;
  const char* after;
};

// Found by googletest through the argument's namespace, so a failing row shows its input and name
// instead of the raw bytes of three pointers.
void PrintTo(const EditCase& c, std::ostream* os) { *os << '"' << c.before << "\" / \"" << c.name << '"'; }

// Adding and removing have a suite each, although both take EditCase, because a table is bound to
// a suite by name and the rows of one would fail under the other.
class AddCategoryNameTest : public testing::TestWithParam<EditCase> {};

TEST_P(AddCategoryNameTest, Edits) {
  RecipeRecord r;
  r.categories = GetParam().before;
  AddCategoryName(r, GetParam().name);
  EXPECT_EQ(r.categories, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddCategoryNameTest,
    testing::Values(
        EditCase{"", "beef", "Beef"},                                // empty string: the name alone, capitalised
        EditCase{"Main dish", "beef", "Main dish, Beef"},            // appended after ", "
        EditCase{"BEEF, Main dish", "beef", "BEEF, Main dish"},      // present in another case: unchanged
        EditCase{"Main dish, bEeF", "beef", "Main dish, bEeF"},      // present as the last name
        EditCase{"Beef , Pie", "beef", "Beef , Pie, Beef"},          // "beef " is another name
        EditCase{"Beef", "beef ", "Beef, Beef "},                    // trailing spaces count
        EditCase{"Pie", "1-2-3 cake", "Pie, 1-2-3 cake"},            // only a-z are raised
        EditCase{"  ,,Pie", "pie", "  ,,Pie"},                       // separators before the name
        EditCase{"Pie", "", "Pie, "},                                // an empty name is never present
        // Cut to 60: the new name is shortened, or only part of ", " fits.
        EditCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "beef",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, Beef"},
        EditCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "beef",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, Bee"},
        EditCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "beef",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,"}));

class RemoveCategoryNameTest : public testing::TestWithParam<EditCase> {};

// Removing takes separators along with the name. A name in front loses those after it, so "  Beef
// ,, Pie" without "beef " keeps its leading spaces and gives "  Pie". The last name loses those
// before it as well, so "Pie, Beef , ," gives "Pie".
TEST_P(RemoveCategoryNameTest, Edits) {
  RecipeRecord r;
  r.categories = GetParam().before;
  RemoveCategoryName(r, GetParam().name);
  EXPECT_EQ(r.categories, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveCategoryNameTest,
                         testing::Values(EditCase{"Beef, Main dish", "beef", "Main dish"},
                                         EditCase{"Beef, Main dish", "main dish", "Beef"},
                                         EditCase{"First, Second, Third", "second", "First, Third"},
                                         EditCase{"First, Second, Third", "third", "First, Second"},
                                         EditCase{"Beef", "beef", ""},
                                         EditCase{"Beef", "pork", "Beef"},
                                         EditCase{"Beef", "Beef", "Beef"},  // names given are lower case
                                         EditCase{"Beef, beef", "beef", "beef"},  // the first one only
                                         EditCase{"  Beef ,, Pie", "beef ", "  Pie"},
                                         EditCase{"Pie, Beef , ,", "beef ", "Pie"},
                                         EditCase{"Main dish", "main", "Main dish"}));

struct RenameCase {
  const char* before;
  const char* oldName;
  const char* newName;
  const char* after;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << '"' << c.before << "\" " << c.oldName << " -> " << c.newName; }

class RenameCategoryNameTest : public testing::TestWithParam<RenameCase> {};

// Renaming gives what removing the old name and appending the new one would give, which is why
// "Beef, Main dish, Pie" ends in "Ox". The append makes no search for the new name, so a duplicate
// can arise. The limit of 60 holds here too: of the eleven characters of ", Casserole" the last
// row keeps eight.
TEST_P(RenameCategoryNameTest, Edits) {
  RecipeRecord r;
  r.categories = GetParam().before;
  RenameCategoryName(r, GetParam().oldName, GetParam().newName);
  EXPECT_EQ(r.categories, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameCategoryNameTest,
    testing::Values(RenameCase{"Beef, Main dish, Pie", "beef", "ox", "Main dish, Pie, Ox"},  // moves to the end
                    RenameCase{"Beef", "beef", "ox", "Ox"},
                    RenameCase{"Pie", "beef", "ox", "Pie"},                                  // absent: unchanged
                    RenameCase{"Beef, Ox", "beef", "ox", "Ox, Ox"},                          // no presence test
                    RenameCase{"Beef, Pie", "beef", "Ox Tail", "Pie, Ox Tail"},              // used as typed
                    RenameCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, Beef", "beef", "casserole",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, Casser"}));

// The result is an offset into the string as stored, with separators counted: in "Pie, BEEF" the
// comma is at 3, the space at 4 and the name at 5. A longer name that only begins with the wanted
// one is no match, and an empty name is not found even in an empty string.
TEST(FindCategoryNameTest, GivesTheStartOfTheFirstMatch) {
  EXPECT_EQ(FindCategoryName("Pie, BEEF", "beef"), 5u);
  EXPECT_EQ(FindCategoryName(" ,Beef", "beef"), 2u);
  EXPECT_EQ(FindCategoryName("Beef stew", "beef"), std::string::npos);
  EXPECT_EQ(FindCategoryName("", ""), std::string::npos);
}

}  // namespace
}  // namespace plumo::db
