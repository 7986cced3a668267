// What a screen reader learns of Memo2: an editable multi-line text with
// its text, caret and selection, through QAccessibleTextInterface, read
// from the view or the document, whichever holds the text. A screen reader
// asks for pieces of the text, so a pick of a million lines is never built
// whole for it.
#pragma once

#include <QAccessibleWidget>

namespace kavrel {

class RangeMemo;

class RangeMemoAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface {
 public:
  explicit RangeMemoAccessible(RangeMemo* memo);

  // Makes Qt ask this class about every RangeMemo. Safe to call often.
  static void Install();

  QAccessible::State state() const override;
  QString text(QAccessible::Text kind) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTextInterface; offsets count UTF-16 code units from the
  // start of the text.
  void selection(int index, int* start, int* end) const override;
  int selectionCount() const override;
  void addSelection(int start, int end) override;
  void removeSelection(int index) override;
  void setSelection(int index, int start, int end) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int start, int end) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                           int* start, int* end) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                          int* start, int* end) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type,
                       int* start, int* end) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start, int end) override;
  QString attributes(int offset, int* start, int* end) const override;

 private:
  RangeMemo* memo() const;
};

}  // namespace kavrel
