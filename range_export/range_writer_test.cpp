/*
 * Checks the exact text that a pick of address ranges becomes in the output formats, by writing
 * into a string stream and comparing the result whole or by its start or end. Small hand-written
 * records and lines give expected texts that can be read here, while one large random pick is
 * compared with text built block by block from the library's own merge and split. Other cases
 * cover empty picks, the whole address space, IPv6 ranges, and names and values that must be
 * refused. The last test hands the nft text to the real tool and skips itself where that tool
 * cannot run.
 */
#include "range_export/range_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/coverage/range_union.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::ToCp1251;

// A windows-1251 database with one city of overlapping, adjacent, separate
// and broken ranges, and names that CSV must quote.
const RecordList& Records() {
  static const RecordList records = testing::Parse(ToCp1251(
      Line("10.0.0.0 - 10.0.0.255", "Town", "Area, \"North\"", "Zone") +
      Line("10.0.1.0 - 10.0.1.9", "Town", "Area, \"North\"", "Zone") +
      Line("10.0.0.128 - 10.0.0.200", "Town", "Area, \"North\"", "Zone") +
      Line("9.0.0.9 - 9.0.0.1", "Town", "Область", "Zone") +
      Line("192.168.0.1 - 192.168.0.1", "Town", "Область", "Zone")));
  return records;
}

// The text of the ranges whose city is `city`. A city that no record has gives an empty pick,
// which is how the tests see what a format writes for no ranges.
std::string Write(RangeFormat format, RangeWriterOptions options = {},
                  const char* city = "Town") {
  std::ostringstream out;
  WriteRanges(SelectRanges(Records(), Segment::kCity, city), format, options,
              out);
  return out.str();
}

TEST(RangeWriterTest, WritesEachFormat) {
  const struct {
    RangeFormat format;
    std::string text;
  } kCases[] = {
      {RangeFormat::kRanges,
       "10.0.0.0-10.0.0.255\n10.0.0.128-10.0.0.200\n10.0.1.0-10.0.1.9\n"
       "192.168.0.1-192.168.0.1\n9.0.0.9-9.0.0.1\n"},
      {RangeFormat::kMerged, "10.0.0.0-10.0.1.9\n192.168.0.1-192.168.0.1\n"},
      {RangeFormat::kCidr,
       "10.0.0.0/24\n10.0.1.0/29\n10.0.1.8/31\n192.168.0.1/32\n"},
      {RangeFormat::kNft,
       "add table inet kavrel\n"
       "add set inet kavrel kavrel { type ipv4_addr; flags interval; }\n"
       "flush set inet kavrel kavrel\n"
       "add element inet kavrel kavrel {\n\t10.0.0.0-10.0.1.9,\n"
       "\t192.168.0.1,\n}\n"},
      {RangeFormat::kIpset,
       "create kavrel hash:net family inet maxelem 4294967295 -exist\n"
       "create kavrel-new hash:net family inet maxelem 4294967295 -exist\n"
       "flush kavrel-new\nadd kavrel-new 10.0.0.0/24\n"
       "add kavrel-new 10.0.1.0/29\nadd kavrel-new 10.0.1.8/31\n"
       "add kavrel-new 192.168.0.1/32\nswap kavrel-new kavrel\n"
       "destroy kavrel-new\n"},
      {RangeFormat::kNginx,
       "geo $kavrel {\n    default 0;\n    10.0.0.0/24 1;\n"
       "    10.0.1.0/29 1;\n    10.0.1.8/31 1;\n    192.168.0.1/32 1;\n}\n"},
      {RangeFormat::kNginxLines,
       "10.0.0.0/24 1;\n10.0.1.0/29 1;\n10.0.1.8/31 1;\n192.168.0.1/32 1;\n"},
      {RangeFormat::kMikrotik,
       "/ip firewall address-list\n"
       "remove [find list=kavrel]\n"
       "add list=kavrel address=10.0.0.0/24\n"
       "add list=kavrel address=10.0.1.0/29\n"
       "add list=kavrel address=10.0.1.8/31\n"
       "add list=kavrel address=192.168.0.1/32\n"},
      {RangeFormat::kCisco,
       "ip prefix-list kavrel seq 5 permit 10.0.0.0/24 le 32\n"
       "ip prefix-list kavrel seq 10 permit 10.0.1.0/29 le 32\n"
       "ip prefix-list kavrel seq 15 permit 10.0.1.8/31 le 32\n"
       "ip prefix-list kavrel seq 20 permit 192.168.0.1/32\n"},
      {RangeFormat::kCiscoObjectGroup,
       "object-group network kavrel\n"
       " network-object 10.0.0.0 255.255.255.0\n"
       " network-object 10.0.1.0 255.255.255.248\n"
       " network-object 10.0.1.8 255.255.255.254\n"
       " network-object 192.168.0.1 255.255.255.255\n"},
      {RangeFormat::kCsv,
       "start,end,range,district,region,city\n"
       "10.0.0.0,10.0.0.255,10.0.0.0-10.0.0.255,Zone,\"Area, \"\"North\"\"\","
       "Town\n"
       "10.0.0.128,10.0.0.200,10.0.0.128-10.0.0.200,Zone,"
       "\"Area, \"\"North\"\"\",Town\n"
       "10.0.1.0,10.0.1.9,10.0.1.0-10.0.1.9,Zone,\"Area, \"\"North\"\"\","
       "Town\n"
       "192.168.0.1,192.168.0.1,192.168.0.1-192.168.0.1,Zone,Область,Town\n"
       ",,9.0.0.9-9.0.0.1,Zone,Область,Town\n"},
      {RangeFormat::kJson,
       "[\n"
       "{\"start\":\"10.0.0.0\",\"end\":\"10.0.0.255\",\"range\":"
       "\"10.0.0.0-10.0.0.255\",\"district\":\"Zone\",\"region\":"
       "\"Area, \\\"North\\\"\",\"city\":\"Town\"},\n"
       "{\"start\":\"10.0.0.128\",\"end\":\"10.0.0.200\",\"range\":"
       "\"10.0.0.128-10.0.0.200\",\"district\":\"Zone\",\"region\":"
       "\"Area, \\\"North\\\"\",\"city\":\"Town\"},\n"
       "{\"start\":\"10.0.1.0\",\"end\":\"10.0.1.9\",\"range\":"
       "\"10.0.1.0-10.0.1.9\",\"district\":\"Zone\",\"region\":"
       "\"Area, \\\"North\\\"\",\"city\":\"Town\"},\n"
       "{\"start\":\"192.168.0.1\",\"end\":\"192.168.0.1\",\"range\":"
       "\"192.168.0.1-192.168.0.1\",\"district\":\"Zone\",\"region\":"
       "\"Область\",\"city\":\"Town\"},\n"
       "{\"start\":null,\"end\":null,\"range\":\"9.0.0.9-9.0.0.1\","
       "\"district\":\"Zone\",\"region\":\"Область\",\"city\":\"Town\"}\n"
       "]\n"},
  };
  for (const auto& c : kCases) {
    // Tells a failing case by its format's number, since every case is compared on the same source
    // line.
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ(Write(c.format), c.text);
  }
}

// With no ranges, a format's header or wrapping stays and only the entries go. For nft the flush
// remains but the "add element" command is dropped, so loading the text still empties a set filled
// earlier.
TEST(RangeWriterTest, AnEmptyPickWritesValidText) {
  EXPECT_EQ(Write(RangeFormat::kJson, {}, "Nowhere"), "[]\n");
  EXPECT_EQ(Write(RangeFormat::kCsv, {}, "Nowhere"),
            "start,end,range,district,region,city\n");
  EXPECT_EQ(Write(RangeFormat::kNft, {}, "Nowhere"),
            "add table inet kavrel\n"
            "add set inet kavrel kavrel { type ipv4_addr; flags interval; }\n"
            "flush set inet kavrel kavrel\n");
  EXPECT_EQ(Write(RangeFormat::kNginx, {}, "Nowhere"),
            "geo $kavrel {\n    default 0;\n}\n");
  // A format without header or wrapping writes nothing at all, not even a line break.
  EXPECT_EQ(Write(RangeFormat::kCidr, {}, "Nowhere"), "");
}

TEST(RangeWriterTest, TakesTheNamesAndValuesGiven) {
  RangeWriterOptions options;
  options.set_name = "ru_zone-1.v4";
  options.nginx_value = "zone_1";
  // Only the start is compared: 45 characters reach past the set's name and type into "maxelem".
  EXPECT_EQ(Write(RangeFormat::kIpset, options).substr(0, 45),
            "create ru_zone-1.v4 hash:net family inet maxe");
  // An nginx variable name holds letters, digits and underscores, so the hyphen and the dot turn
  // into underscores: ru_zone-1.v4 becomes $kavrel_ru_zone_1_v4. The default name gives plain
  // $kavrel, as the cases above show.
  EXPECT_EQ(Write(RangeFormat::kNginx, options).substr(0, 57),
            "geo $kavrel_ru_zone_1_v4 {\n    default 0;\n    10.0.0.0/24");
}

// Many blocks of many "a.b.c." parts, more text than the writers hand on
// at once, and a value longer than that: each line is its block's.
TEST(RangeWriterTest, WritesEveryBlockOfALargePick) {
  // The standard fixes the sequence of mt19937 for a seed, so each run gets the same ranges and a
  // failure can be repeated.
  std::mt19937 random(3);
  std::string lines;
  for (int i = 0; i < 20'000; ++i) {
    const std::uint32_t first = random();
    // About one range in four may hold up to 70,000 addresses, more than the 65,536 that share an
    // "a.b." part, so such ranges can cross that part as well; the others hold at most 600.
    const std::uint32_t size =
        random() % 4 == 0 ? random() % 70'000 : random() % 600;
    // Stops at the last address instead of wrapping round to a `last` below `first`, which would
    // be a broken range. With first 4294967290 and size 10, the limit is 4294967285, so last
    // becomes 4294967295.
    const std::uint32_t last =
        first > ~std::uint32_t{0} - size ? ~std::uint32_t{0} : first + size;
    lines += Line(FormatAddress(first) + "-" + FormatAddress(last), "Town",
                  "Area", "Zone");
  }
  // Both ends of the address space, which the random ranges would hardly hit.
  lines += Line("0.0.0.0-0.0.0.0", "Town", "Area", "Zone");
  lines += Line("255.255.255.255-255.255.255.255", "Town", "Area", "Zone");
  const RecordList records = testing::Parse(lines);
  const RangeList pick = SelectRanges(records, Segment::kCity, "Town");
  // The expected blocks come from the library's own merge and split, so this test checks how
  // blocks are turned into text, not which blocks a union needs.
  const std::vector<CidrBlock> blocks = CidrBlocks(MergeRanges(pick).merged);
  ASSERT_GT(blocks.size(), 150'000u);

  std::string cidr;
  for (const CidrBlock& block : blocks) {
    cidr += FormatAddress(block.address) + "/" +
            std::to_string(block.prefix_length) + "\n";
  }
  std::ostringstream out;
  WriteRanges(pick, RangeFormat::kCidr, {}, out);
  // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts, megabytes long, on a
  // failure.
  EXPECT_TRUE(out.str() == cidr);

  RangeWriterOptions options;
  // 3 << 20 is 3,145,728 characters, so a single value outgrows the writers' buffer, and it must
  // come out whole between the right block and its semicolon four times over.
  options.nginx_value = std::string(3 << 20, 'v');
  const std::string line_end = " " + options.nginx_value + ";\n";
  EXPECT_TRUE(Write(RangeFormat::kNginxLines, options) ==
              "10.0.0.0/24" + line_end + "10.0.1.0/29" + line_end +
                  "10.0.1.8/31" + line_end + "192.168.0.1/32" + line_end);
}

// A name or value that would change what the firewall or nginx reads is
// refused before anything is written.
TEST(RangeWriterTest, RefusesNamesAndValuesThatAreNotTokens) {
  // In turn: empty, a leading digit, a space, a second nft command after a semicolon, one after a
  // line break, letters outside ASCII, and 32 characters, one more than ipset takes in a name.
  for (const char* name : {"", "1set", "a b", "a;flush ruleset", "set\nadd",
                           "имя", "a234567890123456789012345678901x"}) {
    SCOPED_TRACE(name);
    RangeWriterOptions options;
    options.set_name = name;
    std::ostringstream out;
    EXPECT_THROW(WriteRanges(SelectRanges(Records(), Segment::kCity, "Town"),
                             RangeFormat::kNft, options, out),
                 Error);
    // The check must come before the first byte of output; otherwise the caller's stream would
    // hold the beginning of a rule set that was refused.
    EXPECT_EQ(out.str(), "");
  }
  // A semicolon or brace would end the geo entry or its block early, a space would split the
  // value, and a dollar sign or quote has a meaning of its own in nginx.
  for (const char* value : {"", "1; }", "a b", "$var", "\"x\""}) {
    SCOPED_TRACE(value);
    RangeWriterOptions options;
    options.nginx_value = value;
    EXPECT_THROW(Write(RangeFormat::kNginx, options), Error);
  }
  // Underscores may lead, and dots, hyphens and digits may follow.
  EXPECT_NO_THROW(CheckSetName("_a.b-c_9"));
}

// Lines of a text, such as the window's edited ranges, are written as a
// pick's records are: the texts, a row each, or their union less the lines
// that are no range.
TEST(RangeWriterTest, WritesTheRangesOfLines) {
  // The rows are not stored: the function passes them one by one to the visitor it is given.
  const TableRows lines =
      [](const std::function<void(const TableRow&)>& visit) {
        // The first member is left empty in each row, yet CSV and JSON give a start and an end, so
        // these are read from the range's text.
        visit({std::nullopt, "10.0.0.0-10.0.0.255", "Zone", "Area", "Town"});
        visit({std::nullopt, "nonsense", "Zone", "Area", "Town"});
        visit({std::nullopt, "10.0.1.0-10.0.1.7", "Zone", "Область", "Port"});
      };
  // Lines keep the order they are given in, with "nonsense" staying between its neighbours,
  // whereas a pick's broken ranges go to the end.
  const struct {
    RangeFormat format;
    std::string text;
  } kCases[] = {
      {RangeFormat::kRanges,
       "10.0.0.0-10.0.0.255\nnonsense\n10.0.1.0-10.0.1.7\n"},
      {RangeFormat::kCidr, "10.0.0.0/24\n10.0.1.0/29\n"},
      {RangeFormat::kCsv,
       "start,end,range,district,region,city\n"
       "10.0.0.0,10.0.0.255,10.0.0.0-10.0.0.255,Zone,Area,Town\n"
       ",,nonsense,Zone,Area,Town\n"
       "10.0.1.0,10.0.1.7,10.0.1.0-10.0.1.7,Zone,Область,Port\n"},
      {RangeFormat::kJson,
       "[\n{\"start\":\"10.0.0.0\",\"end\":\"10.0.0.255\",\"range\":"
       "\"10.0.0.0-10.0.0.255\",\"district\":\"Zone\",\"region\":\"Area\","
       "\"city\":\"Town\"},\n"
       "{\"start\":null,\"end\":null,\"range\":\"nonsense\",\"district\":"
       "\"Zone\",\"region\":\"Area\",\"city\":\"Town\"},\n"
       "{\"start\":\"10.0.1.0\",\"end\":\"10.0.1.7\",\"range\":"
       "\"10.0.1.0-10.0.1.7\",\"district\":\"Zone\",\"region\":\"Область\","
       "\"city\":\"Port\"}\n]\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::ostringstream out;
    const LeftOut left_out = WriteRangeLines(lines, c.format, {}, out);
    EXPECT_EQ(out.str(), c.text);
    // Only a union drops lines. `first` counts from 0: "nonsense" is the second row, so its index
    // is 1, and it is the one line left out.
    if (WritesTheUnion(c.format)) {
      EXPECT_EQ(left_out.ranges, 1u);
      EXPECT_EQ(left_out.first, 1u);
    }
  }
  std::ostringstream out;
  // A source that never calls its visitor has no rows and gives the same empty array as an empty
  // pick.
  WriteRangeLines([](const auto&) {}, RangeFormat::kJson, {}, out);
  EXPECT_EQ(out.str(), "[]\n");
}

TEST(RangeWriterTest, NamesTheFormats) {
  // Walks the table itself, so a format added there is covered at once. An empty optional never
  // equals a format, so a name that is not found fails too.
  for (const auto& [name, format] : kRangeFormats) {
    EXPECT_EQ(RangeFormatNamed(name), format);
  }
  EXPECT_FALSE(RangeFormatNamed("xml"));
  EXPECT_FALSE(WritesTheUnion(RangeFormat::kCsv));
  EXPECT_TRUE(WritesTheUnion(RangeFormat::kNft));
}

// The union of the whole address space: hash:net sets refuse a block of
// prefix length 0, and nft takes the range as it is.
TEST(RangeWriterTest, WritesTheWholeSpaceAsFirewallsTakeIt) {
  const RecordList records =
      testing::Parse(Line("0.0.0.0-127.255.255.255", "Town", "Area", "Zone") +
                     Line("100.0.0.0-255.255.255.255", "Town", "Area", "Zone"));
  const RangeList pick = SelectRanges(records, Segment::kCity, "Town");
  const struct {
    RangeFormat format;
    std::string text;
  } kCases[] = {
      {RangeFormat::kIpset,
       "create kavrel hash:net family inet maxelem 4294967295 -exist\n"
       "create kavrel-new hash:net family inet maxelem 4294967295 -exist\n"
       "flush kavrel-new\nadd kavrel-new 0.0.0.0/1\n"
       "add kavrel-new 128.0.0.0/1\nswap kavrel-new kavrel\n"
       "destroy kavrel-new\n"},
      {RangeFormat::kNft,
       "add table inet kavrel\n"
       "add set inet kavrel kavrel { type ipv4_addr; flags interval; }\n"
       "flush set inet kavrel kavrel\n"
       "add element inet kavrel kavrel {\n\t0.0.0.0-255.255.255.255,\n}\n"},
      {RangeFormat::kCisco,
       "ip prefix-list kavrel seq 5 permit 0.0.0.0/0 le 32\n"},
      {RangeFormat::kCiscoObjectGroup,
       "object-group network kavrel\n network-object 0.0.0.0 0.0.0.0\n"},
      {RangeFormat::kCidr, "0.0.0.0/0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::ostringstream out;
    WriteRanges(pick, c.format, {}, out);
    EXPECT_EQ(out.str(), c.text);
  }
}

// A pick's IPv6 ranges in each format that takes them, after its IPv4 ones
// (or alone); the tables and IOS's object group leave them out and say so.
TEST(RangeWriterTest, WritesTheIpv6PartOfEachFormat) {
  const RecordList records =
      testing::Parse(Line("10.0.0.0-10.0.0.255", "Town", "Area", "Zone"));
  const RangeList pick = SelectRanges(records, Segment::kCity, "Town");
  // Each address is its high and low 64 bits. The first range holds 512 addresses (/119), the
  // second is the single address right after it, and the third holds 65,536 (/112), so the union
  // has two ranges but three blocks.
  const std::vector<Ipv6Range> ipv6 = {
      {{0x20010db800000000, 0}, {0x20010db800000000, 0x1ff}},
      {{0x20010db800000000, 0x200}, {0x20010db800000000, 0x200}},
      {{0x2a00000000000000, 0}, {0x2a00000000000000, 0xffff}}};
  // Without `with_ipv4` the text starts straight at the IPv6 part. nft and ipset keep IPv6 in a
  // second set, named with "_v6", because a set holds one address family; nginx takes both in one
  // geo block, and MikroTik reuses the list name under its /ipv6 menu.
  const struct {
    RangeFormat format;
    bool with_ipv4;
    std::string text;
  } kCases[] = {
      {RangeFormat::kRanges, true,
       "10.0.0.0-10.0.0.255\n2001:db8::-2001:db8::1ff\n"
       "2001:db8::200-2001:db8::200\n2a00::-2a00::ffff\n"},
      {RangeFormat::kMerged, false,
       "2001:db8::-2001:db8::200\n2a00::-2a00::ffff\n"},
      {RangeFormat::kCidr, false,
       "2001:db8::/119\n2001:db8::200/128\n2a00::/112\n"},
      {RangeFormat::kNft, true,
       "add table inet kavrel\n"
       "add set inet kavrel kavrel { type ipv4_addr; flags interval; }\n"
       "flush set inet kavrel kavrel\n"
       "add element inet kavrel kavrel {\n\t10.0.0.0-10.0.0.255,\n}\n"
       "add set inet kavrel kavrel_v6 { type ipv6_addr; flags interval; }\n"
       "flush set inet kavrel kavrel_v6\n"
       "add element inet kavrel kavrel_v6 {\n\t2001:db8::-2001:db8::200,\n"
       "\t2a00::-2a00::ffff,\n}\n"},
      {RangeFormat::kIpset, false,
       "create kavrel_v6 hash:net family inet6 maxelem 4294967295 -exist\n"
       "create kavrel_v6-new6 hash:net family inet6 maxelem 4294967295 "
       "-exist\nflush kavrel_v6-new6\nadd kavrel_v6-new6 2001:db8::/119\n"
       "add kavrel_v6-new6 2001:db8::200/128\nadd kavrel_v6-new6 2a00::/112\n"
       "swap kavrel_v6-new6 kavrel_v6\ndestroy kavrel_v6-new6\n"},
      {RangeFormat::kNginx, true,
       "geo $kavrel {\n    default 0;\n    10.0.0.0/24 1;\n"
       "    2001:db8::/119 1;\n    2001:db8::200/128 1;\n"
       "    2a00::/112 1;\n}\n"},
      {RangeFormat::kMikrotik, false,
       "/ipv6 firewall address-list\nremove [find list=kavrel]\n"
       "add list=kavrel address=2001:db8::/119\n"
       "add list=kavrel address=2001:db8::200/128\n"
       "add list=kavrel address=2a00::/112\n"},
      {RangeFormat::kCisco, false,
       "ipv6 prefix-list kavrel seq 5 permit 2001:db8::/119 le 128\n"
       "ipv6 prefix-list kavrel seq 10 permit 2001:db8::200/128\n"
       "ipv6 prefix-list kavrel seq 15 permit 2a00::/112 le 128\n"},
      {RangeFormat::kCiscoObjectGroup, true,
       "object-group network kavrel\n"
       " network-object 10.0.0.0 255.255.255.0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::ostringstream out;
    const LeftOut left_out =
        WriteRanges(pick, c.format, {}, out, {ipv6, c.with_ipv4});
    EXPECT_EQ(out.str(), c.text);
    // Counts the ranges as given, 3, not the 2 that their union would have.
    EXPECT_EQ(left_out.ipv6_ranges, WritesIpv6(c.format) ? 0u : 3u);
  }
  // A database of IPv6 ranges empties the IPv6 set of a pick of none.
  std::ostringstream out;
  // With `always` set, the IPv6 set is declared and flushed although there is nothing to add, so
  // addresses from an earlier load do not stay in it.
  WriteRanges(pick, RangeFormat::kNft, {}, out, {{}, true, /*always=*/true});
  EXPECT_TRUE(out.str().ends_with(
      "add set inet kavrel kavrel_v6 { type ipv6_addr; flags interval; }\n"
      "flush set inet kavrel kavrel_v6\n"))
      << out.str();
  // A name without room for "_v6" is refused before anything is written.
  std::ostringstream refused;
  RangeWriterOptions long_name;
  // 29 characters and the 3 of "_v6" make 32, the length already refused above for a plain name.
  long_name.set_name = std::string(29, 'n');
  EXPECT_THROW(
      WriteRanges(pick, RangeFormat::kIpset, long_name, refused, {ipv6, true}),
      Error);
  EXPECT_EQ(refused.str(), "");
}

// nft itself checks the set, where it can run.
TEST(RangeWriterTest, NftAcceptsTheSet) {
  // The shell's status is not 0 when nft is missing, and the test is then skipped, not failed.
  if (std::system("nft --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "nft is not installed";
  }
  const testing::TemporaryDirectory directory;
  std::ostringstream whole_space;
  const RecordList everything =
      testing::Parse(Line("0.0.0.0-255.255.255.255", "All", "Area", "Zone"));
  WriteRanges(SelectRanges(everything, Segment::kCity, "All"),
              RangeFormat::kNft, {}, whole_space);
  // A filled set, one with no "add element" command, and the single range over all addresses,
  // whose end has no address after it.
  for (const std::string& set :
       {Write(RangeFormat::kNft, {}, "Town"),
        Write(RangeFormat::kNft, {}, "Nowhere"), whole_space.str()}) {
    const std::string path = directory.Write("set.nft", set);
    // -c checks the commands without applying them, so the machine's rules stay as they are. The
    // messages go to a file beside the set, to be searched below.
    const int status =
        std::system(("nft -c -f " + path + " 2>" + path + ".err").c_str());
    // Even a check talks to the kernel over netlink, which an unprivileged user or a container may
    // be denied. Such messages say nothing about the text, so they skip the test; another failure
    // reaches the comparison below.
    if (status != 0 && std::system(("grep -q -i 'permission\\|netlink\\|"
                                    "not permitted' " +
                                    path + ".err")
                                       .c_str()) == 0) {
      GTEST_SKIP() << "nft cannot check sets here";
    }
    EXPECT_EQ(status, 0) << set;
  }
}

}  // namespace
}  // namespace kavrel
