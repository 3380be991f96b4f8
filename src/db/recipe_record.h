#pragma once
// The 130-byte record of one recipe, as stored in PLUMO.IDX and in menu files.
// Serialised field by field, little-endian; never by casting structs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plumo::db {

inline constexpr int kRecordSize = 130;
inline constexpr int kFieldCapacity = 60;  // characters of title and categories

// Byte offsets of the fields inside a record.
inline constexpr int kTitleOffset = 0;
inline constexpr int kCategoriesOffset = 61;
inline constexpr int kTextOffsetOffset = 122;
inline constexpr int kTextLengthOffset = 126;

using RecordBytes = std::array<uint8_t, kRecordSize>;

struct RecipeRecord {
  std::string title;       // at most 60 bytes
  std::string categories;  // at most 60 bytes
  int32_t textOffset = 0;  // the recipe key
  int32_t textLength = 0;

  // Reads a record; a length byte above 60 is clamped to 60.
  static RecipeRecord Parse(const uint8_t* bytes);
  // Writes a record; strings are cut to 60 and the bytes after a value are zeros.
  void Serialize(uint8_t* out) const;
  RecordBytes Bytes() const;

  bool operator==(const RecipeRecord&) const = default;
};

// Field views straight on the 130 bytes of a record (lengths clamped to 60), for one-pass scans
// that need no copy of the record.
inline int32_t ReadLittleEndian32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t RecordKey(const uint8_t* bytes) { return ReadLittleEndian32(bytes + kTextOffsetOffset); }
inline int32_t RecordTextLength(const uint8_t* bytes) { return ReadLittleEndian32(bytes + kTextLengthOffset); }
// The bytes Parse then Bytes give for a record, without making the strings.
RecordBytes CanonicalRecordBytes(const uint8_t* bytes);
std::string_view RecordTitle(const uint8_t* bytes);
std::string_view RecordCategories(const uint8_t* bytes);

// Byte-wise title order of the index (shorter prefix first, case-sensitive).
inline bool TitleLess(std::string_view a, std::string_view b) { return a < b; }

}  // namespace plumo::db
