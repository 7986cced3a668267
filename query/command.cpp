#include "query/command.h"

namespace kavrel::query {

void ReportLeftOut(const Context& context, std::uint64_t count,
                   const std::string& why) {
  context.err << "kavrel-query: left out " << count
              << (count == 1 ? " range" : " ranges")
              << " that the count cannot read; the first: " << why << "\n";
}

}  // namespace kavrel::query
