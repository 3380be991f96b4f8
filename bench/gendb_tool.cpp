// Writes a Plumo database straight into a directory, without an import, deterministic by seed:
//   gendb_tool DIR [--recipes N] [--menus M] [--entries K] [--seed S]
//                  [--plant WORD --fraction F]
// N recipes with varied titles (about 2% repeat an earlier title), 1 to 4 categories each from a
// pool of 200 names, texts of 10 to 60 lines; M menus of K entries each (random index records);
// with --plant, WORD is put into one line of a fraction F of the texts. PLUMO.CAT is rebuilt.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"

namespace {

// SplitMix64: the same numbers for the same seed on every platform and library.
struct Rng {
  // Each draw moves this on by a fixed step, so a number depends only on the seed and on how many
  // draws came before it. Adding or removing a draw anywhere shifts what all later code gets for
  // the same seed.
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be 0, since the remainder would divide by zero; callers with a list that may be
  // empty check it first.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  // Keeps the top 53 bits and divides by 2^53, so the result is at least 0 and below 1. Compared
  // with "<", a fraction of 1 therefore takes every text and a fraction of 0 takes none.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

const char* const kAdjectives[] = {"Spicy", "Creamy", "Baked", "Grilled", "Quick", "Rustic", "Old-fashioned",
                                   "Sweet", "Smoked", "Fresh", "Hearty", "Lemon", "Garlic", "Honey", "Crispy",
                                   "Slow-cooked", "Mother's", "Country", "Golden", "Stuffed", "Glazed", "Wild"};
const char* const kDishes[] = {"Chicken", "Soup", "Stew", "Pie", "Salad", "Bread", "Cake", "Tart", "Curry",
                               "Casserole", "Pudding", "Risotto", "Pasta", "Muffins", "Cookies", "Chowder",
                               "Roast", "Dumplings", "Pancakes", "Fritters", "Gratin", "Omelette", "Biscuits"};
const char* const kWith[] = {"with Apples", "with Herbs", "and Rice", "with Mushrooms", "au Gratin", "with Beans",
                             "in Wine", "with Cheese", "and Greens", "with Walnuts", "", "", "", ""};
const char* const kCategoryBases[] = {"Soups", "Breads", "Desserts", "Main dish", "Vegetables", "Poultry",
                                      "Beef", "Pork", "Fish", "Salads", "Cakes", "Cookies", "Pies", "Sauces",
                                      "Appetizers", "Beverages", "Casseroles", "Pasta", "Rice", "Eggs"};
const char* const kCategoryKinds[] = {"", "Italian", "Mexican", "Chinese", "French", "Indian", "Quick",
                                      "Holiday", "Low-fat", "Vegetarian"};
const char* const kWords[] = {"cup", "cups", "tablespoon", "teaspoon", "flour", "sugar", "butter", "salt",
                              "pepper", "onion", "garlic", "milk", "eggs", "water", "oil", "bake", "stir",
                              "simmer", "minutes", "until", "tender", "add", "the", "and", "in", "a", "of",
                              "to", "with", "chopped", "sliced", "pan", "oven", "heat", "mix", "well", "serve",
                              "hot", "cold", "degrees", "large", "small", "bowl", "cover", "pour", "over",
                              "beat", "fold", "lightly", "season", "taste", "cook", "drain", "boil", "mixture"};

// The list is taken by reference so that N comes from the array itself; a table can grow without a
// count to keep in step, though the same seed then picks other words.
template <typename T, size_t N>
const char* Pick(Rng& rng, T (&list)[N]) {
  return list[rng.Below(N)];
}

// Crosses each kind with each base, 10 times 20, with the bases running fastest. MakeCategories
// picks by position, so reordering either table changes the output for a seed.
std::vector<std::string> CategoryPool() {
  std::vector<std::string> pool;
  for (const char* kind : kCategoryKinds)
    for (const char* base : kCategoryBases) pool.push_back(*kind ? std::string(kind) + " " + base : base);
  return pool;  // 200 names
}

std::string MakeTitle(Rng& rng) {
  std::string t = std::string(Pick(rng, kAdjectives)) + " " + Pick(rng, kDishes);
  const char* with = Pick(rng, kWith);
  // An empty pick adds neither the words nor the space before them, so no title ends in a blank.
  if (*with) t += std::string(" ") + with;
  // One title in four gets a number from 0 to 999, which spreads out titles that would otherwise
  // often coincide.
  if (rng.Below(4) == 0) t += " " + std::to_string(rng.Below(1000));
  // A title longer than the field holds is cut at its capacity; a shorter one passes through
  // whole.
  return t.substr(0, plumo::db::kFieldCapacity);
}

// Joins 1 to 4 names with ", ". The draws are independent, so one recipe can carry the same name
// twice.
std::string MakeCategories(Rng& rng, const std::vector<std::string>& pool) {
  std::string out;
  size_t n = 1 + rng.Below(4);
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = pool[rng.Below(pool.size())];
    // The 2 is for the ", " that every name but the first needs: "Soups" followed by "Quick Rice"
    // takes 5 + 2 + 10 = 17 bytes.
    size_t extra = (out.empty() ? 0 : 2) + name.size();
    // A name that does not fit ends the list instead of being cut, so the field holds whole names
    // only and may have fewer than n.
    if (out.size() + extra > static_cast<size_t>(plumo::db::kFieldCapacity)) break;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Appends to the shared buffer instead of returning a string; the caller gets the text's length
// from the buffer's size before and after.
void AppendText(Rng& rng, std::string& out, const std::string& plant) {
  size_t lines = 10 + rng.Below(51);
  // With nothing to plant, the value lies one past the last line, so the test in the loop never
  // matches. Planting costs an extra draw here, so a run with --plant differs from one without it
  // in more than the planted word.
  size_t plantLine = plant.empty() ? lines : rng.Below(lines);
  for (size_t l = 0; l < lines; ++l) {
    // From 0 to 11 words; 0 gives an empty line, as real recipe texts have between their parts.
    size_t words = rng.Below(12);
    // Where this line begins in the buffer, so that a space goes between words but not before the
    // first.
    size_t start = out.size();
    for (size_t w = 0; w < words; ++w) {
      if (out.size() > start) out += ' ';
      out += Pick(rng, kWords);
    }
    if (l == plantLine) {
      if (out.size() > start) out += ' ';
      out += plant;
    }
    out += "\r\n";
  }
}

// write may take only part of the bytes, so the loop goes on from where it stopped. Empty input
// succeeds without a call, as in the last write of a run with no recipes.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Returns the exit code for bad arguments, 2, so main can return the call directly; failures while
// locking or writing give 1.
int Usage() {
  std::fprintf(stderr,
               "usage: gendb_tool DIR [--recipes N] [--menus M] [--entries K] [--seed S] "
               "[--plant WORD --fraction F]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string dir = argv[1];
  // File names are appended to dir directly below, so it has to end in a slash.
  if (dir.back() != '/') dir += '/';
  long long recipes = 1000, menus = 0, entries = 0;
  unsigned long long seed = 1;
  std::string plant;
  double fraction = 0;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // An option that needs a value but stands last matches no branch and is reported as
    // incomplete.
    bool hasValue = i + 1 < argc;
    if (a == "--recipes" && hasValue) recipes = std::atoll(argv[++i]);
    else if (a == "--menus" && hasValue) menus = std::atoll(argv[++i]);
    else if (a == "--entries" && hasValue) entries = std::atoll(argv[++i]);
    else if (a == "--seed" && hasValue) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--plant" && hasValue) plant = argv[++i];
    else if (a == "--fraction" && hasValue) fraction = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "gendb_tool: unknown or incomplete argument %s\n", argv[i]);
      return Usage();
    }
  }
  // Checked before the lock is taken and the text file emptied, so a refused count leaves an
  // existing database as it was.
  if (recipes < 0 || menus < 0 || entries < 0 || recipes > 10000000) return Usage();
  Rng rng{seed};
  auto pool = CategoryPool();

  // A writer like any other: it holds the directory's lock while it writes.
  const plumo::db::LockedDirectory locked(dir);
  if (!locked.ok()) {
    std::fprintf(stderr, "gendb_tool: %s\n", locked.error().c_str());
    return 1;
  }
  std::string textPath = dir + plumo::db::kTextFile;
  // O_TRUNC drops the old texts at once, which is why the lock must be held by now.
  int fd = ::open(textPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(textPath.c_str());
    return 1;
  }
  std::vector<plumo::db::RecipeRecord> index;
  index.reserve(static_cast<size_t>(recipes));
  std::string buffer;
  // Bytes already written to the file, which is the file position where the buffer begins. With
  // 16,800,000 bytes written and 1,200 waiting in the buffer, the next text starts at 16,801,200.
  int64_t offset = 0;
  for (long long i = 0; i < recipes; ++i) {
    plumo::db::RecipeRecord r;
    // One recipe in 50 copies a title from those made so far. The first has none to copy, and the
    // empty check also keeps Below from getting 0.
    r.title = (!index.empty() && rng.Below(50) == 0) ? index[rng.Below(index.size())].title : MakeTitle(rng);
    r.categories = MakeCategories(rng, pool);
    size_t before = buffer.size();
    bool planted = !plant.empty() && rng.Unit() < fraction;
    AppendText(rng, buffer, planted ? plant : std::string());
    r.textOffset = static_cast<int32_t>(offset + static_cast<int64_t>(before));
    r.textLength = static_cast<int32_t>(buffer.size() - before);
    index.push_back(std::move(r));
    // Written out in pieces of a little over 16 MiB, so memory for the texts stays bounded. This
    // comes after the record's offset is set, because offset and buffer change together here.
    if (buffer.size() > (16u << 20)) {
      if (!WriteAll(fd, buffer)) {
        std::perror(textPath.c_str());
        return 1;
      }
      offset += static_cast<int64_t>(buffer.size());
      buffer.clear();
    }
  }
  // Writes what is left since the last piece. close is checked too, since a write error can show
  // up only there; the index is written only once the texts are in the file.
  if (!WriteAll(fd, buffer) || ::close(fd) != 0) {
    std::perror(textPath.c_str());
    return 1;
  }
  // Each record carries its own offset and length, so sorting does not part it from its text.
  // Repeated titles are common here, and the stable sort keeps them in the order they were made.
  std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) {
    return plumo::db::TitleLess(a.title, b.title);
  });
  if (const plumo::platform::Failure f = plumo::db::WriteIndex(locked, index)) {
    std::fprintf(stderr, "%s\n", f.Text().c_str());
    return 1;
  }
  // This gets only the directory, not the records, so it has to follow the writing of the index.
  if (const plumo::platform::Failure f = plumo::db::RebuildCategoryFile(locked)) {
    std::fprintf(stderr, "%s\n", f.Text().c_str());
    return 1;
  }
  for (long long m = 0; m < menus; ++m) {
    std::string name = "Menu " + std::to_string(m + 1);
    std::string path = plumo::db::MakeMenuFileName(dir, name);
    std::vector<plumo::db::RecipeRecord> picked;
    // Entries are drawn with repeats allowed. With no recipes the loop ends at once and the menu
    // stays empty.
    for (long long e = 0; e < entries && !index.empty(); ++e) picked.push_back(index[rng.Below(index.size())]);
    plumo::platform::Failure f = plumo::db::CreateMenuFile(locked, path, name);
    // Entries are appended only if the menu file could be created; the one check below covers both
    // steps.
    if (!f) f = plumo::db::AppendMenuEntries(locked, path, picked);
    if (f) {
      std::fprintf(stderr, "%s\n", f.Text().c_str());
      return 1;
    }
  }
  std::printf("gendb_tool: %lld recipes, %lld menus of %lld entries in %s\n", recipes, menus, entries, dir.c_str());
  return 0;
}
