/*
 * Keeps one list of paths under a single settings key. A path whose file is gone is hidden when
 * listing but stays stored, so it still takes up a place.
 */
#include "main_window/recent_databases.h"

#include <QFileInfo>
#include <QSettings>

namespace kavrel {
namespace {

const QString kKey = QStringLiteral("recentDatabases");

QStringList Kept() { return QSettings().value(kKey).toStringList(); }

}  // namespace

QStringList RecentDatabases::List() {
  QStringList existing;
  for (const QString& path : Kept()) {
    if (QFileInfo(path).isFile()) existing.append(path);
  }
  return existing;
}

void RecentDatabases::Add(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList kept = Kept();
  // Removed before it is prepended, so a reopened path moves up instead of appearing twice.
  kept.removeAll(absolute);
  kept.prepend(absolute);
  while (kept.size() > kKept) kept.removeLast();
  QSettings().setValue(kKey, kept);
}

}  // namespace kavrel
