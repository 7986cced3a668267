// kavrel-query export: the whole database for a tool that maps an address
// to one place, written to a file whole or not at all.
#include <optional>
#include <string>
#include <vector>

#include "query/command.h"
#include "range_export/database_export.h"
#include "range_export/mmdb/english_names.h"
#include "range_export/mmdb/mmdb_file.h"
#include "range_export/whole_file.h"
#include "range_index/coverage/best_record.h"
#include "range_index/text/collator.h"
#include "range_index/text/message_text.h"

namespace kavrel::query {
namespace {

class ExportCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "export",
        "Write the whole database for a tool that maps an address to a "
        "place: each address gets the place of the smallest range that "
        "holds it");
    command
        ->add_option("--format", format_,
                     "mmdb: a MaxMind DB city database for GeoIP readers; "
                     "csv: a table of CIDR blocks for databases; "
                     "csv-ranges: a table of ranges with their ends as "
                     "numbers, for range joins; "
                     "nginx-geo: an nginx geo block setting $kavrel_city")
        ->check(CLI::IsMember({"mmdb", "csv", "csv-ranges", "nginx-geo"}))
        ->capture_default_str();
    language_option_ =
        command
            ->add_option("--language", options_.language,
                         "mmdb: the language of the names, under which they "
                         "stand beside en (their Latin form); by default "
                         "the language they were read in from a source of "
                         "several, else ru")
            ->capture_default_str();
    AddOutputOption(*command, output_);
    return command;
  }

  int Run(const Context& context) override {
    // The tables of a place for other tools carry its country, field 4.
    const DatabaseFormat format = format_ == "mmdb"  ? DatabaseFormat::kMmdb
                                  : format_ == "csv" ? DatabaseFormat::kCsv
                                  : format_ == "csv-ranges"
                                      ? DatabaseFormat::kCsvRanges
                                      : DatabaseFormat::kNginxGeo;
    if (format == DatabaseFormat::kMmdb) {
      CheckUsage([&] { CheckMmdbLanguage(options_.language); });
    }
    // Forked before the load, while this process has no other thread.
    std::optional<LatinNameProcesses> transliterators;
    if (format == DatabaseFormat::kMmdb) transliterators.emplace();
    // Every export holds both families.
    OpenedDatabase opened = OpenSourceSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        CountryFieldFor(format), Ipv6Use::kRead);
    const RecordList records = std::move(opened.records);
    // The names' transliteration, the slowest step, goes on meanwhile.
    DatabaseExportOptions options = options_;
    // Names stand under the language they are in, and a GeoIP source's
    // districts are its countries.
    if (language_option_->count() == 0 &&
        IsMmdbLanguage(opened.names_language)) {
      options.language = opened.names_language;
    }
    options.districts_are_countries = opened.districts_are_countries;
    std::optional<EnglishNames> english_names;
    if (format == DatabaseFormat::kMmdb) {
      english_names.emplace(records, &*transliterators);
      options.english_names = &*english_names;
    }
    const RecordSpans spans = BestSpansSayingLeftOut(context, records);
    std::vector<CutPlace> cut;
    WriteFileWhole(output_, [&](std::ostream& out) {
      options.build_epoch = ModificationTime(context.database);
      cut = WriteDatabase(format, records, spans, options, out);
    });
    for (const CutPlace& place : cut) {
      const auto quoted = [](const std::string& name) {
        return QuoteForMessage(name, CodePage::kUtf8, '"');
      };
      context.err << "The city " << quoted(place.city) << " of "
                  << quoted(place.region) << ", " << quoted(place.district)
                  << " is longer than nginx reads: cut to " << kLongestNginxWord
                  << " bytes\n";
    }
    return 0;
  }

 private:
  std::string format_ = "nginx-geo";
  DatabaseExportOptions options_;
  CLI::Option* language_option_ = nullptr;
  std::string output_;
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() {
  return std::make_unique<ExportCommand>();
}

}  // namespace kavrel::query
