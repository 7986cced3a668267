#include "main_window/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace kavrel {

QString ApplicationTitle(const QString& program_file) {
  QString name = QFileInfo(program_file).fileName();
  name.truncate(name.indexOf(QLatin1Char('.')) < 0
                    ? name.size()
                    : name.indexOf(QLatin1Char('.')));
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') {
    return message + QLatin1Char('.');
  }
  return message;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical,
                  ApplicationTitle(QCoreApplication::applicationFilePath()),
                  ErrorBoxText(message), QMessageBox::Ok, parent);
  // The message may quote the file's texts, which are not markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace kavrel
