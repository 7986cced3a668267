#include "main_window/list_box.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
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

// The entries as the view sees them: a count and a text for each row.
class ListBox::EntryModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void Reset(int count, TextAt text_at) {
    beginResetModel();
    count_ = count;
    text_at_ = std::move(text_at);
    endResetModel();
  }

  QString Text(int row) const { return text_at_(row); }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : count_;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count_) {
      return {};
    }
    return text_at_(index.row());
  }

 private:
  int count_ = 0;
  TextAt text_at_;
};

ListBox::ListBox(QWidget* parent)
    : QListView(parent), entries_(new EntryModel(this)) {
  setModel(entries_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new FixedHeightDelegate(this));
}

ListBox::~ListBox() = default;

void ListBox::SetTypeAheadClock(TypeAhead::Clock clock) {
  type_ahead_.SetClock(std::move(clock));
}

void ListBox::SetEntries(int count, TextAt text_at) {
  entries_->Reset(count, std::move(text_at));
  setCurrentRow(-1);
}

int ListBox::count() const { return entries_->rowCount({}); }

QString ListBox::Text(int row) const { return entries_->Text(row); }

int ListBox::currentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void ListBox::setCurrentRow(int row) {
  if (row < 0) {
    selectionModel()->clear();
    return;
  }
  selectionModel()->setCurrentIndex(entries_->index(row),
                                    QItemSelectionModel::ClearAndSelect);
}

int ListBox::SelectedRow() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

QRect ListBox::RowRect(int row) const {
  return visualRect(entries_->index(row));
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const bool backspace = event->key() == Qt::Key_Backspace;
  if (backspace || IsTypedText(event->text())) {
    const auto row = type_ahead_.Key(event->text(), backspace, count(),
                                     [this](int i) { return Text(i); });
    if (row) {
      if (*row < count()) setCurrentRow(*row);
      emit Click();
    }
    event->accept();
    return;
  }
  const bool vertical =
      event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
  if (vertical && SelectedRow() < 0) {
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
  QListView::keyPressEvent(event);
  if (currentRow() != before) emit Click();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
  QListView::mousePressEvent(event);
  if (event->button() == Qt::LeftButton &&
      indexAt(event->position().toPoint()).isValid()) {
    emit Click();
  }
}

// Typing is TypeAhead's; the view's own search would select differently.
void ListBox::keyboardSearch(const QString&) {}

}  // namespace kavrel
