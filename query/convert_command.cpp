// kavrel-query convert: any database kavrel reads (a MaxMind DB file, a
// city database's CSV) written as the tab-separated database, whole or not
// at all.
#include <string>

#include "query/command.h"
#include "range_export/tab_separated_file.h"
#include "range_export/whole_file.h"
#include "range_index/base/error.h"
#include "range_index/text/collator.h"

namespace kavrel::query {
namespace {

// Run reads the whole database into records first and only then starts the output file, so a
// database that cannot be opened leaves the output untouched.
class ConvertCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "convert",
        "Write the database, of whatever format it is read in, as a "
        "tab-separated database of seven fields a line");
    command
        ->add_option("--code-page", code_page_,
                     "The code page of the names written")
        ->check(CLI::IsMember({"windows-1251", "utf-8"}))
        ->capture_default_str();
    AddOutputOption(*command, output_);
    return command;
  }

  int Run(const Context& context) override {
    // Both arguments differ from the defaults, which would drop the country field and leave out
    // the IPv6 ranges; a conversion has to carry them over.
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        CountryField::kKept, Ipv6Use::kRead);
    // The option's check admits two names, so whatever is not utf-8 here is windows-1251.
    const CodePage code_page =
        code_page_ == "utf-8" ? CodePage::kUtf8 : CodePage::kWindows1251;
    try {
      WriteFileWhole(output_, [&](std::ostream& out) {
        WriteTabSeparatedFile(records, code_page, out);
      });
    } catch (const Error& error) {
      // The hint would be useless to someone who already chose utf-8, so that error goes on
      // unchanged. Otherwise the message is raised again with the hint after it.
      if (code_page != CodePage::kWindows1251) throw;
      RaiseError(std::string(error.what()) +
                 " (--code-page utf-8 writes every name)");
    }
    return 0;
  }

 private:
  std::string code_page_ = "windows-1251";
  std::string output_;
};

}  // namespace

std::unique_ptr<Command> MakeConvertCommand() {
  return std::make_unique<ConvertCommand>();
}

}  // namespace kavrel::query
