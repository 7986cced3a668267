/*
 * Draws a map of the IPv4 space on a worker thread and shows it in a widget that can be zoomed and
 * panned. Draw hands copies of the window's state to DrawAddressMap, and the watcher's finished
 * handler, back on the window's thread, stores the DrawnMap and gives its image to the widget. The
 * spans and the database's map travel from one DrawnMap to the next, so they are computed once.
 * The widget knows just cells and pixels: its signals carry a cell to the window, which turns it
 * into a prefix, a tooltip or a search.
 */
#include "main_window/address_map_window.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "main_window/error_box.h"
#include "main_window/file_saving.h"
#include "main_window/pick_lines.h"
#include "range_index/base/in_parallel.h"
#include "range_index/coverage/range_union.h"
#include "range_pictures/address_map.h"
#include "range_pictures/map_picture.h"
#include "range_pictures/place_coverage.h"

namespace kavrel {
namespace {

// The most pixels a cell takes, zoomed in.
constexpr double kLargestCell = 48;
// A /8 square is numbered once it is this many pixels a side.
constexpr double kNumberedSquare = 36;

// Copies row by row because QImage pads each scan line to a multiple of four bytes, while Image
// packs its rows at width * 3 bytes. A single copy would skew the picture at widths that are not a
// multiple of four.
QImage ToQImage(const Image& image) {
  QImage result(image.width, image.height, QImage::Format_RGB888);
  for (int y = 0; y < result.height(); ++y) {
    std::memcpy(result.scanLine(y),
                &image.rgb[static_cast<std::size_t>(y) * image.width * 3],
                static_cast<std::size_t>(image.width) * 3);
  }
  return result;
}

}  // namespace

AddressMapWidget::AddressMapWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Map"));
  setMinimumSize(256, 256);
  // Without tracking, move events come only while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
}

void AddressMapWidget::SetImage(QImage image) {
  image_ = std::move(image);
  // Later images keep the zoom and position the user has chosen, since fitted_ is not cleared
  // again.
  if (!fitted_) Fit();
  update();
}

// The shorter side decides, so the whole square is visible: a widget of 1024 by 800 gives 800 /
// 4096, about 0.195 pixels a cell.
double AddressMapWidget::FitScale() const {
  return std::min(width(), height()) / static_cast<double>(kCells);
}

void AddressMapWidget::Fit() {
  scale_ = FitScale();
  // Centres the map: the cells the widget has room for beyond kCells are split evenly, so the
  // origin is negative along the longer side. At 800 by 400 the scale is 400 / 4096, the width
  // holds 8192 cells, and the origin is (-2048, 0).
  origin_ = QPointF(-(width() / scale_ - kCells) / 2,
                    -(height() / scale_ - kCells) / 2);
  fitted_ = true;
  update();
}

std::optional<Cell> AddressMapWidget::CellAt(QPointF point) const {
  // The scale is 0 until the first Fit, and the division below needs it positive.
  if (scale_ <= 0) return std::nullopt;
  const QPointF cell = origin_ + point / scale_;
  // Points in the margins around the map give coordinates outside it. They must be turned away
  // before the cast, as a negative double does not convert to an unsigned number.
  if (cell.x() < 0 || cell.y() < 0 || cell.x() >= kCells ||
      cell.y() >= kCells) {
    return std::nullopt;
  }
  return Cell{static_cast<std::uint32_t>(cell.x()),
              static_cast<std::uint32_t>(cell.y())};
}

void AddressMapWidget::resizeEvent(QResizeEvent*) {
  // A view zoomed in beyond the new fit keeps its scale and top left cell. Growing the widget past
  // the current scale fits the map again, which keeps scale_ at or above the lower bound that
  // wheelEvent clamps to.
  if (!fitted_ || scale_ < FitScale()) Fit();
}

void AddressMapWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (image_.isNull()) return;
  // The part of the image in sight, and where it goes.
  const QRectF seen =
      QRectF(origin_, QSizeF(width() / scale_, height() / scale_))
          .intersected(QRectF(0, 0, kCells, kCells));
  // The map can be dragged wholly out of sight.
  if (seen.isEmpty()) return;
  const QRectF target((seen.topLeft() - origin_) * scale_,
                      seen.size() * scale_);
  painter.drawImage(target, image_, seen);
  // The /8 squares' numbers, once they can be read.
  const double square = 256 * scale_;
  // 36 pixels for 256 cells is a scale of about 0.14, which a fitted map reaches at 576 pixels a
  // side.
  if (square < kNumberedSquare) return;
  QFont font = painter.font();
  // A square of 96 pixels gets 16 pixel digits. Below 60 the size stays at 10, and above 168 at
  // 28.
  font.setPixelSize(static_cast<int>(std::clamp(square / 6, 10.0, 28.0)));
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0, 120));
  for (std::uint32_t slash8 = 0; slash8 < 256; ++slash8) {
    // The 4096 cells of a side make 16 squares of 256, so the squares follow a curve of order 4.
    // The corner is in squares and is multiplied by 256 to get cells.
    const Cell corner = CellOnCurve(4, slash8);
    const QRectF box(
        (QPointF(corner.x * 256.0, corner.y * 256.0) - origin_) * scale_,
        QSizeF(square, square));
    if (!box.intersects(rect())) continue;
    painter.drawText(box, Qt::AlignCenter, QString::number(slash8));
  }
}

// Zooms by a power of the wheel's angle, so equal turns in and out cancel unless a limit is hit. A
// usual notch of 120 multiplies the scale by about 1.2.
void AddressMapWidget::wheelEvent(QWheelEvent* event) {
  const QPointF at = event->position();
  // Taken with the old scale; computed after the change it would name another cell, and the map
  // would slide away from the pointer.
  const QPointF cell = origin_ + at / scale_;
  const double factor = std::pow(1.0015, event->angleDelta().y());
  scale_ = std::clamp(scale_ * factor, FitScale(), kLargestCell);
  // The cell under the pointer stays under it.
  origin_ = cell - at / scale_;
  update();
  event->accept();
}

void AddressMapWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragged_from_ = event->position();
}

void AddressMapWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragged_from_) return;
  // The origin moves against the pointer, in cells: at 2 pixels a cell, dragging 10 pixels to the
  // right moves it 5 cells to the left.
  origin_ -= (event->position() - *dragged_from_) / scale_;
  // Each move is measured from the one before, so the origin takes just the new step.
  dragged_from_ = event->position();
  update();
}

void AddressMapWidget::mouseReleaseEvent(QMouseEvent*) {
  dragged_from_.reset();
}

void AddressMapWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (const std::optional<Cell> cell = CellAt(event->position())) {
    emit CellDoubleClicked(*cell);
  }
}

// Handles the tooltip request here because the text needs the records, which the window has.
// Returning true keeps QWidget from handling the request as well.
bool AddressMapWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (const std::optional<Cell> cell = CellAt(help->pos())) {
      emit ToolTipAsked(help->globalPos(), *cell);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

// Runs on a worker thread, so it touches no widget and reads just its arguments. The spans and the
// pick are filled in for each mode, the database's map for mode 0 alone, and the legend for the
// others.
DrawnMap DrawAddressMap(const RecordList& records,
                        std::shared_ptr<const RecordSpans> spans,
                        const RangeList& pick, int mode,
                        std::shared_ptr<const Image> database) {
  DrawnMap drawn;
  drawn.spans =
      spans != nullptr
          ? std::move(spans)
          : std::make_shared<const RecordSpans>(BestRecordSpans(records));
  const MapGrid grid(MapView{0, 0, AddressMapWidget::kCells});
  // CellText searches this by halves and adds up the overlaps, so the ranges must be sorted and
  // must not overlap, or addresses would be counted twice.
  drawn.pick = MergeRanges(pick).merged;
  if (mode == 0) {
    if (database == nullptr) {
      // A pick of zero addresses in each cell leaves the map of the database alone, over which any
      // later pick can be painted.
      const std::vector<std::uint32_t> none(grid.cell_count(), 0);
      database = std::make_shared<const Image>(PickMap(
          grid, none, CoveredAddresses(grid, MergeAllRanges(records).merged)));
    }
    // The image's own pixels, which the QImage keeps while it lives.
    auto* pixels = new Image(database->width, database->height);
    const unsigned parts = ParallelWidth();
    // A part ends where the next begins, so the threads write separate stretches of the copy and
    // need no lock.
    InParallel(parts, [&](unsigned part) {
      const std::size_t begin = PartBound(pixels->rgb.size(), parts, part);
      const std::size_t end = PartBound(pixels->rgb.size(), parts, part + 1);
      std::copy(database->rgb.begin() + static_cast<std::ptrdiff_t>(begin),
                database->rgb.begin() + static_cast<std::ptrdiff_t>(end),
                pixels->rgb.begin() + static_cast<std::ptrdiff_t>(begin));
    });
    // Paints on the copy; the database's map is shared with later drawings and must stay without a
    // pick.
    PaintPickCells(*pixels, grid, drawn.pick);
    // The QImage wraps the pixels without copying them, and the cleanup function deletes the Image
    // once the last QImage sharing it is gone. The row length is given because these rows are
    // packed.
    drawn.image = QImage(
        pixels->rgb.data(), pixels->width, pixels->height, pixels->width * 3,
        QImage::Format_RGB888,
        [](void* image) { delete static_cast<Image*>(image); }, pixels);
    drawn.database = std::move(database);
    return drawn;
  }
  const PlaceCoverage coverage = CoverageByValue(
      records, *drawn.spans, mode == 1 ? Segment::kDistrict : Segment::kRegion,
      grid.addresses());
  const Legend legend = LegendOf(coverage.places);
  drawn.image =
      ToQImage(PlaceCells(grid, MostCovering(grid, coverage.spans), legend));
  // The rank among the places shown picks the colour, while shown[rank] is the place's index in
  // coverage.places.
  for (std::size_t rank = 0; rank < legend.shown.size(); ++rank) {
    const Colour colour = PlaceColour(rank);
    drawn.legend.emplace_back(
        QString::fromStdString(coverage.places[legend.shown[rank]].name),
        QColor(colour.red, colour.green, colour.blue));
  }
  if (legend.others) {
    drawn.legend.emplace_back(
        QStringLiteral("прочие"),
        QColor(kOtherPlacesColour.red, kOtherPlacesColour.green,
               kOtherPlacesColour.blue));
  }
  return drawn;
}

AddressMapWindow::AddressMapWindow(const RecordList& records, QWidget* parent)
    : QWidget(parent, Qt::Window),
      records_(records),
      mode_(new QComboBox),
      map_(new AddressMapWidget),
      legend_(new QLabel) {
  setWindowTitle(QStringLiteral("Карта адресов"));
  setObjectName(QStringLiteral("AddressMapWindow"));
  resize(900, 760);
  mode_->setObjectName(QStringLiteral("Mode"));
  // The order of the items is the `mode` that DrawAddressMap takes: 0 the pick, 1 districts, 2
  // regions.
  mode_->addItems({QStringLiteral("Выбранное место"),
                   QStringLiteral("по округам"),
                   QStringLiteral("по регионам")});
  legend_->setObjectName(QStringLiteral("Legend"));
  legend_->setWordWrap(true);
  auto* save = new QPushButton(QStringLiteral("Сохранить как PNG…"));
  auto* top = new QHBoxLayout;
  top->addWidget(mode_);
  top->addStretch(1);
  top->addWidget(save);
  // The layout gives the widgets created above to this window, which then deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(map_, 1);
  layout->addWidget(legend_);

  // Connected after the items are added, because adding the first one changes the current index
  // and would start a drawing early.
  connect(mode_, &QComboBox::currentIndexChanged, this,
          &AddressMapWindow::Draw);
  connect(save, &QPushButton::clicked, this, &AddressMapWindow::SavePng);
  connect(map_, &AddressMapWidget::ToolTipAsked, this,
          [this](QPoint global, Cell cell) {
            QToolTip::showText(global, CellText(cell), map_);
          });
  connect(map_, &AddressMapWidget::CellDoubleClicked, this, [this](Cell cell) {
    emit FindAddressAsked(
        QString::fromStdString(FormatAddress(PrefixOf(cell).first)));
  });
  // Runs on the window's thread, the one place where drawn_ is replaced, so the tooltips never see
  // a half made result.
  connect(&watcher_, &QFutureWatcher<DrawnMap>::finished, this, [this] {
    std::shared_ptr<const Image> database = drawn_.database;
    drawn_ = watcher_.result();
    // A map by places leaves the database's map as it was.
    if (drawn_.database == nullptr) drawn_.database = std::move(database);
    // Must be cleared before the Draw below, which would otherwise only ask for a redraw again.
    drawing_ = false;
    map_->SetImage(drawn_.image);
    QString legend;
    for (const auto& [name, colour] : drawn_.legend) {
      // Names come from the database and are escaped, as the label reads this text as HTML.
      legend += QStringLiteral("<span style=\"color:%1\">■</span> %2 &nbsp; ")
                    .arg(colour.name(), name.toHtmlEscaped());
    }
    legend_->setText(legend);
    // However many requests came during the drawing, one more is made, with the pick and mode as
    // they are now.
    if (redraw_) {
      redraw_ = false;
      Draw();
    }
  });
  Draw();
}

AddressMapWindow::~AddressMapWindow() { watcher_.waitForFinished(); }

void AddressMapWindow::ShowPick(const RangeList& pick) {
  pick_ = pick;
  Draw();
}

// Starts a drawing, or notes that one is wanted if another is running, so at most one worker runs
// at a time. The pick is copied and the spans and database's map are held by shared pointers, so
// the window may change its own members meanwhile; the records are merely pointed to.
void AddressMapWindow::Draw() {
  if (drawing_) {
    redraw_ = true;
    return;
  }
  const RecordList* records = &records_;
  std::shared_ptr<const RecordSpans> spans = drawn_.spans;
  const RangeList pick = pick_;
  const int mode = mode_->currentIndex();
  // The maps by places do not change with the pick.
  if (mode != 0 && mode == drawn_mode_) return;
  // Set at the start, so a request for the same map by places during its drawing does not draw it
  // twice.
  drawn_mode_ = mode;
  drawing_ = true;
  std::shared_ptr<const Image> database = drawn_.database;
  watcher_.setFuture(QtConcurrent::run([records, spans, pick, mode, database] {
    return DrawAddressMap(*records, spans, pick, mode, database);
  }));
}

// A square of 2^k cells a side, aligned to its size, holds 4^k successive cells of the curve, so
// dropping 2k low bits of the index gives its first cell. At 0.2 pixels a cell k is 2, since 4
// cells take 0.8 of a pixel and 8 take 1.6: 16 cells of /24 make a /20. From one pixel a cell up
// it stays a /24.
std::pair<std::uint32_t, int> AddressMapWindow::PrefixOf(Cell cell) const {
  const std::uint64_t index = IndexOnCurve(AddressMapWidget::kOrder, cell);
  // Zoomed out, a pixel stands for a square of 2^k cells a side.
  int k = 0;
  while (k < AddressMapWidget::kOrder &&
         map_->scale() * static_cast<double>(1 << (k + 1)) <= 1.0) {
    ++k;
  }
  // In 64 bits, because the shift reaches 32 when k is 12.
  const std::uint64_t first = (index >> (2 * k)) << (2 * k + 8);
  return {static_cast<std::uint32_t>(first), 24 - 2 * k};
}

QString AddressMapWindow::CellText(Cell cell) const {
  const auto [first, length] = PrefixOf(cell);
  // In 64 bits, as a prefix of length 0 has 2^32 addresses. A /20 gives 2^12, so last is first +
  // 4095.
  const std::uint64_t last =
      std::uint64_t{first} + (std::uint64_t{1} << (32 - length)) - 1;
  std::uint64_t covered = 0;
  // Finds the first range that ends at or after the prefix's start; it may begin before the
  // prefix.
  auto it =
      std::lower_bound(drawn_.pick.begin(), drawn_.pick.end(), first,
                       [](const AddressRange& range, std::uint64_t address) {
                         return range.last < address;
                       });
  for (; it != drawn_.pick.end() && it->first <= last; ++it) {
    covered += std::min<std::uint64_t>(it->last, last) -
               std::max<std::uint64_t>(it->first, first) + 1;
  }
  QString text = QStringLiteral("%1/%2\nВыбрано адресов: %3 из %4")
                     .arg(QString::fromStdString(FormatAddress(first)))
                     .arg(length)
                     .arg(covered)
                     .arg(last - first + 1);
  // The record that holds the first address by the exports' rule.
  // Before the first drawing ends, no place is named.
  static const RecordSpans kNoSpans;
  const RecordSpans& spans = drawn_.spans != nullptr ? *drawn_.spans : kNoSpans;
  // Finds the first span that starts after the address, so the span before it is the only one that
  // can hold it.
  const auto span =
      std::upper_bound(spans.begin(), spans.end(), first,
                       [](std::uint32_t address, const RecordSpan& s) {
                         return address < s.first;
                       });
  // The address may come before the first span, where std::prev would be invalid, or fall in a gap
  // after the previous one ends.
  if (span != spans.begin() && std::prev(span)->last >= first) {
    const RecordView record = records_[std::prev(span)->position];
    text += QStringLiteral("\n%1: %2, %3, %4")
                .arg(QString::fromStdString(FormatAddress(first)),
                     DecodeForDisplay(record.district, records_.code_page()),
                     DecodeForDisplay(record.region, records_.code_page()),
                     DecodeForDisplay(record.city, records_.code_page()));
  } else {
    text += QStringLiteral("\n%1: нет в базе")
                .arg(QString::fromStdString(FormatAddress(first)));
  }
  return text;
}

void AddressMapWindow::SavePng() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Сохранить как PNG"), QStringLiteral("map.png"),
      QStringLiteral("PNG (*.png)"));
  if (path.isEmpty()) return;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Grabs the widget as it stands, so the file has the zoom, position and size on the screen, not
  // the full 4096 by 4096 cells. It is encoded in memory first, and the file gets finished bytes.
  map_->grab().toImage().save(&buffer, "PNG");
  const QString error = SaveWhole(path, [&bytes](std::ostream& out) {
    out.write(bytes.constData(), bytes.size());
  });
  if (!error.isEmpty()) ShowErrorBox(this, error);
}

}  // namespace kavrel
