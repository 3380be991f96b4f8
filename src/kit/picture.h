#pragma once
// The picture a user sees: the visual page with the pointer sprite laid over it, and its PNG form.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "platform/failure.h"

namespace plumo::kit {

// Lays the 16 x 16 pointer over an 800 x 600 picture of palette indices by the mouse driver's
// rule: pixel = (pixel AND screen mask) XOR cursor mask, each mask bit widened to 4 bits.
void DrawPointerSprite(const Kit::Pointer& pointer, uint8_t* picture);

// The visual page, with the pointer when it is shown.
std::vector<uint8_t> ComposePicture(const Kit& kit);

// 6-bit palette entry to 8 bits a channel (63 -> 255).
inline uint8_t Widen6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Writes the composed picture as an 800 x 600 RGB PNG. False when the file cannot be written.
bool WritePicturePng(const Kit& kit, const std::string& path);

// Writes "PLUMOnnn.PNG" with the next free number (000..999) into dir (ending in '/'); returns
// the path written, or "" on failure, with the file and the reason in *failure when given.
std::string WriteScreenshot(const Kit& kit, const std::string& dir, platform::Failure* failure = nullptr);

}  // namespace plumo::kit
