#include "range_index/testing/test_support.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kavrel::testing {

std::string ToCp1251(std::string_view utf8) {
  // One byte over the input leaves room for the NUL that ICU appends: "Москва" is 12 bytes of
  // UTF-8, gets 13, and shrinks to 6 below.
  std::string out(utf8.size() + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_convert(
      "windows-1251", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
      utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot convert to cp1251");
  out.resize(static_cast<size_t>(length));
  return out;
}

RecordList Parse(std::string_view bytes, std::string_view locale) {
  return ParseRecordList(bytes, Collator(locale));
}

std::string RangesText(const std::vector<AddressRange>& ranges) {
  std::string text;
  for (const AddressRange& range : ranges) {
    text += FormatAddress(range.first) + "-" + FormatAddress(range.last) + " ";
  }
  return text;
}

std::vector<std::string> Texts(const RecordList& records) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < records.size(); ++i) texts.push_back(records.Text(i));
  return texts;
}

std::string Line(std::string_view range, std::string_view city,
                 std::string_view region, std::string_view district) {
  std::string line = "1\t2\t";
  line.append(range).append("\tRU\t");
  line.append(city).append("\t").append(region).append("\t");
  line.append(district).append("\t55.7\t37.6\r\n");
  return line;
}

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp overwrites the six X's in place, so the buffer must be writable and path_ is taken
  // from it only after the call.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kavrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory");
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The overload with an error code does not throw on a failed removal; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> Ipv6Texts(const RecordList& records,
                                   bool with_country) {
  std::vector<std::string> texts;
  const Ipv6Records& ipv6 = records.ipv6();
  for (std::size_t i = 0; i < ipv6.size(); ++i) {
    const std::uint32_t place = ipv6.PlaceOfRange(i);
    const PlaceNames names = records.NamesOfPlace(place);
    std::string text = std::string(names.district) + ":" +
                       std::string(names.region) + ":" +
                       std::string(names.city) + ":" +
                       FormatIpv6Address(ipv6.ranges()[i].first) + "-" +
                       FormatIpv6Address(ipv6.ranges()[i].last);
    if (with_country) {
      text += " " + std::string(records.CountryOfPlace(place));
    }
    texts.push_back(std::move(text));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string ReferenceOutput(std::string_view script, std::string_view input) {
  const TemporaryDirectory directory;
  const std::string path = directory.Write("input", input);
  const std::string command =
      "python3 " KAVREL_SOURCE_DIR "/" + std::string(script) + " < " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    output.append(chunk, n);
  }
  if (::pclose(pipe) != 0) {
    ADD_FAILURE() << command << " failed: python3 and its ipaddress are needed";
  }
  return output;
}

std::string TemporaryDirectory::Write(std::string_view name,
                                      std::string_view bytes) const {
  const std::string file = path_ + "/" + std::string(name);
  // The stream is a temporary, closed at the end of this statement, so the bytes are written out
  // before the caller gets the path.
  std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
  return file;
}

}  // namespace kavrel::testing
