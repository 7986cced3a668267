// Exporting the whole open database from the lists' context menus, for the
// tools that map an address to a place: a MaxMind DB file, a table of CIDR
// blocks or of ranges, or an nginx geo block, each address by the smallest
// range that holds it.
#pragma once

#include <QString>
#include <atomic>
#include <filesystem>

#include "range_export/database_export.h"

class QWidget;

namespace kavrel {

// Reads the database file at `database` anew (with the countries that the
// window's records leave out), and writes its export in `format` to `path`,
// whole or not at all. Returns an empty text on success, else the message
// for the error box. When `cancelled` becomes true the export stops at its
// next step and leaves no file (an earlier one stays as it was); the text
// returned is then of no use.
QString ExportDatabaseFile(const std::filesystem::path& database,
                           DatabaseFormat format, const QString& path,
                           const std::atomic<bool>& cancelled);

// Asks where to export the database at `database` ("Экспорт базы", starting
// in `folder` with the database's name and the type's suffix suggested; the
// type chosen, unless the file's suffix is another type's) and exports it
// off the
// window's thread under a cancellable progress dialog; an error goes to the
// error box.
void ExportDatabase(QWidget* parent, const std::filesystem::path& database,
                    const QString& folder);

}  // namespace kavrel
