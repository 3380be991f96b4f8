#pragma once
// Recipes of MasterCook's exports: its text export (.mxp: blocks that start with a line holding
// "* Exported from MasterCook *") and its XML export (.mx2: <RcpE> elements), with one mapping of
// fields: the title; the categories; "Serving Size" (or the yield) as the yield; the ingredients
// as amount, measure, ingredient and "-- preparation"; the directions; "Recipe By" (or the author)
// and the source as the last line.
#include <string>
#include <string_view>
#include <vector>

#include "exchange/foreign_recipe.h"

namespace plumo::exchange {

struct MasterCookRecipes {
  std::vector<ForeignRecipe> recipes;
  std::string error;  // why nothing could be read
};

// The text export, already in UTF-8.
MasterCookRecipes ReadMasterCookText(std::string_view utf8);
// The XML export, in the encoding its declaration names.
MasterCookRecipes ReadMasterCookXml(std::string_view xml);

// True when the bytes hold a line with "* Exported from MasterCook *" (any spacing, any case of
// the words): the start of a text export's block.
bool IsMasterCookHeader(std::string_view line);
bool HasMasterCookHeader(std::string_view bytes);

}  // namespace plumo::exchange
