// Helpers shared by the range index's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "range_index/records/record_list.h"

// KAVREL_ADDRESS_SANITIZER is defined where AddressSanitizer is built in:
// it maps memory of its own as it goes, and holds more than a test's limit.
#if defined(__SANITIZE_ADDRESS__)
#define KAVREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVREL_ADDRESS_SANITIZER 1
#endif
#endif

namespace kavrel::testing {

// The bytes of UTF-8 text in windows-1251.
std::string ToCp1251(std::string_view utf8);

// The record list of `bytes`, sorted by the collation of `locale`.
RecordList Parse(std::string_view bytes, std::string_view locale = "C");

// Each range as "a.b.c.d-e.f.g.h " (a blank after each), in order.
std::string RangesText(const std::vector<AddressRange>& ranges);

// The texts of all records, in order.
std::vector<std::string> Texts(const RecordList& records);

// Each IPv6 range of `records` as "district:region:city:first-last", with
// " COUNTRY" after it when `with_country`, sorted.
std::vector<std::string> Ipv6Texts(const RecordList& records,
                                   bool with_country = false);

// A database line with the given range, city, region and district.
std::string Line(std::string_view range, std::string_view city,
                 std::string_view region, std::string_view district);

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// What the Python script of the sources `script` ("range_index/...py",
// with its arguments) prints with `input` on its standard input: the
// reference a test compares with. A failure of the test where it does not
// run to success (python3 and its ipaddress are needed).
std::string ReferenceOutput(std::string_view script, std::string_view input);

// A fresh empty directory that is removed with the object.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }
  // Writes `bytes` to the file `name` in the directory; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

}  // namespace kavrel::testing
