#pragma once
// Synthetic recipe text files for benchmarks and tests: recipes as they are found in traded files
// (both header styles, right-aligned "Title:" and "Categories:" lines, yield lines, ingredients in
// one or two columns, section lines, instructions, "MMMMM" and "-----" end lines), repeated titles,
// and a share of oddities. Deterministic for a given seed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plumo::exchange {

struct GeneratorOptions {
  int64_t recipes = 1000;
  uint64_t seed = 1;
  // Oddities: lines over 255 characters, code page 437 bytes, lone CR and lone LF, blocks without
  // categories or without a body, lower-case "title:", blank blocks.
  bool oddities = true;
  // Share of recipes (per mille) whose title repeats an earlier one.
  int duplicatePermille = 50;
  // Titles drawn from this many names only (0: from the whole vocabulary): many equal titles.
  int titlePool = 0;
  // A Ctrl-Z after the last recipe.
  bool ctrlZ = false;
};

// Produces the file piece by piece (one recipe, or one odd block, per call of `sink`).
void GenerateRecipes(const GeneratorOptions& options, const std::function<void(std::string_view)>& sink);

// The whole file in memory.
std::string GenerateRecipeText(const GeneratorOptions& options);

}  // namespace plumo::exchange
