// The designed bar geometry of the import and export windows (moved here from the engines, which
// report plain counts).
#include <gtest/gtest.h>

#include "exchange/windows/export_window.h"
#include "exchange/windows/import_window.h"

namespace plumo::exchange {
namespace {

TEST(BarGeometry, ExportBarEndsBetween28And324) {
  EXPECT_EQ(ExportBarPosition(0, 4), 28);
  EXPECT_EQ(ExportBarPosition(1, 4), 101);
  EXPECT_EQ(ExportBarPosition(3, 4), 250);
  EXPECT_EQ(ExportBarPosition(4, 4), 324);
}

// A real factor rounded for the first two phases, whole numbers for the third, kept between 1 and
// 377.
TEST(BarGeometry, ImportBarPerPhase) {
  EXPECT_EQ(ImportBarOffset(0, 0, 100), 1);
  EXPECT_EQ(ImportBarOffset(0, 50, 100), 189);
  EXPECT_EQ(ImportBarOffset(1, 1, 3), 126);
  EXPECT_EQ(ImportBarOffset(1, 3, 3), 377);
  EXPECT_EQ(ImportBarOffset(2, 2, 3), 252);
  EXPECT_EQ(ImportBarOffset(2, 1, 379), 1);
}

}  // namespace
}  // namespace plumo::exchange
