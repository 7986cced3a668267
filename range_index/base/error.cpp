/*
 * Keeps the throw out of line, behind a plain call.
 */
#include "range_index/base/error.h"

namespace kavrel {

void RaiseError(const std::string& message) { throw Error(message); }

}  // namespace kavrel
