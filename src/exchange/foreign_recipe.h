#pragma once
// A recipe read from another program's file or a web page, in UTF-8, and its form in the recipe
// text format in code page 437, which the import reads as it reads any recipe text file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plumo::exchange {

struct ForeignRecipe {
  std::string title;
  std::vector<std::string> categories;  // most specific first
  std::string yield;
  std::vector<std::string> ingredients;  // one line each, as written ("1 1/2 cups flour, sifted")
  std::vector<std::string> directions;   // paragraphs
  std::string source;                    // where it came from: URL, author; empty when unknown
  // A recipe this program exported: its categories string and text exactly as stored (UTF-8 of
  // the stored bytes), which the block then carries as the export writes them.
  bool exact = false;
  std::string exactCategories, exactText;
};

// The width the recipe window shows (it draws the first 80 characters of a line): directions
// are wrapped to it.
inline constexpr size_t kRecipeTextColumns = 80;

// One ingredient in the format's columns: the amount right-aligned in 7 characters, a blank, the
// unit's abbreviation in 2 ("c", "T", "oz", ...), a blank, the item. A line that does not start
// with an amount (or whose amount or unit is not one the format writes) is all item. Code page
// 437 in, code page 437 out; a long item is continued on lines of its own.
std::vector<std::string> IngredientLines(std::string_view line);

// The recipe's block in the recipe text format (lines ended by CR LF), in code page 437, laid out
// so that the import stores exactly: a "     yield: " line, an empty line, the ingredient lines,
// an empty line, the directions wrapped to the recipe window with an empty line between
// paragraphs, and the source as the last line. Title and categories are cut to 60 characters, the
// categories joined by ", " as the program writes them. `replaced` grows by the characters that
// had no code page 437 form. An exact recipe's block is the export's block of its title,
// categories and text, so it is stored byte for byte as it was.
std::string RecipeTextBlock(const ForeignRecipe& recipe, int64_t& replaced);

// Text cleaned for one line of a recipe: HTML entities decoded and tags removed when `html`,
// control characters and runs of white space made one blank, blanks trimmed at both ends.
std::string CleanText(std::string_view text, bool html);

}  // namespace plumo::exchange
