/*
 * Loads a database and builds its lists, either directly or ahead of time on a thread whose result
 * waits in a single static slot. StartPreload fills the slot; TakePreload empties it when the
 * paths are equal, waiting for the thread if it still runs. The source options are shared without
 * a lock, so they must be set before a load starts.
 */
#include "main_window/database_preload.h"

#include <future>
#include <utility>

namespace kavrel {
namespace {

struct Preload {
  std::filesystem::path path;
  std::future<LoadedDatabase> database;
};

// The load started, if any. Its future waits for the thread at the end.
std::optional<Preload>& Started() {
  static std::optional<Preload> started;
  return started;
}

SourceOptions& SourceOptionsSet() {
  static SourceOptions options;
  return options;
}

}  // namespace

void SetSourceOptions(SourceOptions options) {
  SourceOptionsSet() = std::move(options);
}

const SourceOptions& WindowSourceOptions() { return SourceOptionsSet(); }

LoadedDatabase LoadDatabase(const std::filesystem::path& path,
                            const Collator& collator) {
  LoadedDatabase loaded;
  OpenedDatabase opened = OpenDatabase(path, collator, CountryField::kDropped,
                                       WindowSourceOptions());
  loaded.records = std::move(opened.records);
  loaded.format = opened.format;
  // Built only after the records have reached their final owner, since the lists are views into
  // them.
  loaded.lists = BuildCategoryLists(loaded.records, collator);
  return loaded;
}

void StartPreload(std::filesystem::path path) {
  std::future<LoadedDatabase> database = std::async(std::launch::async, [path] {
    return LoadDatabase(path, Collator::ForUserLocale());
  });
  Started().emplace(Preload{std::move(path), std::move(database)});
}

std::optional<LoadedDatabase> TakePreload(const std::filesystem::path& path) {
  std::optional<Preload>& started = Started();
  if (!started || started->path != path) return std::nullopt;
  // The slot is emptied before get(), so a load that throws its error also counts as taken.
  std::future<LoadedDatabase> database = std::move(started->database);
  started.reset();
  return database.get();
}

}  // namespace kavrel
