// kavrel: the viewer of the range database in the current directory.
#include <QApplication>

#include "main_window/Unit1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
