#include "main_window/file_saving.h"

#include <QDir>
#include <QSaveFile>
#include <array>
#include <streambuf>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

// A stream buffer that writes to a QIODevice in large pieces; the first
// write that fails makes the stream bad.
class DeviceBuffer : public std::streambuf {
 public:
  explicit DeviceBuffer(QIODevice& device) : device_(device) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    if (size <= epptr() - pptr()) {
      std::copy(text, text + size, pptr());
      pbump(static_cast<int>(size));
      return size;
    }
    if (!Drain() || !WriteAll(text, size)) return 0;
    return size;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const qint64 size = pptr() - pbase();
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return WriteAll(buffer_.data(), size);
  }

  // Writes on after a short write, so that the write that fails leaves
  // its reason in the device.
  bool WriteAll(const char* text, qint64 size) {
    while (size > 0) {
      const qint64 written = device_.write(text, size);
      if (written <= 0) return false;
      text += written;
      size -= written;
    }
    return true;
  }

  QIODevice& device_;
  std::array<char, 1 << 16> buffer_;
};

QString CannotWrite(const QString& path, const QString& reason) {
  return QStringLiteral("Не удалось записать файл «%1»: %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

QString SaveWhole(const QString& path,
                  const std::function<void(std::ostream&)>& write) {
  QSaveFile file(path);
  // Unbuffered: each write of ours reaches the system at once, so that a
  // short write (a disk that fills up in the middle of it) is seen as one.
  // Through Qt's buffer, the rest of such a write could be lost unseen and
  // the cut file committed.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return CannotWrite(path, file.errorString());
  }
  DeviceBuffer buffer(file);
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  bool written = true;
  try {
    write(out);
    out.flush();
  } catch (const Error& error) {
    file.cancelWriting();
    return QString::fromUtf8(error.what());
  } catch (const std::ios_base::failure&) {
    written = false;  // the device's own error says why
  }
  if (!written || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return CannotWrite(path, reason);
  }
  return {};
}

}  // namespace kavrel
