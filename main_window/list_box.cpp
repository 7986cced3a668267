#include "main_window/list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace kavrel {
namespace {

constexpr int kItemHeight = 13;

class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

bool IsTypedText(const QString& text) {
  return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new FixedHeightDelegate(this));
}

void ListBox::SetTypeAheadClock(TypeAhead::Clock clock) {
  type_ahead_.SetClock(std::move(clock));
}

void ListBox::SetEntries(const QStringList& texts) {
  clear();
  addItems(texts);
  setCurrentRow(-1);
  clearSelection();
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const bool backspace = event->key() == Qt::Key_Backspace;
  if (backspace || IsTypedText(event->text())) {
    const auto row = type_ahead_.Key(event->text(), backspace, count(),
                                     [this](int i) { return item(i)->text(); });
    if (row) {
      if (*row < count()) setCurrentRow(*row);
      emit Click();
    }
    event->accept();
    return;
  }
  const bool vertical =
      event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
  if (vertical && selectedItems().isEmpty()) {
    // With nothing selected yet, an arrow key selects the first entry (the
    // view may already hold it as its current item, unselected).
    if (count() > 0) {
      setCurrentRow(0);
      emit Click();
    }
    event->accept();
    return;
  }
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  if (currentRow() != before) emit Click();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton &&
      itemAt(event->position().toPoint()) != nullptr) {
    emit Click();
  }
}

// Typing is TypeAhead's; the view's own search would select differently.
void ListBox::keyboardSearch(const QString&) {}

}  // namespace kavrel
