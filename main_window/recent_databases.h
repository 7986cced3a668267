// RecentDatabases: the databases opened last, most recent first, kept in
// the user's settings (QSettings) from one run to the next, for "kavrel
// --reopen" and the lists' "Недавние базы".
#pragma once

#include <QString>
#include <QStringList>

namespace kavrel {

class RecentDatabases {
 public:
  // How many are kept.
  static constexpr qsizetype kKept = 5;

  // The absolute paths kept, most recent first; those that no longer exist
  // are left out.
  static QStringList List();

  // Puts `path` (made absolute) first, once, and keeps the kKept most
  // recent.
  static void Add(const QString& path);
};

}  // namespace kavrel
