// LazyTextMime: plain text for the clipboard that is built only when a
// program asks for it, so that selecting or copying a million lines costs
// nothing until they are pasted.
#pragma once

#include <QMimeData>
#include <QString>
#include <functional>
#include <optional>

namespace kavrel {

class LazyTextMime : public QMimeData {
  Q_OBJECT

 public:
  // Offers "text/plain" only; `build` makes the text at the first request.
  // What `build` reads must live until Materialize() or the first request.
  explicit LazyTextMime(std::function<QString()> build);

  // Builds the text now, if it is not built yet, and lets go of `build`.
  void Materialize();

  bool hasFormat(const QString& mime_type) const override;
  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& mime_type,
                        QMetaType type) const override;

 private:
  mutable std::function<QString()> build_;
  mutable std::optional<QString> text_;
};

}  // namespace kavrel
