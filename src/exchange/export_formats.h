#pragma once
// The export in today's forms, beside the recipe text file in code page 437 that the export
// window writes: the same text in UTF-8; schema.org Recipe JSON-LD (UTF-8, one array) that web
// recipe managers import; and one printable UTF-8 HTML page with a table of contents. Like the
// export engine, it reads the database only and runs under the caller's lock.
//
// The JSON carries, beside the fields web managers read (recipeCategory, recipeYield,
// recipeIngredient, recipeInstructions found in the text), the recipe exactly as stored: its
// title as name, its categories as keywords and its whole text as text, marked by sdPublisher
// "Plumo", so that importing the file gives back the same recipes byte for byte.
#include <string>
#include <string_view>

#include "exchange/export_engine.h"

namespace plumo::exchange {

enum class ExportFormat { Text, Json, Html };
enum class ExportEncoding { Cp437, Utf8 };

// "text", "json", "html" and "cp437", "utf-8" (also "utf8").
bool ExportFormatFromName(std::string_view name, ExportFormat& out);
bool ExportEncodingFromName(std::string_view name, ExportEncoding& out);

// The publisher name that marks a Recipe written by this export.
inline constexpr const char* kJsonPublisher = "Plumo";

// Writes the menu at `menuPath` (named `menuName` in the page's heading) to `exportPath` in the
// format given; text in code page 437 is WriteExportFile itself. An existing file is handled as
// WriteExportFile does; a JSON or HTML file holds one whole document, so append counts as
// overwrite for them. Json and html are UTF-8 whatever the encoding says.
ExportResult WriteFormattedExport(const db::HeldDirectory& dir, const std::string& menuPath,
                                  const std::string& menuName, const std::string& exportPath, ExportFormat format,
                                  ExportEncoding encoding, const std::function<ExistingFile()>& askIfExists,
                                  const platform::Progress& progress = {},
                                  const platform::StopRequested& stopRequested = {});

// One recipe as the JSON export writes it (an object of the array), and the HTML of one page of
// recipes; for tests and the benchmark as much as for the export.
std::string RecipeJsonLd(const db::RecipeRecord& record, std::string_view text);

// UTF-8 of stored code page 437 bytes for JSON (Cp437TextToUtf8; JSON escapes the controls).
std::string Cp437ToJsonText(std::string_view bytes);

}  // namespace plumo::exchange
