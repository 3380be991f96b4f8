// Generated recipe text files for benchmarks and tests.
#include "exchange/generator/recipe_generator.h"

#include <string>
#include <vector>

namespace plumo::exchange {

namespace {

// Builds recipe text from a seed. GenerateRecipes sets up one RecipeWriter, which appends a
// recipe, or now and then a blank block, to a buffer that is handed to the sink piece by piece.
// Every choice is drawn from the writer's single Rng, so the same options give the same bytes.
// Adding, dropping or reordering one draw changes all that follows it. The writer also remembers
// its titles, from which later duplicates are taken.
class Rng {
 public:
  // The multiplier is odd, so different seeds always give different starting states, and the added
  // constant keeps seed 0 from starting at zero.
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
  // True for p in 1000 draws: 600 holds for remainders 0 to 599, 0 never, 1000 always. It takes a
  // draw whatever p is.
  bool Permille(int p) { return static_cast<int>(Next() % 1000) < p; }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint64_t state_;
};

// Title() uses the sizes of this list and the next two as plain numbers: 30, 32 and 24. A shorter
// list would be read past its end, and entries added to a longer one would not be reached from the
// title pool.
const char* const kAdjectives[] = {"Spicy", "Creamy", "Baked", "Grilled", "Fresh", "Old-Fashioned", "Quick",
                                   "Golden", "Hearty", "Smoky", "Sweet", "Tangy", "Crispy", "Mom's", "Country",
                                   "Holiday", "Easy", "Rustic", "Lemon", "Garlic", "Honey", "Herbed", "Roasted",
                                   "Stuffed", "Chilled", "Braised", "Savory", "Curried", "Southern", "Classic"};
const char* const kMains[] = {"Chicken", "Beef", "Pork", "Salmon", "Shrimp", "Lentil", "Mushroom", "Potato",
                              "Tomato", "Spinach", "Cheddar", "Apple", "Pumpkin", "Turkey", "Lamb", "Barley",
                              "Corn", "Zucchini", "Eggplant", "Black Bean", "Rice", "Noodle", "Chile", "Crab",
                              "Carrot", "Onion", "Walnut", "Chocolate", "Cranberry", "Cabbage", "Tofu", "Ham"};
const char* const kDishes[] = {"Soup", "Stew", "Casserole", "Salad", "Pie", "Bread", "Muffins", "Chowder",
                               "Fritters", "Dip", "Sauce", "Cake", "Cookies", "Roll-Ups", "Skillet", "Bake",
                               "Pasta", "Curry", "Tart", "Relish", "Pudding", "Loaf", "Kabobs", "Burgers"};
const char* const kCategories[] = {"Soups", "Main dish", "Vegetables", "Desserts", "Breads", "Poultry", "Beef",
                                   "Pork", "Seafood", "Salads", "Appetizers", "Cheese", "Mexican", "Italian",
                                   "Cakes", "Cookies", "Diabetic", "Vegan", "Holiday", "Sauces", "Kids",
                                   "Microwave", "Low-fat", "Chinese", "German", "Greek", "Drinks", "Pasta"};
// Each is exactly two characters, blanks included, so that the item after it starts in the same
// column.
const char* const kUnits[] = {"c ", "tb", "ts", "lb", "oz", "  ", "ea", "pn", "sm", "md", "lg", "cn", "pk"};
const char* const kAmounts[] = {"1", "2", "1/2", "1/4", "3", "1 1/2", "4", "3/4", "6", "8", "1/3", "2 1/2"};
const char* const kItems[] = {"Onion; chopped", "Garlic cloves; minced", "Butter", "Flour, all purpose",
                              "Salt", "Pepper; to taste", "Milk", "Eggs; beaten", "Sugar", "Olive oil",
                              "Chicken broth", "Tomatoes; peeled", "Celery; sliced", "Carrots; diced",
                              "Cheese, cheddar; grated", "Parsley; chopped", "Lemon juice", "Baking powder",
                              "Cinnamon, ground", "Water", "Sour cream", "Green pepper; diced", "Rice, raw"};
const char* const kWords[] = {"the", "and", "stir", "until", "heat", "add", "mixture", "minutes", "bake",
                              "simmer", "cover", "serve", "with", "over", "medium", "large", "bowl", "pan",
                              "oven", "golden", "tender", "combine", "remaining", "into", "slowly", "well",
                              "degrees", "F.", "drain", "season", "taste", "cool", "slice", "top", "hot"};
const char* const kSections[] = {"SAUCE", "FILLING", "TOPPING", "CRUST", "GLAZE", "DRESSING", "MARINADE"};
// Bytes above 127, for text that is not plain ASCII. The elements are single chars without an end
// mark, so sizeof is their count.
const char kCp437[] = {'\x82', '\x87', '\x8a', '\xa4', '\x81', '\x94', '\xe1', '\xf8', '\xab', '\x9c'};

class RecipeWriter {
 public:
  explicit RecipeWriter(const GeneratorOptions& o) : o_(o), rng_(o.seed) {}

  void Recipe(std::string& out) {
    eol_ = "\r\n";
    // One draw decides the style for the whole recipe, so that the opening line, section headings
    // and end line agree.
    bool mm = rng_.Permille(600);
    Line(out, mm ? "MMMMM----- Recipe via Plumo generator" : "---------- Recipe via Plumo generator");
    Line(out, "");
    std::string title = Title();
    // With oddities off, && stops before the draw, so such tests use up no random numbers.
    bool lowerTitle = o_.oddities && rng_.Permille(5);
    Line(out, std::string(lowerTitle ? "      title: " : "      Title: ") + title);
    bool noCategories = o_.oddities && rng_.Permille(5);
    if (!noCategories) Line(out, " Categories: " + CategoryList());
    bool noBody = o_.oddities && rng_.Permille(5);
    if (!noBody) {
      if (rng_.Permille(500))
        Line(out, "      Yield: " + std::to_string(2 + rng_.Below(10)) + " servings");
      else
        Line(out, "   Servings: " + std::to_string(1 + rng_.Below(12)));
      Line(out, rng_.Permille(300) ? " " : "");
      Ingredients(out, mm);
      Line(out, "");
      Instructions(out);
      Line(out, rng_.Permille(300) ? " " : "");
    }
    Line(out, mm ? "MMMMM" : "-----");
    if (rng_.Permille(500)) Line(out, "");
  }

  // One to three blank lines and an end line: a block with no title and no recipe in it.
  void BlankBlock(std::string& out) {
    eol_ = "\r\n";
    size_t n = 1 + rng_.Below(3);
    for (size_t i = 0; i < n; ++i) Line(out, rng_.Permille(500) ? " " : "");
    Line(out, "-----");
  }

  // Lets GenerateRecipes draw from the writer's own sequence instead of keeping a second
  // generator.
  bool Permille(int p) { return rng_.Permille(p); }

 private:
  void Line(std::string& out, const std::string& text) {
    out += text;
    // Now and then a line ends with a lone CR or a lone LF instead of CR LF.
    if (o_.oddities && rng_.Permille(3))
      out += rng_.Permille(500) ? "\r" : "\n";
    else
      out += eol_;
  }

  std::string Title() {
    // The first title cannot be a duplicate and takes no draw here. A repeated title is returned
    // without being stored again.
    if (!titles_.empty() && rng_.Permille(o_.duplicatePermille)) return titles_[rng_.Below(titles_.size())];
    std::string t;
    if (o_.titlePool > 0) {
      size_t k = rng_.Below(static_cast<size_t>(o_.titlePool));
      // Takes k apart into three indexes. For k = 965, 965 % 30 is 5, 965 / 30 is 32 and wraps to
      // 0, and 965 / 960 is 1: "Old-Fashioned Chicken Stew". There are 30 * 32 * 24 = 23040
      // different titles, so a larger pool repeats them.
      t = std::string(kAdjectives[k % 30]) + " " + kMains[(k / 30) % 32] + " " + kDishes[(k / 960) % 24];
    } else {
      // One draw per statement: the order of operands of + is not fixed, and the same seed must
      // give the same bytes whatever the compiler.
      t = rng_.Pick(kAdjectives);
      t += " ";
      t += rng_.Pick(kMains);
      t += " ";
      t += rng_.Pick(kDishes);
      if (rng_.Permille(700)) t += " " + std::to_string(1 + rng_.Below(999));
      if (o_.oddities && rng_.Permille(20)) {
        t += " with ";
        t += rng_.Pick(kMains);
        t += " and ";
        t += rng_.Pick(kItems);
        t += " from the Old Country";
      }
      if (o_.oddities && rng_.Permille(20)) t[t.size() / 2] = kCp437[rng_.Below(sizeof kCp437)];
      if (rng_.Permille(30)) t[0] = static_cast<char>(t[0] | 0x20);  // a lower-case start sorts after Z
    }
    // Stored after all changes, so a duplicate repeats the title byte for byte.
    titles_.push_back(t);
    return t;
  }

  std::string CategoryList() {
    if (rng_.Permille(30)) return "";
    size_t n = 1 + rng_.Below(4);
    std::string s;
    bool spaces = rng_.Permille(150);  // older files separate by spaces
    // Names are drawn independently, so one may occur twice in a list.
    for (size_t i = 0; i < n; ++i) {
      if (i) s += spaces ? " " : ", ";
      s += rng_.Pick(kCategories);
    }
    return s;
  }

  std::string Ingredient() {
    std::string amount = rng_.Pick(kAmounts);
    // Right-aligns the amount in 7 columns: "1 1/2" gets two blanks in front. The test keeps the
    // unsigned subtraction from wrapping for a longer amount.
    std::string s(amount.size() < 7 ? 7 - amount.size() : 0, ' ');
    s += amount;
    s += " ";
    s += rng_.Pick(kUnits);
    s += " ";
    s += rng_.Pick(kItems);
    return s;
  }

  void Ingredients(std::string& out, bool mm) {
    size_t n = 3 + rng_.Below(12);
    bool twoColumns = rng_.Permille(300);
    for (size_t i = 0; i < n; ++i) {
      std::string left = Ingredient();
      // Two ingredients share a line only while another is left; with an odd number the last
      // stands alone.
      if (twoColumns && i + 1 < n) {
        // Pads to 41 characters so that the second ingredient starts in column 42. It would also
        // cut a longer left half, but the longest item here ends at 34.
        left.resize(41, ' ');
        left += Ingredient();
        // The line used up two of the n ingredients.
        ++i;
      }
      Line(out, left);
      if (rng_.Permille(40)) {
        std::string name = rng_.Pick(kSections);
        Line(out, "");
        Line(out, mm ? "MMMMM-----" + name + "-----" : "-----" + name + "-----");
      }
    }
  }

  void Instructions(std::string& out) {
    size_t paragraphs = 1 + rng_.Below(4);
    for (size_t p = 0; p < paragraphs; ++p) {
      size_t lines = 1 + rng_.Below(6);
      for (size_t l = 0; l < lines; ++l) {
        std::string s = "  ";
        // A least width of 50 to 71: words are added until it is reached, so a line may run a few
        // characters over.
        size_t width = 50 + rng_.Below(22);
        if (o_.oddities && rng_.Permille(4)) width = 256 + rng_.Below(600);  // a line over 255
        while (s.size() < width) {
          s += rng_.Pick(kWords);
          s += ' ';
        }
        if (o_.oddities && rng_.Permille(30)) {
          // Starts at 2 so that the two leading blanks stay.
          size_t at = 2 + rng_.Below(s.size() - 2);
          s[at] = kCp437[rng_.Below(sizeof kCp437)];
        }
        // Clearing this bit makes an ASCII letter upper case and leaves the capital of "F." as it
        // is.
        s[2] = static_cast<char>(s[2] & ~0x20);
        Line(out, s);
      }
      if (p + 1 < paragraphs) Line(out, "");
    }
  }

  // A reference, so the options must outlive the writer.
  const GeneratorOptions& o_;
  Rng rng_;
  std::string eol_ = "\r\n";
  std::vector<std::string> titles_;
};

}  // namespace

// The view passed to `sink` is valid only during the call, since the buffer is cleared and used
// again. Blank blocks come on top of options.recipes and are sent as pieces of their own.
void GenerateRecipes(const GeneratorOptions& options, const std::function<void(std::string_view)>& sink) {
  RecipeWriter writer(options);
  std::string piece;
  for (int64_t i = 0; i < options.recipes; ++i) {
    piece.clear();
    if (options.oddities && writer.Permille(5)) {
      writer.BlankBlock(piece);
      sink(piece);
      piece.clear();
    }
    writer.Recipe(piece);
    sink(piece);
  }
  // Sent once, after the last recipe, even when there are no recipes.
  if (options.ctrlZ) sink(std::string_view("\x1a", 1));
}

// Holds the whole text in memory; for large counts GenerateRecipes with a sink needs only one
// piece at a time.
std::string GenerateRecipeText(const GeneratorOptions& options) {
  std::string all;
  GenerateRecipes(options, [&](std::string_view piece) { all.append(piece); });
  return all;
}

}  // namespace plumo::exchange
