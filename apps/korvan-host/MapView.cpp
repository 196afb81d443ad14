/*
 * Draws the vector maps of the active project. Reload scans each layer's shapes into TItem
 * records: a world-coordinate path, markers for single-vertex parts, and a pen and brush read once
 * per style id. Paint maps them through Transform, which puts FCenter at the view's middle with
 * FScale pixels per world unit and y pointing up. ShowRect, NavigateTo, ZoomAll and the mouse
 * handlers change only FCenter and FScale, then ask for a repaint. FFitted stops the automatic fit
 * on Reload or resize once any view has been set.
 */
#include "apps/korvan-host/MapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <map>

#include "platform/host/model/HostMapScan.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// Colours are packed with red in the lowest byte and blue in the third, so 0x0000FF gives red and
// 0xFF0000 gives blue.
QColor ColorOf(int32_t aColor, int anAlpha = 255) {
  return QColor(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF, anAlpha);
}

struct TStylePaint {
  QPen Pen{QColor(Qt::black), 1};
  QBrush Brush{Qt::NoBrush};
};

// Only the first standard painter of the style counts. An empty or unknown id, a style without
// one, or a read that throws leaves a black one-pixel pen and no brush.
TStylePaint StylePaint(IKorvanDb& aDb, const std::string& aStyleId) {
  TStylePaint paint;
  paint.Pen.setCosmetic(true);
  try {
    if (aStyleId.empty() || !aDb.StyleExists(aStyleId)) return paint;
    TRef<IKorvanPainters> painters = aDb.GetStyle(aStyleId)->Painters();
    for (int32_t i = 0; i < painters->Count(); ++i) {
      TRef<IKorvanPainter> painter = painters->Item(i);
      auto* standard = dynamic_cast<IKorvanStdPainter*>(painter.Get());
      if (!standard) continue;
      TRef<IKorvanPen> pen = standard->Pen();
      if (pen->Style() == 5) paint.Pen = QPen(Qt::NoPen);
      else {
        paint.Pen = QPen(ColorOf(pen->Color()), std::clamp(pen->Width(), 1.0, 8.0));
        static const Qt::PenStyle Styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
        if (pen->Style() >= 0 && pen->Style() < 5) paint.Pen.setStyle(Styles[pen->Style()]);
      }
      // The QPen built above is not cosmetic, so the flag is set again.
      paint.Pen.setCosmetic(true);
      TRef<IKorvanBrush> brush = standard->Brush();
      const int32_t style = brush->Style();
      // Transparency runs 0 to 10 and is clamped. For example, 3 gives 255 * 7 / 10 = 178 in
      // integer arithmetic, and 10 gives a fully transparent brush.
      const int alpha = 255 * (10 - std::clamp(brush->Transparency(), 0, 10)) / 10;
      static const Qt::BrushStyle Hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      // Brush style 0 fills with the back colour and styles 2 to 7 pick a hatch from Hatches.
      // Every other style leaves the part unfilled.
      if (style == 0) paint.Brush = QBrush(ColorOf(brush->BackColor(), alpha));
      else if (style >= 2 && style <= 7) paint.Brush = QBrush(ColorOf(brush->HatchColor(), alpha), Hatches[style - 2]);
      else paint.Brush = QBrush(Qt::NoBrush);
      break;
    }
  } catch (const std::exception&) {
    // A style that cannot be read is drawn in the default pen.
  }
  return paint;
}

// Adds one edge ending at aTo, with aTo.C as the convexity. The edge is a straight line when the
// convexity is negligible or not finite, or when the two ends coincide.
void AddEdge(QPainterPath& aPath, const QPointF& aFrom, const THostVertex& aTo) {
  const QPointF to(aTo.X, aTo.Y);
  const double dx = to.x() - aFrom.x();
  const double dy = to.y() - aFrom.y();
  const double chord = std::hypot(dx, dy);
  if (std::fabs(aTo.C) <= HostStraightConvexity || chord == 0 || !std::isfinite(aTo.C)) {
    aPath.lineTo(to);
    return;
  }
  // The convexity is tan(sweep / 4). For example, C = 1 gives sweep = pi, a half circle: the
  // radius is chord / 2, the offset is 0 and the centre is the chord's midpoint. A negative C
  // sweeps clockwise and puts the centre on the other side.
  const double c = aTo.C;
  const double sweep = 4 * std::atan(c);
  const double radius = chord / (2 * std::sin(std::fabs(sweep) / 2));
  // The centre lies on the chord's left normal for counter-clockwise arcs below a half circle.
  const double offset = chord / 2 * (1 - c * c) / (2 * c);
  const QPointF centre((aFrom.x() + to.x()) / 2 - dy / chord * offset, (aFrom.y() + to.y()) / 2 + dx / chord * offset);
  // The start angle is measured from the centre to the edge's first point. The arc then sweeps
  // from there to end at aTo.
  const double start = std::atan2(aFrom.y() - centre.y(), aFrom.x() - centre.x());
  // The path's angles run counter-clockwise on a y-down device; in world coordinates (y up) that is the
  // other way round, so both angles change sign.
  aPath.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -start * 180 / Pi,
              -sweep * 180 / Pi);
}

} // namespace

// Each edge starts at the path's current position, which after arcTo is the arc's end. The closing
// edge uses the first vertex's convexity. A part with one vertex only moves the pen, and an empty
// part adds nothing.
void AddPartToPath(QPainterPath& aPath, const THostPart& aPart) {
  if (aPart.Vertices.empty()) return;
  const THostVertex& first = aPart.Vertices.front();
  aPath.moveTo(first.X, first.Y);
  for (size_t i = 1; i < aPart.Vertices.size(); ++i) AddEdge(aPath, aPath.currentPosition(), aPart.Vertices[i]);
  if (aPart.Closed && aPart.Vertices.size() > 1) {
    AddEdge(aPath, aPath.currentPosition(), first);
    aPath.closeSubpath();
  }
}

TMapView::TMapView(QWidget* aParent) : QWidget(aParent) {
  setObjectName("MapView");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setMinimumSize(200, 150);
}

// The style cache lives for one call, so a reload picks up changed styles. Maps missing from the
// database or not vector maps are skipped, and shapes that give neither a path nor a marker are
// dropped. An item is filled when any of its parts is closed with more than two vertices.
void TMapView::Reload(IKorvanApplication& anApplication, THostDb* aDb, const QRectF& aWorldRect) {
  std::vector<TItem> items;
  QRectF bounds;
  if (aDb) {
    TRef<IKorvanProjectView> view = anApplication.ActiveProjectView();
    TRef<IKorvanMapList> maps = view ? view->Project()->MapList() : nullptr;
    std::map<std::string, TStylePaint> styles;
    for (int32_t m = 0; maps && m < maps->Count(); ++m) {
      const std::string mapId = maps->Item(m);
      if (!aDb->MapExists(mapId)) continue;
      TRef<IKorvanMap> map = aDb->GetMap(mapId);
      auto* vector = dynamic_cast<IKorvanVectorMap*>(map.Get());
      if (!vector) continue;
      TRef<IKorvanLayers> layers = vector->Layers();
      for (int32_t l = 0; l < layers->Count(); ++l) {
        ScanLayerShapes(*aDb, layers->Item(l)->Id(), [&](const std::string& aStyleId, THostParts&& aParts) {
          auto style = styles.find(aStyleId);
          if (style == styles.end()) style = styles.emplace(aStyleId, StylePaint(*aDb, aStyleId)).first;
          TItem item;
          item.Pen = style->second.Pen;
          item.Brush = style->second.Brush;
          item.Path.setFillRule(Qt::OddEvenFill);
          for (const THostPart& part : aParts) {
            if (part.Vertices.size() == 1) item.Markers.emplace_back(part.Vertices[0].X, part.Vertices[0].Y);
            else AddPartToPath(item.Path, part);
            item.Filled = item.Filled || (part.Closed && part.Vertices.size() > 2);
          }
          QRectF box = item.Path.boundingRect();
          for (const QPointF& marker : item.Markers) box = box.united(QRectF(marker, QSizeF(0, 0)));
          if (!item.Path.isEmpty() || !item.Markers.empty()) {
            bounds = bounds.isNull() ? box : bounds.united(box);
            items.push_back(std::move(item));
          }
        });
      }
    }
  }
  // An unfitted view fits everything just read. A fitted view keeps its centre and scale and
  // repaints only over aWorldRect when one is given.
  FItems = std::move(items);
  FBounds = bounds;
  if (!FFitted) ZoomAll();
  if (FFitted && !aWorldRect.isNull())
    InvalidateWorldRect(aWorldRect.left(), aWorldRect.top(), aWorldRect.right(), aWorldRect.bottom());
  else update();
}

// Non-finite corners leave the view unchanged. Width and height are floored at 1e-9, so a point or
// a line still gives a finite scale. For example, a 100 x 50 rectangle in a 600 x 400 view gives
// min(600 / 120, 400 / 60) = 5.
void TMapView::ShowRect(double anX1, double anY1, double anX2, double anY2) {
  if (!std::isfinite(anX1) || !std::isfinite(anY1) || !std::isfinite(anX2) || !std::isfinite(anY2)) return;
  const QRectF rect = QRectF(QPointF(anX1, anY1), QPointF(anX2, anY2)).normalized();
  FCenter = rect.center();
  const double w = std::max(rect.width(), 1e-9);
  const double h = std::max(rect.height(), 1e-9);
  // A margin of a tenth on each side.
  FScale = std::min(width() / (w * 1.2), height() / (h * 1.2));
  // A view of zero size gives scale 0, which is reset to 1 so the transform stays invertible.
  if (!std::isfinite(FScale) || FScale <= 0) FScale = 1;
  FFitted = true;
  update();
}

void TMapView::NavigateTo(double anX1, double anY1, double anX2, double anY2, int32_t aMode) {
  if (!std::isfinite(anX1) || !std::isfinite(anY1) || !std::isfinite(anX2) || !std::isfinite(anY2)) return;
  const QRectF rect = QRectF(QPointF(anX1, anY1), QPointF(anX2, anY2)).normalized();
  // The fit is tested at the present scale. When the view is not rescaled, only the centre moves.
  const bool fits = rect.width() * FScale <= width() && rect.height() * FScale <= height();
  if (aMode == knmAlwaysScale || (aMode == knmScaleIfNeed && !fits)) {
    ShowRect(anX1, anY1, anX2, anY2);
    return;
  }
  FCenter = rect.center();
  FFitted = true;
  update();
}

void TMapView::InvalidateWorldRect(double anX1, double anY1, double anX2, double anY2) {
  if (!std::isfinite(anX1) || !std::isfinite(anY1) || !std::isfinite(anX2) || !std::isfinite(anY2)) return;
  // The pixel rectangle is grown by 4 on each side to cover markers of radius 3 and pens that
  // reach past the edge.
  const QRectF world = QRectF(QPointF(anX1, anY1), QPointF(anX2, anY2)).normalized();
  // A margin for pens and markers drawn over the edge.
  update(Transform().mapRect(world).toAlignedRect().adjusted(-4, -4, 4, 4));
}

void TMapView::ZoomAll() {
  // With nothing drawn, the view is reset to the origin at scale 1. FFitted stays false, so the
  // next Reload or resize fits again.
  if (FBounds.isNull()) {
    FCenter = QPointF();
    FScale = 1;
    return;
  }
  ShowRect(FBounds.left(), FBounds.top(), FBounds.right(), FBounds.bottom());
}

// This maps x to FScale * x + width / 2 - FCenter.x * FScale, and y the same way with its sign
// flipped. For example, with centre (10, 20), scale 2 and a 600 x 400 view, (10, 20) lands on
// pixel (300, 200) and (10, 21) lands on (300, 198).
QTransform TMapView::Transform() const {
  return QTransform(FScale, 0, 0, -FScale, width() / 2.0 - FCenter.x() * FScale, height() / 2.0 + FCenter.y() * FScale);
}

// FScale is kept positive by every path that sets it, so this inversion always exists.
QPointF TMapView::ToWorld(const QPointF& aPoint) const { return Transform().inverted().map(aPoint); }
QPointF TMapView::ToScreen(const QPointF& aPoint) const { return Transform().map(aPoint); }

// Paths are mapped to device pixels before drawing, so pen widths and the 3-pixel markers do not
// grow with zoom. Markers are filled with the pen's colour.
void TMapView::Paint(QPainter& aPainter) {
  aPainter.setRenderHint(QPainter::Antialiasing);
  const QTransform transform = Transform();
  for (const TItem& item : FItems) {
    aPainter.setPen(item.Pen);
    aPainter.setBrush(item.Filled ? item.Brush : QBrush(Qt::NoBrush));
    if (!item.Path.isEmpty()) aPainter.drawPath(transform.map(item.Path));
    aPainter.setBrush(item.Pen.color());
    for (const QPointF& marker : item.Markers) aPainter.drawEllipse(transform.map(marker), 3, 3);
  }
}

// Draws the same content as a paint event onto white, at the widget's present size, without
// needing the widget to be shown.
QImage TMapView::Render() {
  QImage image(size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  Paint(painter);
  return image;
}

void TMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter);
}

void TMapView::mousePressEvent(QMouseEvent* anEvent) {
  if (anEvent->button() != Qt::LeftButton) return;
  FDragging = true;
  FDragStart = anEvent->position().toPoint();
}

void TMapView::mouseMoveEvent(QMouseEvent* anEvent) {
  if (!FDragging) return;
  const QPoint position = anEvent->position().toPoint();
  const QPoint delta = position - FDragStart;
  FDragStart = position;
  // Pixels are divided by the scale to get world units, and y is inverted because world y points
  // up. For example, dragging 10 pixels right at scale 2 moves the centre 5 units left, so the map
  // follows the cursor.
  FCenter -= QPointF(delta.x() / FScale, -delta.y() / FScale);
  update();
}

void TMapView::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

void TMapView::wheelEvent(QWheelEvent* anEvent) {
  const QPointF anchor = ToWorld(anEvent->position());
  // One wheel notch of 120 gives a factor of 1.2, and one notch back gives 1 / 1.2. The scale is
  // clamped to 1e-12 through 1e12.
  const double factor = std::pow(1.2, anEvent->angleDelta().y() / 120.0);
  FScale = std::clamp(FScale * factor, 1e-12, 1e12);
  // The point under the cursor stays where it is.
  const QPointF moved = ToWorld(anEvent->position());
  FCenter += anchor - moved;
  update();
}

void TMapView::resizeEvent(QResizeEvent*) {
  // A resize refits only until a view has been set. After that the centre and scale are kept.
  if (!FFitted) ZoomAll();
}
