#include "range_index/addresses/packed_range_reading.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kavrel {
namespace {

struct Reader {
  const char* name;
  std::optional<AddressRange> (*read)(const PackedRange&);
};

// The readings this processor can run, the one ranges are read with first.
std::vector<Reader> Readers() {
  std::vector<Reader> readers = {{"as read", ReadWellFormedPackedRange},
                                 {"tables", ReadPackedRangeWithTables}};
#if defined(__x86_64__)
  if (CanReadWithShuffles()) {
    readers.push_back({"shuffles", ReadPackedRangeWithShuffles});
  }
#endif
  return readers;
}

// Each fast reading of packed texts agrees with the reading of the text.
TEST(PackedRangeReadingTest, PackedRangesReadAsTheirTexts) {
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    for (const char* text :
         {"10.0.0.0-10.0.0.255", "0.0.0.0-255.255.255.255", "1.2.3.4-1.2.3.3",
          "1.2.3.4-1.2.3.256", "1.2.3.4--1.2.3.5", "1.2.3.4-1.2.3.", "1.2.3.4",
          "010.0.0.0-10.0.0.1", "1.2.3.4-1.2.3.4.5.6", "1.2.3.4.1.2.3.5"}) {
      SCOPED_TRACE(text);
      PackedRange packed;
      ASSERT_TRUE(PackRange(text, packed));
      const auto from_text = ReadAddressRange(text, CodePage::kUtf8);
      const auto fast = reader.read(packed);
      if (fast) {
        EXPECT_EQ(fast, from_text);
      }
      if (!from_text) {
        EXPECT_FALSE(fast);
      }
    }
  }
}

// Texts shaped like ranges, with numbers of 0 to 4 digits, either
// separator, leading zeros, texts cut short and more after the eighth
// number: the fast reading agrees with the text's wherever it reads one,
// and takes every text of eight numbers of 1 to 3 digits, none above 255,
// whose last address is not before its first.
TEST(PackedRangeReadingTest, PackedRangesOfEveryShapeReadAsTheirTexts) {
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    std::mt19937 random(11);
    const auto below = [&random](std::size_t n) { return random() % n; };
    for (int round = 0; round < 200000; ++round) {
      std::string text;
      bool well_formed = true;
      for (int number = 0; number < 8; ++number) {
        const std::size_t digits = below(8) == 0 ? below(5) : 1 + below(3);
        unsigned value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          const unsigned digit = below(4) == 0 ? 0 : below(10);
          value = value * 10 + digit;
          text += static_cast<char>('0' + digit);
        }
        well_formed = well_formed && digits >= 1 && digits <= 3 && value <= 255;
        if (number < 7) text += below(6) == 0 ? '-' : '.';
      }
      if (below(5) == 0) {
        text.resize(below(text.size()));
        well_formed = false;
      } else if (below(5) == 0) {
        text += below(2) == 0 ? ".7" : "-";
      }
      SCOPED_TRACE(text);
      PackedRange packed;
      if (!PackRange(text, packed)) continue;
      const auto from_text = ReadAddressRange(text, CodePage::kUtf8);
      const auto fast = reader.read(packed);
      if (fast || (well_formed && from_text)) {
        ASSERT_EQ(fast, from_text);
      }
      if (!from_text) {
        ASSERT_FALSE(fast);
      }
    }
  }
}

}  // namespace
}  // namespace kavrel
