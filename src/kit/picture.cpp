// The picture a user sees, with the pointer laid over it, and its PNG file.
#include "kit/picture.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/output_guard.h"

namespace plumo::kit {
namespace {

// Writes rows of RGB to an open stream; false on any libpng error.
bool WritePng(FILE* file, const std::vector<uint8_t>& rgb) {
  // With null handlers libpng keeps its default error routine, which prints the message and then
  // jumps to the setjmp point below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Any libpng error from here on, such as a failed write, comes back through this branch. Nothing
  // with a destructor may be created after it in this function, because the jump would skip the
  // destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * kWidth * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Expands each palette index to three bytes in R, G, B order. An entry of (21, 0, 63) becomes (85,
// 0, 255), since 21 << 2 is 84 and 21 >> 4 adds 1. The mask with 15 keeps the lookup inside the 16
// entries.
std::vector<uint8_t> ToRgb(const Kit& kit) {
  const std::vector<uint8_t> picture = ComposePicture(kit);
  const auto& palette = kit.palette();
  std::vector<uint8_t> rgb(picture.size() * 3);
  for (size_t i = 0; i < picture.size(); ++i) {
    const Rgb& c = palette[picture[i] & 15];
    rgb[3 * i] = Widen6(c.r);
    rgb[3 * i + 1] = Widen6(c.g);
    rgb[3 * i + 2] = Widen6(c.b);
  }
  return rgb;
}

// False on failure, with errno of the first call that failed in *error (EIO without one); the
// file is removed then.
bool WriteToFd(int fd, const Kit& kit, const std::string& path, int* error = nullptr) {
  // Only the first failure is kept: later flush, close or unlink calls may set errno again and
  // hide the real cause.
  int first = 0;
  auto failed = [&first] {
    if (first == 0) first = errno != 0 ? errno : EIO;
  };
  // On success the stream owns fd and fclose closes it; on failure fd is still ours and must be
  // closed by hand.
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    failed();
    close(fd);
    unlink(path.c_str());
    if (error != nullptr) *error = first;
    return false;
  }
  // Clears any stale value, so a libpng error that sets no errno is reported as EIO.
  errno = 0;
  bool ok = WritePng(file, ToRgb(kit));
  if (!ok) failed();
  // Buffered bytes may reach the disk only here or in fclose, so both results count. fclose runs
  // even after an earlier failure, as it releases the descriptor.
  if (std::fflush(file) != 0) {
    failed();
    ok = false;
  }
  if (std::fclose(file) != 0) {
    failed();
    ok = false;
  }
  if (!ok) {
    unlink(path.c_str());
    if (error != nullptr) *error = first;
  }
  return ok;
}

}  // namespace

void DrawPointerSprite(const Kit::Pointer& pointer, uint8_t* picture) {
  for (int row = 0; row < 16; ++row) {
    // 64-bit: the hot spot may be any int.
    const int64_t y = int64_t{pointer.y} - pointer.hotY + row;
    if (y < 0 || y >= kHeight) continue;
    const uint16_t screen = pointer.masks[row], cursor = pointer.masks[16 + row];
    for (int col = 0; col < 16; ++col) {
      const int64_t x = int64_t{pointer.x} - pointer.hotX + col;
      if (x < 0 || x >= kWidth) continue;
      const uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
      uint8_t& p = picture[static_cast<size_t>(y * kWidth + x)];
      // The four mask cases for a pixel of 5: screen 1, cursor 0 leaves 5; screen 0, cursor 0
      // gives 0; screen 0, cursor 1 gives 15; screen 1, cursor 1 inverts it to 10.
      p = static_cast<uint8_t>(((p & ((screen & bit) ? 15 : 0)) ^ ((cursor & bit) ? 15 : 0)) & 15);
    }
  }
}

std::vector<uint8_t> ComposePicture(const Kit& kit) {
  const uint8_t* page = kit.PageData(kit.visualPage());
  // The sprite goes onto a copy, so the page itself never holds pointer pixels and nothing has to
  // be restored when the pointer moves.
  std::vector<uint8_t> picture(page, page + static_cast<size_t>(kWidth) * kHeight);
  if (kit.mouseShown()) DrawPointerSprite(kit.pointer(), picture.data());
  return picture;
}

bool WritePicturePng(const Kit& kit, const std::string& path) {
  // O_TRUNC empties an existing file at once, and a failed write then removes it.
  int fd = platform::OpenOutputFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  return WriteToFd(fd, kit, path);
}

std::string WriteScreenshot(const Kit& kit, const std::string& dir, platform::Failure* failure) {
  auto fail = [failure](const std::string& path, int error) {
    if (failure != nullptr) *failure = platform::FailureOf(path, error);
    return std::string();
  };
  for (int n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "PLUMO%03d.PNG", n);
    const std::string path = dir + name;
    // O_EXCL claims the number, so two programs never write the same file.
    int fd = platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) {
      // Only a taken name leads to the next number. Any other error ends the search, with errno
      // read before another call can change it.
      if (errno == EEXIST) continue;
      return fail(path, errno);
    }
    int error = 0;
    // After a failure the file is already removed, so its number is free again for the next try.
    return WriteToFd(fd, kit, path, &error) ? path : fail(path, error);
  }
  if (failure != nullptr) *failure = platform::Refusal(dir, "no free screenshot number");
  return "";
}

}  // namespace plumo::kit
