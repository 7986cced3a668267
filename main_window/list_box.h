// ListBox: a list of one selected entry whose Click signal tells that the
// user picked an entry: once for every change of the selection, by the mouse
// (a left press, or dragging with it held) or by the arrow and paging keys,
// and on every left press and every typed key that selects (TypeAhead), even
// an entry that was selected already. Nothing else changes the selection:
// other buttons select nothing, and a modifier never clears it. Entries
// whose text is cut to fit show it whole in a tooltip.
//
// The list holds no texts of its own: it asks for the text of a row when it
// shows that row, so that a list of a million cities costs no more than the
// few rows in sight.
#pragma once

#include <QListView>
#include <QString>
#include <functional>

#include "main_window/type_ahead.h"

namespace kavrel {

class ListBox : public QListView {
  Q_OBJECT

 public:
  using TextAt = std::function<QString(int row)>;

  explicit ListBox(QWidget* parent = nullptr);
  ~ListBox() override;

  // Replaces the type-ahead clock, for tests.
  void SetTypeAheadClock(TypeAhead::Clock clock);

  // Replaces the entries with `count` entries, none selected, whose texts
  // `text_at` gives for rows 0 to count - 1. The list calls it whenever it
  // needs a text, so what it reads must live until the next SetEntries.
  void SetEntries(int count, TextAt text_at);

  // The number of entries.
  int Count() const;
  // The text of entry `row`, which must be below Count().
  QString Text(int row) const;
  // The current entry, or -1 when there is none.
  int CurrentRow() const;
  // Makes `row` the current and only selected entry; -1 clears both.
  void SelectRow(int row);
  // The selected entry, or -1 when none is.
  int SelectedRow() const;
  // Where entry `row` is shown, in the viewport's coordinates.
  QRect RowRect(int row) const;

  // Whether the selected entry is the pick that the window shows: drawn in
  // the highlight when it is (as at the start), dimmed when another list's
  // pick is shown, so that one place stands out at a glance.
  void SetShowsPick(bool shows_pick);
  bool ShowsPick() const { return shows_pick_; }

 signals:
  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyboardSearch(const QString& search) override;

 private:
  // Selects the entry at `point` of the viewport (the nearest one when the
  // point lies above or below) and sends Click when the selection changed,
  // or always with `click_when_unchanged`.
  void SelectAt(QPoint point, bool click_when_unchanged);

  class EntryModel;
  EntryModel* entries_;
  TypeAhead type_ahead_;
  bool shows_pick_ = true;
};

}  // namespace kavrel
