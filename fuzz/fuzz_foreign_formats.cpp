// The import's edge over any bytes: encoding detection and conversion, saved web pages, JSON-LD,
// MasterCook text and XML. Each converted recipe block must read back as exactly one valid recipe
// whose title and categories fit their fields, and no conversion may leave a Ctrl-Z or a line the
// import would cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/foreign_recipe.h"
#include "exchange/mastercook_reader.h"
#include "exchange/recipe_text_reader.h"
#include "exchange/text_encoding.h"
#include "exchange/web_recipe_reader.h"

using namespace plumo::exchange;

namespace {
void CheckBlock(const ForeignRecipe& r) {
  int64_t replaced = 0;
  const std::string block = RecipeTextBlock(r, replaced);
  if (block.find('\x1A') != std::string::npos) std::abort();
  RecipeTextReader reader(block);
  ImportBlock b;
  int64_t lines = 0;
  int blocks = 0;
  while (ReadBlock(reader, b, lines)) {
    if (!b.Valid()) std::abort();
    ++blocks;
  }
  if (blocks != 1) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int64_t replaced = 0;
  const TextEncoding detected = DetectEncoding(bytes);
  for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Cp1252, TextEncoding::Cp437}) {
    std::string cp = ToCp437(bytes, e, replaced);
    if (e == TextEncoding::Cp437 && cp != bytes) std::abort();
    if (!IsValidUtf8(ToUtf8(bytes, e))) std::abort();
  }
  if (detected == TextEncoding::Utf8 && bytes.substr(0, 3) != "\xEF\xBB\xBF" && !IsValidUtf8(bytes)) std::abort();
  // Code page 437 out and back in is the same bytes.
  if (ToCp437(Cp437TextToUtf8(bytes), TextEncoding::Utf8, replaced) != bytes) std::abort();
  for (const ForeignRecipe& r : ReadWebPageRecipes(bytes).recipes) CheckBlock(r);
  for (const ForeignRecipe& r : ReadJsonRecipes(bytes).recipes) CheckBlock(r);
  for (const ForeignRecipe& r : ReadMasterCookText(ToUtf8(bytes, detected)).recipes) CheckBlock(r);
  for (const ForeignRecipe& r : ReadMasterCookXml(bytes).recipes) CheckBlock(r);
  return 0;
}
