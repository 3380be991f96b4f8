// Writes a synthetic recipe text file: genrecipes_tool N OUTFILE [--seed S] [--plain]
// [--duplicates PERMILLE] [--title-pool K] [--ctrl-z]. Same arguments, same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/generator/recipe_generator.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: genrecipes_tool N OUTFILE [--seed S] [--plain] [--duplicates PERMILLE] "
                 "[--title-pool K] [--ctrl-z]\n");
    return 2;
  }
  plumo::exchange::GeneratorOptions o;
  o.recipes = std::atoll(argv[1]);
  const char* path = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    // An option missing its value falls through to the last branch and is reported as unknown.
    if (a == "--seed" && i + 1 < argc) o.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--plain") o.oddities = false;
    else if (a == "--duplicates" && i + 1 < argc) o.duplicatePermille = std::atoi(argv[++i]);
    else if (a == "--title-pool" && i + 1 < argc) o.titlePool = std::atoi(argv[++i]);
    else if (a == "--ctrl-z") o.ctrlZ = true;
    else {
      std::fprintf(stderr, "genrecipes_tool: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // "-" sends the recipes to standard output, so every message of this tool goes to stderr.
  FILE* f = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    return 1;
  }
  bool ok = true;
  // The callback has no way to stop the generator, so a failed write is only remembered and
  // reported after the last piece.
  plumo::exchange::GenerateRecipes(o, [&](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) ok = false;
  });
  // Buffered bytes may fail only when they are flushed. Standard output is not closed below, so
  // this is where its errors are caught.
  if (std::fflush(f) != 0) ok = false;
  if (f != stdout && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::perror(path);
    return 1;
  }
  return 0;
}
