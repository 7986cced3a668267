// kavrel-query lists districts|regions|cities: the window's list, one value
// a line.
#include "query/command.h"
#include "query/pick.h"
#include "range_index/records/category_list.h"
#include "range_index/text/code_page.h"

namespace kavrel::query {
namespace {

// The list is chosen by one required word, which CLI11 checks while parsing, so Run() only ever
// sees one of the three levels.
class ListsCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command =
        app.add_subcommand("lists", "Print the districts, regions or cities");
    command
        ->add_option("LIST", list_,
                     "districts, regions or cities, sorted as "
                     "the window sorts them")
        ->required()
        ->check(CLI::IsMember({"districts", "regions", "cities"}));
    return command;
  }

  // The values are gathered in one string and written in a single step after the loop; an empty
  // list writes nothing and still returns 0.
  int Run(const Context& context) override {
    const Collator collator = Collator::ForUserLocale();
    const RecordList records =
        OpenDatabaseSayingSkipped(context, context.database, collator,
                                  CountryField::kDropped, Ipv6Use::kRead);
    const Field field = LevelNamed(list_).field;
    std::string text;
    for (std::string_view value : BuildCategoryList(records, field, collator)) {
      // The list is built from names in the database's own code page, so each value is turned into
      // UTF-8 only here, on its way out.
      text += DecodeToUtf8(value, records.code_page());
      text += '\n';
    }
    context.out << text;
    return 0;
  }

 private:
  std::string list_;
};

}  // namespace

std::unique_ptr<Command> MakeListsCommand() {
  return std::make_unique<ListsCommand>();
}

}  // namespace kavrel::query
