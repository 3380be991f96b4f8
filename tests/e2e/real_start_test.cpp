// The real plumo program on a virtual X server: it starts, shows the block of icons and ends
// with exit code 0 on Alt-X (on SIGTERM, which the desktop treats as closing the window, when
// xdotool is not installed). Skipped when xvfb-run is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_harness.h"

namespace plumo::e2e {
namespace {

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RealStart, OpensShowsTheIconsAndAltXEndsItWithZero) {
  if (!Have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string shot = std::string(PLUMO_SNAPSHOT_DIR) + "/real_start.png";
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  std::filesystem::remove(shot);
  const std::string script =
      "dir=" + dir + " exe=" PLUMO_PLUMO_EXE " shot=" + shot + R"SH(
cd "$dir"
PLUMO_HOME="$dir" PLUMO_TIMING=1 ASAN_OPTIONS=detect_leaks=0 "$exe" 2> "$dir/err" &
pid=$!
for i in $(seq 150); do grep -q "first frame" "$dir/err" && break; sleep 0.1; done
sleep 0.5
if command -v import > /dev/null; then import -window root "$shot"; fi
wid=$(command -v xdotool > /dev/null && xdotool search --name '^Plumo$' | head -1)
if [ -n "$wid" ]; then
  xdotool windowfocus "$wid" 2> /dev/null
  xdotool key --window "$wid" alt+x
else
  kill -TERM $pid
fi
for i in $(seq 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
if kill -0 $pid 2> /dev/null; then kill -KILL $pid; echo "still running" > "$dir/result"; fi
wait $pid
echo "exit $?" >> "$dir/result"
)SH";
  std::ofstream(dir + "run.sh") << script;
  const std::string command = "timeout 60 xvfb-run -a -s '-screen 0 1024x768x24' bash " + dir +
                              "run.sh > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Slurp(dir + "result"), "exit 0\n");
  EXPECT_NE(Slurp(dir + "err").find("first frame"), std::string::npos) << Slurp(dir + "err");
  if (Have("import")) {
    EXPECT_TRUE(std::filesystem::exists(shot));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(RealStart, WithoutADisplayItSaysSoAndEndsWithZero) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string command = "cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY PLUMO_HOME=" +
                              dir + " ASAN_OPTIONS=detect_leaks=0 " PLUMO_PLUMO_EXE " < /dev/null 2> " +
                              dir + "err";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string err = Slurp(dir + "err");
  EXPECT_NE(err.find("Plumo requires a SVGA video system with at least 512 kb memory.\n\n"
                     "  found no SVGA  press any key"),
            std::string::npos)
      << err;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace plumo::e2e
