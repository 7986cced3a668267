#include "range_index/sources/source_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "range_index/base/error.h"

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

// The CSV format of a first line that holds no tab, by its first field:
// the reader of that format then says what else is wrong with the line (a
// quote not closed, too few fields, a bad number). nullopt for none.
std::optional<SourceFormat> CsvFormatOf(std::string_view first_line) {
  const std::string_view first_field =
      first_line.substr(0, first_line.find(','));
  if (first_field == "network" &&
      first_line.starts_with("network,geoname_id")) {
    return SourceFormat::kGeoLite2Csv;
  }
  if (first_field == "geoname_id" &&
      first_line.starts_with("geoname_id,locale_code")) {
    return SourceFormat::kGeoLite2Csv;
  }
  // IP2Location quotes every field: "16777216","16777471",...
  if (first_line.starts_with('"')) {
    const std::string_view quoted = first_line.substr(1);
    const std::string_view number = quoted.substr(0, quoted.find('"'));
    if (IsDecimal(number) || number == "ip_from") {
      return SourceFormat::kIp2LocationCsv;
    }
  }
  if (first_line.find(',') != first_line.npos &&
      (IsAddress(first_field) || first_field == "ip_start")) {
    return SourceFormat::kDbIpCsv;
  }
  return std::nullopt;
}

// What is wrong with `head`, the first bytes of a file that is neither a
// MaxMind DB file nor a CSV that kavrel reads, for it to be a tab-separated
// database; nullopt when nothing is. A database's text ends at its first
// zero byte; its first line that is not empty holds a tab between fields,
// and no control bytes. A file of only line ends is a database of empty
// lines.
std::optional<std::string> NotADatabase(std::string_view head) {
  if (head.empty()) return std::nullopt;
  const std::string_view text = head.substr(0, head.find('\0'));
  if (text.empty()) {
    return "it begins with a zero byte, as binary data does (a MaxMind DB "
           "file cut short loses its metadata, which ends it)";
  }
  const std::size_t start = text.find_first_not_of("\r\n");
  if (start == text.npos) return std::nullopt;
  const std::string_view line =
      text.substr(start, text.find_first_of("\r\n", start) - start);
  if (std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
      })) {
    return "its first line holds control bytes, as binary data does (a "
           "MaxMind DB file cut short loses its metadata, which ends it)";
  }
  if (line.find('\t') == line.npos) {
    return "its first line holds no tab, and is not the header or a row of "
           "a CSV that kavrel reads (GeoLite2, IP2Location or DB-IP)";
  }
  return std::nullopt;
}

// Raises the error of a file that is no database that kavrel reads.
[[noreturn]] void RaiseNotADatabase(const std::filesystem::path& path,
                                    const std::string& what) {
  RaiseError("Cannot read \"" + std::filesystem::absolute(path).string() +
             "\": expected a tab-separated database, a MaxMind DB file or a "
             "CSV of GeoLite2, IP2Location or DB-IP, but " +
             what);
}

}  // namespace

SourceFormat DetectSourceFormat(const std::filesystem::path& path) {
  // What is not a regular file (a FIFO, which would wait for a writer, a
  // device) is not opened here at all: the database's reader refuses it.
  struct stat before {};
  if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
    return SourceFormat::kDatabase;
  }
  // O_NONBLOCK: should it have become a FIFO since, it opens at once.
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return SourceFormat::kDatabase;
  struct stat status {};
  SourceFormat format = SourceFormat::kDatabase;
  std::optional<std::string> not_a_database;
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
      const std::string_view first_line =
          std::string_view(head).substr(0, head.find_first_of("\r\n"));
      const std::optional<SourceFormat> csv =
          first_line.find('\t') == first_line.npos ? CsvFormatOf(first_line)
                                                   : std::nullopt;
      if (csv) {
        format = *csv;
      } else {
        not_a_database = NotADatabase(head);
      }
    }
  }
  close(file);
  if (not_a_database) RaiseNotADatabase(path, *not_a_database);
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
