// The error box: how the window shows an error that ended an event.
#pragma once

#include <QString>

class QWidget;

namespace kavrel {

// The application's title, made from the program file's name as the user
// sees it in error boxes: without its directory, cut at its first ".", every
// character after the first in lower case ("/opt/KAVREL.bin" gives "Kavrel").
QString ApplicationTitle(const QString& program_file);

// The text of an error box for `message`: a period is appended when the
// message's last character has a code above that of the period itself.
QString ErrorBoxText(const QString& message);

// Shows `message` as plain text in a modal box with the error icon and one
// OK button, titled with the application's title, and returns once it is
// closed.
void ShowErrorBox(QWidget* parent, const QString& message);

// Shows `message` as plain text in a modal box with the information icon
// and one OK button, titled as the error box, and returns once it is
// closed.
void ShowInformationBox(QWidget* parent, const QString& message);

}  // namespace kavrel
