// Printing one recipe.
#include "print/printer.h"

namespace plumo::print {

PrintOutcome PrintRecipe(const std::string& programDir, const db::RecipeRecord& record,
                         uint8_t printerPort) {
  return PrintOutcome::kFailed;  // not built yet
}

}  // namespace plumo::print
