/*
 * Turns a message into a modal box: both public Show functions go through ShowBox, which adds the
 * title, and only the error box passes its text through ErrorBoxText first.
 */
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
  // Compares character codes: "7" (0x37) is above the period (0x2E) and gets one appended, while
  // ")" (0x29) is below it and does not.
  if (!message.isEmpty() && message.back().unicode() > u'.') {
    return message + QLatin1Char('.');
  }
  return message;
}

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon,
                  ApplicationTitle(QCoreApplication::applicationFilePath()),
                  text, QMessageBox::Ok, parent);
  // The text may quote the file's texts, which are not markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& message) {
  ShowBox(parent, QMessageBox::Critical, ErrorBoxText(message));
}

void ShowInformationBox(QWidget* parent, const QString& message) {
  ShowBox(parent, QMessageBox::Information, message);
}

}  // namespace kavrel
