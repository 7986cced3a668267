// Writing a picture as PNG, with libpng.
#pragma once

#include <ostream>

#include "range_pictures/map_picture.h"

namespace kavrel {

// Writes `image` to `out` as an 8-bit RGB PNG. Lets through what `out`
// throws when a write fails; throws Error for what libpng refuses.
void WritePng(const Image& image, std::ostream& out);

}  // namespace kavrel
