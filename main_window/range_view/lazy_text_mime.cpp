/*
 * Holds a text builder until the plain text is first wanted, by a data request or by
 * Materialize(), then keeps the result and drops the builder.
 */
#include "main_window/range_view/lazy_text_mime.h"

#include <utility>

namespace kavrel {
namespace {

const QString kPlainText = QStringLiteral("text/plain");

}  // namespace

LazyTextMime::LazyTextMime(std::function<QString()> build)
    : build_(std::move(build)) {}

void LazyTextMime::Materialize() {
  if (!text_) text_ = build_();
  // Frees whatever the builder captured; text_ answers every later request.
  build_ = nullptr;
}

bool LazyTextMime::hasFormat(const QString& mime_type) const {
  return mime_type == kPlainText;
}

QStringList LazyTextMime::formats() const { return {kPlainText}; }

QVariant LazyTextMime::retrieveData(const QString& mime_type,
                                    QMetaType type) const {
  if (mime_type != kPlainText) return {};
  if (!text_) {
    text_ = build_();
    build_ = nullptr;
  }
  // A QByteArray request gets UTF-8 bytes; other types get the QString.
  if (type.id() == QMetaType::QByteArray) return text_->toUtf8();
  return *text_;
}

}  // namespace kavrel
