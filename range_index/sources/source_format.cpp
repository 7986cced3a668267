#include "range_index/sources/source_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "range_index/sources/csv_rows.h"

namespace kavrel {
namespace {

constexpr std::string_view kMmdbMarker = "\xAB\xCD\xEFMaxMind.com";
// Readers look for the marker this far from the file's end.
constexpr std::size_t kMmdbMetadataReach = 128 * 1024;
// The first line is read this far.
constexpr std::size_t kFirstLineReach = 4096;

// `size` bytes of the open file `file` from `offset`, fewer at its end.
std::string ReadAt(int file, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = pread(file, bytes.data() + got, size - got,
                               static_cast<off_t>(offset + got));
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  return bytes;
}

bool IsDecimal(std::string_view text) {
  return !text.empty() && text.size() <= 40 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAddress(std::string_view text) {
  return !text.empty() && text.size() <= 45 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) {
                       return (c >= '0' && c <= '9') ||
                              (c >= 'a' && c <= 'f') ||
                              (c >= 'A' && c <= 'F') || c == '.' || c == ':';
                     }) &&
         (text.find('.') != text.npos || text.find(':') != text.npos);
}

SourceFormat CsvFormatOf(std::string_view first_line) {
  if (first_line.find('\t') != first_line.npos) return SourceFormat::kDatabase;
  std::vector<std::string> fields;
  try {
    CsvRows rows(first_line);
    if (!rows.Next(fields)) return SourceFormat::kDatabase;
  } catch (const std::exception&) {
    return SourceFormat::kDatabase;
  }
  if (fields.size() >= 2 && fields[0] == "network" &&
      fields[1] == "geoname_id") {
    return SourceFormat::kGeoLite2Csv;
  }
  if (fields.size() >= 2 && fields[0] == "geoname_id" &&
      fields[1] == "locale_code") {
    return SourceFormat::kGeoLite2Csv;
  }
  if (fields.size() < 6) return SourceFormat::kDatabase;
  const bool quoted = first_line.starts_with('"');
  if (quoted && ((IsDecimal(fields[0]) && IsDecimal(fields[1])) ||
                 (fields[0] == "ip_from" && fields[1] == "ip_to"))) {
    return SourceFormat::kIp2LocationCsv;
  }
  if ((IsAddress(fields[0]) && IsAddress(fields[1])) ||
      (fields[0] == "ip_start" && fields[1] == "ip_end")) {
    return SourceFormat::kDbIpCsv;
  }
  return SourceFormat::kDatabase;
}

}  // namespace

SourceFormat DetectSourceFormat(const std::filesystem::path& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return SourceFormat::kDatabase;
  struct stat status {};
  SourceFormat format = SourceFormat::kDatabase;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t tail_start =
        size > kMmdbMetadataReach ? size - kMmdbMetadataReach : 0;
    const std::string tail =
        ReadAt(file, tail_start, static_cast<std::size_t>(size - tail_start));
    if (tail.find(kMmdbMarker) != tail.npos) {
      format = SourceFormat::kMmdb;
    } else {
      std::string head = ReadAt(file, 0, kFirstLineReach);
      if (head.starts_with("\xEF\xBB\xBF")) head.erase(0, 3);
      const std::size_t end = head.find_first_of("\r\n");
      if (end != head.npos) head.resize(end);
      format = CsvFormatOf(head);
    }
  }
  close(file);
  return format;
}

std::string_view SourceFormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::kDatabase:
      return {};
    case SourceFormat::kMmdb:
      return "MaxMind DB";
    case SourceFormat::kGeoLite2Csv:
      return "GeoLite2 CSV";
    case SourceFormat::kIp2LocationCsv:
      return "IP2Location CSV";
    case SourceFormat::kDbIpCsv:
      return "DB-IP CSV";
  }
  return {};
}

}  // namespace kavrel
