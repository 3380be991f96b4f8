// The 130-byte recipe record, field by field.
#include "db/recipe_record.h"

#include <algorithm>
#include <cstring>

namespace plumo::db {
namespace {

// The first byte of a field is its length and the characters follow it. A length byte of 200 is
// taken as 60, so the read stays inside the 61 bytes of the field.
std::string ReadField(const uint8_t* bytes) {
  size_t n = std::min<size_t>(bytes[0], kFieldCapacity);
  return std::string(reinterpret_cast<const char*>(bytes + 1), n);
}

// Fills all 61 bytes whatever `out` held before: "Pie" gives the byte 3, three characters and 57
// zeros, so equal values give equal bytes.
void WriteField(uint8_t* out, const std::string& value) {
  size_t n = std::min<size_t>(value.size(), kFieldCapacity);
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, value.data(), n);
  std::memset(out + 1 + n, 0, kFieldCapacity - n);
}

// The shifts work on the unsigned value, so a negative number keeps its bit pattern: -2 is stored
// as FE FF FF FF.
void WriteInt32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

RecipeRecord RecipeRecord::Parse(const uint8_t* bytes) {
  RecipeRecord r;
  r.title = ReadField(bytes + kTitleOffset);
  r.categories = ReadField(bytes + kCategoriesOffset);
  r.textOffset = ReadLittleEndian32(bytes + kTextOffsetOffset);
  r.textLength = ReadLittleEndian32(bytes + kTextLengthOffset);
  return r;
}

void RecipeRecord::Serialize(uint8_t* out) const {
  WriteField(out + kTitleOffset, title);
  WriteField(out + kCategoriesOffset, categories);
  WriteInt32(out + kTextOffsetOffset, textOffset);
  WriteInt32(out + kTextLengthOffset, textLength);
}

RecordBytes RecipeRecord::Bytes() const {
  RecordBytes b{};
  Serialize(b.data());
  return b;
}


// Copies only the counted characters into a zeroed record, so leftovers behind a short value are
// dropped.
RecordBytes CanonicalRecordBytes(const uint8_t* bytes) {
  RecordBytes b{};
  for (const int field : {kTitleOffset, kCategoriesOffset}) {
    const size_t n = std::min<size_t>(bytes[field], kFieldCapacity);
    b[static_cast<size_t>(field)] = static_cast<uint8_t>(n);
    std::memcpy(b.data() + field + 1, bytes + field + 1, n);
  }
  // Both integers are already little-endian here, so the last 8 bytes (122 to 129) go over
  // unchanged.
  std::memcpy(b.data() + kTextOffsetOffset, bytes + kTextOffsetOffset, kRecordSize - kTextOffsetOffset);
  return b;
}

// The view points into `bytes` and is valid only while that buffer lives unchanged.
std::string_view RecordTitle(const uint8_t* bytes) {
  return {reinterpret_cast<const char*>(bytes + kTitleOffset + 1),
          std::min<size_t>(bytes[kTitleOffset], kFieldCapacity)};
}

std::string_view RecordCategories(const uint8_t* bytes) {
  return {reinterpret_cast<const char*>(bytes + kCategoriesOffset + 1),
          std::min<size_t>(bytes[kCategoriesOffset], kFieldCapacity)};
}

}  // namespace plumo::db
