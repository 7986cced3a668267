// Text in a picture without a window system: glyphs of DejaVu Sans, the
// font the package depends on, rendered by FreeType.
#pragma once

#include <string_view>

#include "range_pictures/map_picture.h"

namespace kavrel {

// Draws `utf8` in `image` from `x` on the baseline `baseline`, glyphs
// `pixels` high, in `colour` over what is there, cut at the image's right
// edge. Throws Error when the font cannot be read.
void DrawText(Image& image, int x, int baseline, std::string_view utf8,
              int pixels, Colour colour);

}  // namespace kavrel
