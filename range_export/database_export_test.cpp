#include "range_export/database_export.h"

#include <gtest/gtest.h>

#include <sstream>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;

TEST(DatabaseExportTest, WritesAnNginxGeoBlockOfRunsOfOneCity) {
  // A town inside a wider one, a neighbour of the same name in another
  // region (one run), and a city that needs quoting.
  const RecordList records = testing::Parse(testing::ToCp1251(
      Line("10.0.0.0-10.0.0.255", "Москва", "Москва", "Центр") +
      Line("10.0.0.16-10.0.0.31", "Зеленоград", "Москва", "Центр") +
      Line("10.0.1.0-10.0.1.9", "Москва", "Область", "Центр") +
      Line("10.0.2.0-10.0.2.0", "Town \"A\\B\"", "Area", "Zone")));
  std::ostringstream out;
  WriteNginxGeo(records, BestRecordSpans(records), out);
  EXPECT_EQ(out.str(),
            "# The city of each address, from a kavrel database.\n"
            "geo $kavrel_city {\n"
            "    ranges;\n"
            "    10.0.0.0-10.0.0.15 \"Москва\";\n"
            "    10.0.0.16-10.0.0.31 \"Зеленоград\";\n"
            "    10.0.0.32-10.0.1.9 \"Москва\";\n"
            "    10.0.2.0-10.0.2.0 \"Town \\\"A\\\\B\\\"\";\n"
            "}\n");
}

}  // namespace
}  // namespace kavrel
