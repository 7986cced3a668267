// Saving a file from the window: written whole or not at all. The text goes
// to a temporary file beside the target, which replaces the target only
// once everything is written and flushed to it (QSaveFile); on any failure
// the temporary file is removed and an earlier file of that name stays as
// it was.
#pragma once

#include <QString>
#include <functional>
#include <ostream>

namespace kavrel {

// Writes the file at `path` with `write`, which puts the whole text into the
// stream it is given. Returns an empty text on success, else the message
// for the error box: "Не удалось записать файл «PATH»: REASON", REASON the
// system's. A write that fails stops `write` at once (the stream throws);
// an Error that `write` throws is the message instead, after the same
// clean-up.
QString SaveWhole(const QString& path,
                  const std::function<void(std::ostream&)>& write);

}  // namespace kavrel
