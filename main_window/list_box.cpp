#include "main_window/list_box.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace kavrel {
namespace {

constexpr int kItemHeight = 13;

// Rows of the fixed item height, whose text, when it is cut to fit the
// row, shows whole in a tooltip.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }

  // The style's focus frame hardly shows on a selected entry: the current
  // entry of a focused list gets a dotted frame in its text's colour, as
  // list boxes draw it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (!(option.state & QStyle::State_HasFocus)) return;
    QRect frame = option.rect;
    if (const auto* view =
            qobject_cast<const QAbstractItemView*>(option.widget)) {
      frame = frame.intersected(view->viewport()->rect());
    }
    QPen pen(option.palette.color(option.state & QStyle::State_Selected
                                      ? QPalette::HighlightedText
                                      : QPalette::Text));
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->restore();
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view,
                 const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // A row may be wider than the list; the text is cut at the list's edge.
    const QRect text_rect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
            .intersected(view->viewport()->rect());
    // The style leaves a margin on either side of the text.
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    if (item.fontMetrics.horizontalAdvance(item.text) >
        text_rect.width() - 2 * margin) {
      QToolTip::showText(event->globalPos(), item.text, view->viewport(),
                         option.rect);
    } else {
      QToolTip::hideText();
    }
    return true;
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
  setItemDelegate(new EntryDelegate(this));
}

ListBox::~ListBox() = default;

void ListBox::SetTypeAheadClock(TypeAhead::Clock clock) {
  type_ahead_.SetClock(std::move(clock));
}

void ListBox::SetEntries(int count, TextAt text_at) {
  entries_->Reset(count, std::move(text_at));
  SelectRow(-1);
}

int ListBox::Count() const { return entries_->rowCount({}); }

QString ListBox::Text(int row) const { return entries_->Text(row); }

int ListBox::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void ListBox::SelectRow(int row) {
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

void ListBox::SetShowsPick(bool shows_pick) {
  if (shows_pick == shows_pick_) return;
  shows_pick_ = shows_pick;
  QPalette colours = QApplication::palette(this);
  if (!shows_pick) {
    // The highlight faded a third of the way into the list's background,
    // with the ordinary text colour on it.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      const QColor highlight = colours.color(group, QPalette::Highlight);
      const QColor base = colours.color(group, QPalette::Base);
      const auto mix = [](int a, int b) { return (a + 2 * b) / 3; };
      colours.setColor(group, QPalette::Highlight,
                       QColor(mix(highlight.red(), base.red()),
                              mix(highlight.green(), base.green()),
                              mix(highlight.blue(), base.blue())));
      colours.setColor(group, QPalette::HighlightedText,
                       colours.color(group, QPalette::Text));
    }
  }
  setPalette(colours);
}

QRect ListBox::RowRect(int row) const {
  return visualRect(entries_->index(row));
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const bool backspace = event->key() == Qt::Key_Backspace;
  if (backspace || IsTypedText(event->text())) {
    const auto row = type_ahead_.Key(event->text(), backspace, Count(),
                                     [this](int i) { return Text(i); });
    if (row) {
      if (*row < Count()) SelectRow(*row);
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
    if (Count() > 0) {
      SelectRow(0);
      emit Click();
    }
    event->accept();
    return;
  }
  // The list selects the entry it moves to, whatever modifier is held: a
  // modifier neither moves the current entry alone nor clears the
  // selection, as it would in a list of several selected entries.
  const int before = SelectedRow();
  const int current_before = CurrentRow();
  QListView::keyPressEvent(event);
  const int current = CurrentRow();
  if (current != current_before && current >= 0) {
    SelectRow(current);
  } else if (before >= 0 && SelectedRow() != before) {
    SelectRow(before);
  }
  if (SelectedRow() != before) emit Click();
}

// A left press selects the entry under the pointer, with any modifier, and
// picks it even when it was selected already; other buttons select nothing.
void ListBox::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) {
    SelectAt(event->position().toPoint(), /*click_when_unchanged=*/true);
  }
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
}

// Dragging with the left button held moves the selection along, scrolling
// when the pointer leaves the list above or below.
void ListBox::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (event->buttons() & Qt::LeftButton) {
    SelectAt(event->position().toPoint(), /*click_when_unchanged=*/false);
  }
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ListBox::SelectAt(QPoint point, bool click_when_unchanged) {
  const QRect inside = viewport()->rect();
  point.setY(std::clamp(point.y(), inside.top(), inside.bottom()));
  point.setX(std::clamp(point.x(), inside.left(), inside.right()));
  QModelIndex index = indexAt(point);
  if (!index.isValid()) {
    // Below the last entry a press selects nothing; a drag there means the
    // last entry.
    if (click_when_unchanged || Count() == 0) return;
    index = entries_->index(Count() - 1);
  }
  const bool changed = index.row() != SelectedRow();
  if (changed) {
    SelectRow(index.row());
    scrollTo(index);
  }
  if (changed || click_when_unchanged) emit Click();
}

// With nothing current, the focus frame goes to the first entry, so that a
// focused list shows that it has the focus.
void ListBox::focusInEvent(QFocusEvent* event) {
  if (!currentIndex().isValid() && Count() > 0) {
    selectionModel()->setCurrentIndex(entries_->index(0),
                                      QItemSelectionModel::NoUpdate);
  }
  QListView::focusInEvent(event);
}

// Typing is TypeAhead's; the view's own search would select differently.
void ListBox::keyboardSearch(const QString&) {}

}  // namespace kavrel
