/*
 * Turns the device-canvas calls into QPainter calls. Colours 0x00BBGGRR, or system indices
 * 0xFF0000nn resolved through a palette, become QColors; mix modes become Qt raster operations;
 * brush styles become hatches or 8×8 pattern images; point lists with per-part counts become
 * polygons or paths. The setters only store values in FState, and Realize pushes pen, background
 * and brush to the painter just before PolyPolygon or PolyPolyline draws. SaveState and
 * RestoreState push and pop FSaved together with the painter's own save and restore, so the two
 * stacks stay in step.
 */
#include "shell/paint/QtDevCanvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>

namespace {

// A colour whose top three bytes equal this is a system colour, and its low byte indexes
// kSystemRoles.
constexpr uint32_t kSystemColorBase = 0xFF000000u;

struct TSystemRole {
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
};

// The palette colour that stands for each system colour index.
constexpr TSystemRole kSystemRoles[] = {
    {QPalette::Active, QPalette::Button},          // 0 scroll bar
    {QPalette::Active, QPalette::Dark},            // 1 desktop
    {QPalette::Active, QPalette::Highlight},       // 2 active caption
    {QPalette::Inactive, QPalette::Mid},           // 3 inactive caption
    {QPalette::Active, QPalette::Window},          // 4 menu
    {QPalette::Active, QPalette::Base},            // 5 window
    {QPalette::Active, QPalette::WindowText},      // 6 window frame
    {QPalette::Active, QPalette::WindowText},      // 7 menu text
    {QPalette::Active, QPalette::Text},            // 8 window text
    {QPalette::Active, QPalette::HighlightedText}, // 9 caption text
    {QPalette::Active, QPalette::Window},          // 10 active border
    {QPalette::Inactive, QPalette::Window},        // 11 inactive border
    {QPalette::Active, QPalette::Mid},             // 12 application workspace
    {QPalette::Active, QPalette::Highlight},       // 13 highlight
    {QPalette::Active, QPalette::HighlightedText}, // 14 highlight text
    {QPalette::Active, QPalette::Button},          // 15 button face
    {QPalette::Active, QPalette::Dark},            // 16 button shadow
    {QPalette::Disabled, QPalette::Text},          // 17 grey text
    {QPalette::Active, QPalette::ButtonText},      // 18 button text
    {QPalette::Inactive, QPalette::WindowText},    // 19 inactive caption text
    {QPalette::Active, QPalette::Light},           // 20 button highlight
    {QPalette::Active, QPalette::Shadow},          // 21 dark shadow
    {QPalette::Active, QPalette::Midlight},        // 22 light
    {QPalette::Active, QPalette::ToolTipText},     // 23 info text
    {QPalette::Active, QPalette::ToolTipBase},     // 24 info background
};

QPainter::CompositionMode CompositionOf(uint8_t aMode) {
  switch (aMode) {
  case pmNot: return QPainter::RasterOp_NotDestination;
  case pmNotCopy: return QPainter::RasterOp_NotSource;
  case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
  case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
  case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
  case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
  case pmMerge: return QPainter::RasterOp_SourceOrDestination;
  case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
  case pmMask: return QPainter::RasterOp_SourceAndDestination;
  case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
  case pmXor: return QPainter::RasterOp_SourceXorDestination;
  case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
  default: return QPainter::CompositionMode_SourceOver; // Black, White, Copy and modes outside the table
  }
}

// Black and White draw in their colour whatever the pen's.
QColor ModeColor(uint8_t aMode, const QColor& aColor) {
  if (aMode == pmBlack) return Qt::black;
  if (aMode == pmWhite) return Qt::white;
  return aColor;
}

Qt::BrushStyle HatchOf(uint8_t aStyle) {
  switch (aStyle) {
  case bsHorizontal: return Qt::HorPattern;
  case bsVertical: return Qt::VerPattern;
  case bsFDiagonal: return Qt::FDiagPattern;
  case bsBDiagonal: return Qt::BDiagPattern;
  case bsCross: return Qt::CrossPattern;
  case bsDiagCross: return Qt::DiagCrossPattern;
  default: return Qt::SolidPattern;
  }
}

// Reads aCount points from index aStart without a bounds check, so the caller keeps aStart +
// aCount within the point list.
QPolygon PartPolygon(const TPolyPointList& aParts, int32_t aStart, int32_t aCount) {
  QPolygon polygon(aCount);
  for (int32_t i = 0; i < aCount; ++i) {
    const TPoint& p = aParts.Points()[aStart + i];
    polygon.setPoint(i, p.X, p.Y);
  }
  return polygon;
}

// Parts are consecutive runs of points: counts [3, 4] take points 0–2, then 3–6. With the odd-even
// fill rule, a part lying inside another leaves a hole.
QPainterPath PartsPath(const TPolyPointList& aParts, bool aClosed) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  int32_t start = 0;
  for (int32_t i = 0; i < aParts.CountsCount(); ++i) {
    const int32_t count = aParts.Count(i);
    const QPolygon polygon = PartPolygon(aParts, start, count);
    path.addPolygon(QPolygonF(polygon));
    if (aClosed) path.closeSubpath();
    start += count;
  }
  return path;
}

// QGuiApplication::palette is only asked when a GUI application exists; otherwise a
// default-constructed palette serves.
QPalette DefaultPalette() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette(); }

} // namespace

// For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
QColor QColorOfRGB(TColor aColor) {
  const auto value = static_cast<uint32_t>(aColor);
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>((value >> 16) & 0xFF));
}

TColor RGBOfQColor(const QColor& aColor) {
  return static_cast<TColor>(static_cast<uint32_t>(aColor.red()) | static_cast<uint32_t>(aColor.green()) << 8 |
                             static_cast<uint32_t>(aColor.blue()) << 16);
}

TColor ResolveColor(TColor aColor, const QPalette& aPalette) {
  const auto value = static_cast<uint32_t>(aColor);
  // The mask keeps the low byte out of the test, so 0xFF01000D is not a system colour and yields
  // 0x01000D.
  if ((value & 0xFFFFFF00u) != kSystemColorBase) return static_cast<TColor>(value & 0xFFFFFF);
  const uint32_t index = value & 0xFF;
  // 0xFF00000D gives index 13, the active Highlight, while 0xFF000020 gives index 32, past the 25
  // entries, and so black.
  if (index >= std::size(kSystemRoles)) return 0;
  const TSystemRole& role = kSystemRoles[index];
  return RGBOfQColor(aPalette.color(role.Group, role.Role));
}

QFont QFontOfAttrs(const TFontAttrsEx& aFont) {
  QFont font(QString::fromStdString(FontName(aFont)));
  // A negative size counts by its magnitude, and zero becomes one point, since Qt refuses a point
  // size below 1.
  font.setPointSize(std::max(1, std::abs(static_cast<int>(aFont.Size))));
  font.setBold(aFont.Style & fsBold);
  font.setItalic(aFont.Style & fsItalic);
  font.setUnderline(aFont.Style & fsUnderline);
  font.setStrikeOut(aFont.Style & fsStrikeOut);
  if (aFont.Pitch == fpFixed) {
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
  }
  return font;
}

TQtDevCanvas::TQtDevCanvas(QPainter& aPainter, const QPalette& aPalette) : FPainter(aPainter), FPalette(aPalette) {}

TQtDevCanvas::TQtDevCanvas(QPainter& aPainter) : TQtDevCanvas(aPainter, DefaultPalette()) {}

// Unlike ResolveColor, a plain colour comes back unchanged with its high byte; QColorOfRGB ignores
// that byte afterwards.
TColor TQtDevCanvas::ColorToRGB(TColor aColor) const {
  return (static_cast<uint32_t>(aColor) & 0xFFFFFF00u) == kSystemColorBase ? ResolveColor(aColor, FPalette) : aColor;
}

bool TQtDevCanvas::Realize(bool aWithBrush) {
  const TDevPen& pen = FState.Pen;
  if (pen.Mode == pmNop) return false;
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  FPainter.setCompositionMode(CompositionOf(pen.Mode));

  if (pen.Style == psClear) {
    FPainter.setPen(Qt::NoPen);
  } else {
    QPen qpen(ModeColor(pen.Mode, QColorOfRGB(ColorToRGB(pen.Color))));
    // A negative width is clamped to 0, which Qt draws as a cosmetic pen one pixel wide.
    qpen.setWidth(std::max(0, pen.Width));
    qpen.setCapStyle(Qt::RoundCap);
    qpen.setJoinStyle(Qt::RoundJoin);
    switch (pen.Style) {
    case psDash: qpen.setStyle(Qt::DashLine); break;
    case psDot: qpen.setStyle(Qt::DotLine); break;
    case psDashDot: qpen.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: qpen.setStyle(Qt::DashDotDotLine); break;
    // Qt measures dash patterns in pen widths, so {1, 1} alternates one dash and one gap of that
    // width.
    case psAlternate: qpen.setDashPattern({1, 1}); break;
    default: qpen.setStyle(Qt::SolidLine); break; // Solid, InsideFrame, UserStyle and styles outside the table
    }
    FPainter.setPen(qpen);
  }

  const TDevBrush& brush = FState.Brush;
  // A pattern brush carries both its colours; Qt's opaque mode would mix the pattern up with the mode.
  const bool opaque = FState.BackMode == dbmOpaque && !(aWithBrush && brush.Pattern != 0);
  FPainter.setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
  // The background colour is set even in transparent mode, because opaque drawing of hatch gaps
  // takes it from here.
  FPainter.setBackground(QBrush(QColorOfRGB(ColorToRGB(FState.BackColor))));

  // A pattern wins over bsClear; only a clear style without a pattern, or a figure drawn without a
  // brush, leaves the brush empty.
  if (!aWithBrush || (brush.Style == bsClear && brush.Pattern == 0)) {
    FPainter.setBrush(Qt::NoBrush);
  } else if (brush.Pattern != 0) {
    // Bit 7 of each row is the leftmost pixel, and a set bit takes the background colour: a row
    // 0x80 paints x = 0 in the background colour and x = 1 to 7 in the text colour.
    const uint8_t* rows = HollowPattern(brush.Pattern);
    const QRgb black = QColorOfRGB(ColorToRGB(FState.TextColor)).rgb();
    const QRgb white = QColorOfRGB(ColorToRGB(FState.BackColor)).rgb();
    QImage pattern(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        pattern.setPixel(x, y, (rows[y] >> (7 - x)) & 1 ? white : black);
    FPainter.setBrush(QBrush(pattern));
  } else {
    const QColor color = ModeColor(pen.Mode, QColorOfRGB(ColorToRGB(brush.Color)));
    // Styles ordered after bsDiagCross become solid; HatchOf also turns any style it does not list
    // into solid.
    FPainter.setBrush(QBrush(color, brush.Style <= bsDiagCross ? HatchOf(brush.Style) : Qt::SolidPattern));
  }
  // The origin is fixed at 0,0 so that patterns and hatches line up across figures wherever each
  // one starts.
  FPainter.setBrushOrigin(0, 0);
  return true;
}

void TQtDevCanvas::PolyPolygon(const TPolyPointList& aPolygons) {
  // The emptiness test comes first, so an empty list leaves the painter's pen, brush and mode
  // untouched.
  if (aPolygons.CountsCount() == 0 || !Realize(true)) return;
  FPainter.drawPath(PartsPath(aPolygons, true));
}

void TQtDevCanvas::PolyPolyline(const TPolyPointList& aPolylines) {
  if (aPolylines.CountsCount() == 0 || !Realize(false)) return;
  int32_t start = 0;
  for (int32_t i = 0; i < aPolylines.CountsCount(); ++i) {
    const int32_t count = aPolylines.Count(i);
    // Each part is drawn as its own polyline, so the last point of one part is never joined to the
    // first of the next.
    FPainter.drawPolyline(PartPolygon(aPolylines, start, count));
    start += count;
  }
}

bool TQtDevCanvas::CanAlphaBlend() const {
  const QPaintEngine* engine = FPainter.paintEngine();
  return engine && engine->hasFeature(QPaintEngine::ConstantOpacity);
}

void TQtDevCanvas::SaveState() {
  FSaved.push_back(FState);
  FPainter.save();
}

void TQtDevCanvas::RestoreState() {
  // An unmatched restore does nothing at all, not even painter.restore, so it cannot pop a painter
  // save that the canvas did not make.
  if (FSaved.empty()) return;
  FState = FSaved.back();
  FSaved.pop_back();
  FPainter.restore();
}

void TQtDevCanvas::ClipToParts(const TPolyPointList& aParts, bool aAsPolylines) {
  const QPainterPath path = PartsPath(aParts, !aAsPolylines);
  // The first clip replaces any clip, and later clips intersect with it, so clipping only narrows
  // until RestoreState brings back the painter's saved clip.
  FPainter.setClipPath(path, FPainter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// The rectangle's Right and Bottom are exclusive: Left 10, Right 20 fills a width of 10. anRGB is
// taken as a plain colour, with no system-colour lookup. SourceOver, inside save and restore,
// keeps the raster operation from the last Realize out of the blend and leaves it in place for
// later figures.
void TQtDevCanvas::AlphaFill(const TRect& aRect, TColor anRGB, uint8_t anAlpha) {
  if (aRect.Right <= aRect.Left || aRect.Bottom <= aRect.Top) return;
  FPainter.save();
  FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QColor color = QColorOfRGB(anRGB);
  color.setAlpha(anAlpha);
  FPainter.fillRect(QRect(aRect.Left, aRect.Top, aRect.Right - aRect.Left, aRect.Bottom - aRect.Top), color);
  FPainter.restore();
}
