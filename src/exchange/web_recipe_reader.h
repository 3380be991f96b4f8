#pragma once
// Recipes of saved web pages and JSON files: the schema.org Recipe data of JSON-LD (in a page's
// <script type="application/ld+json"> or a whole .json file), found in arrays, in @graph and
// inside other things (a page's mainEntity); steps as text, HowToStep or HowToSection.
#include <string>
#include <string_view>
#include <vector>

#include "exchange/foreign_recipe.h"

namespace plumo::exchange {

struct WebRecipes {
  std::vector<ForeignRecipe> recipes;
  std::string encoding;  // the page's encoding as read: "utf-8" or "cp1252"
  std::string error;     // why nothing could be read (no JSON-LD Recipe, JSON that does not parse)
};

// A saved web page (HTML of any encoding the page names, UTF-8 or Windows-1252).
WebRecipes ReadWebPageRecipes(std::string_view page);
// A JSON file holding JSON-LD.
WebRecipes ReadJsonRecipes(std::string_view json);

// True when the JSON text or page holds a schema.org Recipe (a quick look: the word "Recipe" as an
// @type value), so a folder's file can be told a recipe file.
bool LooksLikeRecipeData(std::string_view bytes);

}  // namespace plumo::exchange
