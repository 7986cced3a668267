/*
 * Draws a line of UTF-8 text into an RGB image by blending FreeType's grey glyph bitmaps over the
 * pixels. DrawText decodes one character at a time, has it rendered, blends it and moves the pen
 * right by whole pixels. Each thread keeps a Font of its own, opened at its first call, so no
 * FreeType object is shared between threads.
 */
#include "range_pictures/legend_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

constexpr const char* kFontPath =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font, loaded once by the thread that draws.
class Font {
 public:
  Font() {
    if (FT_Init_FreeType(&library_) != 0 ||
        FT_New_Face(library_, kFontPath, 0, &face_) != 0) {
      RaiseError(std::string("Cannot read the font \"") + kFontPath + "\"");
    }
  }
  ~Font() {
    // The face goes first: closing the library frees its faces too, and the face would then be
    // released twice.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  FT_Face face() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace

void DrawText(Image& image, int x, int baseline, std::string_view utf8,
              int pixels, Colour colour) {
  thread_local Font font;
  FT_Face face = font.face();
  // Width 0 means the same as the height.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t i = 0; i < length && x < image.width;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative value for ill-formed bytes and has already moved `i` past them, so
    // the loop goes on after a replacement character.
    if (c < 0) c = 0xFFFD;
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) {
      continue;
    }
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      // bitmap_top counts upwards from the baseline while rows count downwards: baseline 15 and
      // top 10 put the first row at y 5.
      const int y = baseline - glyph->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= image.height) continue;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int px = x + glyph->bitmap_left + static_cast<int>(column);
        if (px < 0 || px >= image.width) continue;
        // Rows are `pitch` bytes apart, which may be more than the width.
        const unsigned alpha =
            bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
        std::uint8_t* pixel =
            &image.rgb[(static_cast<std::size_t>(y) * image.width + px) * 3];
        const std::uint8_t channels[3] = {colour.red, colour.green,
                                          colour.blue};
        for (int k = 0; k < 3; ++k) {
          pixel[k] = static_cast<std::uint8_t>(
              (channels[k] * alpha + pixel[k] * (255 - alpha)) / 255);
        }
      }
    }
    // The advance is in 64ths of a pixel, and the shift drops the fraction: 500 moves the pen by
    // 7.
    x += static_cast<int>(glyph->advance.x >> 6);
  }
}

}  // namespace kavrel
