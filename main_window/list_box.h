// ListBox: a list whose Click signal tells that the user picked an entry:
// with the mouse, with the arrow and paging keys (once for every entry
// passed), or by typing the first letters of an entry (TypeAhead), in which
// case Click comes on every key that selects, even an entry that was
// selected already.
#pragma once

#include <QListWidget>

#include "main_window/type_ahead.h"

namespace kavrel {

class ListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);

  // Replaces the type-ahead clock, for tests.
  void SetTypeAheadClock(TypeAhead::Clock clock);

  // Replaces the entries with `texts`, in their order, none selected.
  void SetEntries(const QStringList& texts);

 signals:
  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyboardSearch(const QString& search) override;

 private:
  TypeAhead type_ahead_;
};

}  // namespace kavrel
