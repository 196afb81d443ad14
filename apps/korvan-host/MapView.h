#pragma once
// The map view of the stand-in host: draws every vector map of the open project (closed parts filled
// with their style's brush and outlined with its pen, arcs as arcs from their convexities, single
// vertices as markers), with pan (drag), zoom (wheel), navigation to a rectangle and partial repaints.

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/HostApplication.h"

class TMapView : public QWidget {
public:
  explicit TMapView(QWidget* aParent = nullptr);

  // Reads the shapes of the application's open project anew (nothing without a database or project)
  // and repaints the view, or only its part over a world rectangle that is not null.
  void Reload(IKorvanApplication& anApplication, THostDb* aDb, const QRectF& aWorldRect = QRectF());
  // Fits the world rectangle into the view.
  void ShowRect(double anX1, double anY1, double anX2, double anY2);
  // Centres the view on the world rectangle; with knmAlwaysScale fits it, with knmScaleIfNeed fits it
  // only when it does not fit at the present scale.
  void NavigateTo(double anX1, double anY1, double anX2, double anY2, int32_t aMode);
  // Repaints the part of the view over a world rectangle.
  void InvalidateWorldRect(double anX1, double anY1, double anX2, double anY2);
  // Fits everything drawn into the view.
  void ZoomAll();
  double Scale() const { return FScale; }
  QPointF Center() const { return FCenter; }
  // The map drawn into an image of the view's size.
  QImage Render();

  int ShapeCount() const { return static_cast<int>(FItems.size()); }
  // World coordinates of a point of the view.
  QPointF ToWorld(const QPointF& aPoint) const;
  QPointF ToScreen(const QPointF& aPoint) const;

protected:
  void paintEvent(QPaintEvent* anEvent) override;
  void mousePressEvent(QMouseEvent* anEvent) override;
  void mouseMoveEvent(QMouseEvent* anEvent) override;
  void mouseReleaseEvent(QMouseEvent* anEvent) override;
  void wheelEvent(QWheelEvent* anEvent) override;
  void resizeEvent(QResizeEvent* anEvent) override;

private:
  struct TItem {
    QPainterPath Path; // world coordinates
    std::vector<QPointF> Markers;
    QPen Pen;
    QBrush Brush;
    bool Filled = false;
  };

  void Paint(QPainter& aPainter);
  QTransform Transform() const;

  std::vector<TItem> FItems;
  QRectF FBounds;
  QPointF FCenter;
  double FScale = 1;
  bool FFitted = false;
  QPoint FDragStart;
  bool FDragging = false;
};

// Appends one part to a path: straight edges as lines, edges with a convexity (tan of a quarter of the
// sweep, positive counter-clockwise) as circular arcs; a closed part gets its closing edge.
void AddPartToPath(QPainterPath& aPath, const THostPart& aPart);
