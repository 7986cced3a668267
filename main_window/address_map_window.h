// "Карта адресов" (Ctrl+M): the IPv4 space on a Hilbert curve, a /24 a
// cell at full detail, that follows the window's pick: the pick's share of
// each cell over the database in grey, or ("по округам", "по регионам")
// each cell in the colour of the place that holds most of it. It zooms
// with the wheel towards the pointer, pans by dragging, names a cell in a
// tooltip, asks to find a cell's address on a double click, and saves what
// it shows as PNG. The map is drawn off the window's thread.
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/coverage/best_record.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"
#include "range_pictures/hilbert_curve.h"
#include "range_pictures/map_picture.h"

class QComboBox;
class QLabel;

namespace kavrel {

// The map itself: an image of 4096 by 4096 cells shown at any scale.
class AddressMapWidget : public QWidget {
  Q_OBJECT

 public:
  // The curve's order at full detail: a /24 a cell.
  static constexpr int kOrder = 12;
  static constexpr int kCells = 1 << kOrder;

  explicit AddressMapWidget(QWidget* parent = nullptr);

  // Shows `image`, kCells a side; the first one fitted to the widget.
  void SetImage(QImage image);
  const QImage& image() const { return image_; }

  // The cell under `point` of the widget, if any.
  std::optional<Cell> CellAt(QPointF point) const;
  // Pixels a side of a cell on the screen.
  double scale() const { return scale_; }
  // Shows the whole space, fitted.
  void Fit();

 signals:
  // The tooltip at `point` is asked for, over `cell`.
  void ToolTipAsked(QPoint global, Cell cell);
  void CellDoubleClicked(Cell cell);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double FitScale() const;

  QImage image_;
  double scale_ = 0;  // pixels a cell
  QPointF origin_;    // the cell at the widget's top left corner
  std::optional<QPointF> dragged_from_;
  bool fitted_ = false;
};

// What a drawing gives: the image, the pick's union for the tooltips, and
// the legend's places, each with its colour.
struct DrawnMap {
  QImage image;
  // The map of the database alone, which each pick's is painted over.
  std::shared_ptr<const Image> database;
  // The lookup spans of the records, made by the first drawing.
  std::shared_ptr<const RecordSpans> spans;
  std::vector<AddressRange> pick;
  std::vector<std::pair<QString, QColor>> legend;
};

// The map of `records` at full detail (`spans`, their BestRecordSpans, made
// when not given):
// with `mode` 0 the share of each cell that `pick` covers over the
// database's cells; 1 and 2 each cell in its district's or region's colour,
// with the legend.
// `database`, when given, is that of a drawing before, of these records.
DrawnMap DrawAddressMap(const RecordList& records,
                        std::shared_ptr<const RecordSpans> spans,
                        const RangeList& pick, int mode,
                        std::shared_ptr<const Image> database = nullptr);

class AddressMapWindow : public QWidget {
  Q_OBJECT

 public:
  // A window over `records`, which must outlive it.
  AddressMapWindow(const RecordList& records, QWidget* parent);
  // Waits for a drawing under way, which reads the records.
  ~AddressMapWindow() override;

  // Shows `pick`, the window's pick (empty for none).
  void ShowPick(const RangeList& pick);

  // The tooltip's text for `cell` at the map's scale.
  QString CellText(Cell cell) const;
  AddressMapWidget* map() const { return map_; }
  // Whether no drawing is under way, the last one shown.
  bool drawn() const { return !drawing_; }

 signals:
  // A double click on the map asks to find `address`.
  void FindAddressAsked(const QString& address);

 private:
  void Draw();
  void SavePng();
  // The prefix a cell stands for at the map's scale: its first address
  // and length.
  std::pair<std::uint32_t, int> PrefixOf(Cell cell) const;

  const RecordList& records_;
  RangeList pick_;
  DrawnMap drawn_;
  int drawn_mode_ = -1;  // the mode of drawn_, or -1 for none yet
  // A drawing is under way, or done and not yet shown; and another is
  // asked for meanwhile.
  bool drawing_ = false;
  bool redraw_ = false;
  QFutureWatcher<DrawnMap> watcher_;

  QComboBox* mode_;
  AddressMapWidget* map_;
  QLabel* legend_;
};

}  // namespace kavrel
