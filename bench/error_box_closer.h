// ErrorBoxCloser: closes every message box that opens while it lives, so
// that a window benchmark on an odd file runs to its end unattended.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace kavrel::bench {

class ErrorBoxCloser {
 public:
  ErrorBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (auto* box =
              qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->accept();
      }
    });
    timer_.start(20);
  }

 private:
  QTimer timer_;
};

}  // namespace kavrel::bench
