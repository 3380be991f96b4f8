// Generates a large database for the search benchmark: PLUMO.IDX sorted by title and PLUMO.DRC
// with texts of recipe-like lines, a planted word in a given fraction of the texts.
//   gensearch_tool DIR --recipes N [--seed S] [--plant WORD] [--fraction F]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/recipe_record.h"

namespace {

// Builds random recipes from this word list, writing each text to PLUMO.DRC at once and keeping
// its record in memory. After the last text the records are sorted by title and written to
// PLUMO.IDX. One seeded generator supplies all the random choices, so their order decides the
// data. The offset in each record ties the sorted index to the unsorted texts.
const char* const kWords[] = {
    "cup",     "flour",  "sugar",   "butter", "salt",    "pepper", "onion",   "garlic", "tomato", "beef",
    "chicken", "stir",   "simmer",  "boil",   "bake",    "oven",   "minutes", "until",  "tender", "add",
    "the",     "and",    "with",    "into",   "over",    "heat",   "medium",  "large",  "small",  "chopped",
    "sliced",  "tb",     "ts",      "lb",     "oz",      "water",  "milk",    "eggs",   "cream",  "cheese",
    "bowl",    "pan",    "skillet", "cover",  "serve",   "hot",    "cold",    "mix",    "well",   "drain",
    "rice",    "beans",  "carrot",  "celery", "parsley", "thyme",  "bay",     "leaf",   "oil",    "olive",
    "soup",    "stock",  "broth",   "wine",   "vinegar", "lemon",  "juice",   "zest",   "fresh",  "dried"};
// Taken from the array itself, so it follows when words are added.
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::string Line(std::mt19937& rng, size_t width) {
  std::string line = "  ";
  // width is a minimum: the last word and its separator may run past it. About one separator in
  // seven is a comma.
  while (line.size() < width) {
    line += kWords[rng() % kWordCount];
    line += (rng() % 7 == 0) ? ", " : " ";
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gensearch_tool DIR --recipes N [--seed S] [--plant WORD] [--fraction F]\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  long recipes = 1000;
  unsigned seed = 1;
  std::string plant;
  double fraction = 0;
  // Options are read as pairs of name and value, hence the step of two.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--recipes") recipes = std::atol(argv[i + 1]);
    else if (opt == "--seed") seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    else if (opt == "--plant") plant = argv[i + 1];
    else if (opt == "--fraction") fraction = std::atof(argv[i + 1]);
  }
  std::mt19937 rng(seed);
  std::vector<plumo::db::RecipeRecord> index;
  index.reserve(static_cast<size_t>(recipes));
  std::string texts;
  FILE* drc = std::fopen((dir + "PLUMO.DRC").c_str(), "wb");
  if (!drc) {
    std::perror("PLUMO.DRC");
    return 1;
  }
  int64_t offset = 0;
  for (long r = 0; r < recipes; ++r) {
    plumo::db::RecipeRecord rec;
    // A random capital is put before the first word, as in "Kflour salt 12", which spreads the
    // titles over the alphabet. The recipe number at the end makes each title unique.
    rec.title = std::string(1, static_cast<char>('A' + rng() % 26)) + kWords[rng() % kWordCount] + " " +
                kWords[rng() % kWordCount] + " " + std::to_string(r);
    rec.categories = std::string("Main dish, ") + kWords[rng() % kWordCount];
    // 15 to 34 lines.
    const int lines = 15 + static_cast<int>(rng() % 20);
    // The number drawn is at least 0 and below 1, so a fraction of 0.25 plants the word in about a
    // quarter of the texts. Without a word nothing is drawn.
    const bool planted = !plant.empty() && std::uniform_real_distribution<double>(0, 1)(rng) < fraction;
    // -1 matches no line, so an unplanted text goes through the same loop.
    const int plantLine = planted ? static_cast<int>(rng() % static_cast<unsigned>(lines)) : -1;
    // The buffer is reused, so only one recipe's text is in memory at a time.
    texts.clear();
    for (int l = 0; l < lines; ++l) {
      std::string line = Line(rng, 30 + rng() % 45);
      if (l == plantLine) line += " " + plant + " to taste";
      texts += line;
      texts += "\r\n";
    }
    // offset is still the end of the previous text, which is where this one begins. It moves on
    // only after the write: a first text of 900 bytes puts the second at 900.
    rec.textOffset = static_cast<int32_t>(offset);
    rec.textLength = static_cast<int32_t>(texts.size());
    std::fwrite(texts.data(), 1, texts.size(), drc);
    offset += static_cast<int64_t>(texts.size());
    index.push_back(std::move(rec));
  }
  std::fclose(drc);
  // Sorting moves only the records; their offsets still point to the right texts.
  std::stable_sort(index.begin(), index.end(),
                   [](const auto& a, const auto& b) { return plumo::db::TitleLess(a.title, b.title); });
  FILE* idx = std::fopen((dir + "PLUMO.IDX").c_str(), "wb");
  if (!idx) {
    std::perror("PLUMO.IDX");
    return 1;
  }
  // The records are written one after another with nothing between them, in title order.
  for (const auto& rec : index) {
    const plumo::db::RecordBytes b = rec.Bytes();
    std::fwrite(b.data(), 1, b.size(), idx);
  }
  std::fclose(idx);
  std::printf("%ld recipes, %lld text bytes\n", recipes, static_cast<long long>(offset));
  return 0;
}
