#pragma once
// The device canvas of the painting helpers over a QPainter: pens, brushes (hatches and the translucency
// patterns), mix modes, background mode, clipping and blended fills, as the helpers expect of a device.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <vector>

#include "KorvanLib/Serial/GraphicUtils.h"

class QPainter;

// An RGB colour 0x00BBGGRR as a Qt colour (the high byte is ignored), and back.
QColor QColorOfRGB(TColor aColor);
TColor RGBOfQColor(const QColor& aColor);
// A system colour 0xFF0000nn resolved through the palette (an unknown index is black); other colours
// keep their low 24 bits.
TColor ResolveColor(TColor aColor, const QPalette& aPalette);
// The Qt font of a font record at its own point size: name, Bold, Italic, Underline, StrikeOut, and a
// fixed pitch.
QFont QFontOfAttrs(const TFontAttrsEx& aFont);

// Paints on the device of a QPainter. State the helpers set (pen, brush, background, text colour) takes
// effect when a figure is drawn, as on a device context; a pattern brush takes the text colour for its
// black bits and the background colour for its white ones.
class TQtDevCanvas : public TDevCanvas {
public:
  // System colours are resolved through aPalette.
  TQtDevCanvas(QPainter& aPainter, const QPalette& aPalette);
  explicit TQtDevCanvas(QPainter& aPainter);

  TDevPen Pen() const override { return FState.Pen; }
  void SetPen(const TDevPen& aPen) override { FState.Pen = aPen; }
  TDevBrush Brush() const override { return FState.Brush; }
  void SetBrush(const TDevBrush& aBrush) override { FState.Brush = aBrush; }
  TDevBackMode BackMode() const override { return FState.BackMode; }
  void SetBackMode(TDevBackMode aMode) override { FState.BackMode = aMode; }
  TColor BackColor() const override { return FState.BackColor; }
  void SetBackColor(TColor aColor) override { FState.BackColor = aColor; }
  TColor TextColor() const override { return FState.TextColor; }
  void SetTextColor(TColor aColor) override { FState.TextColor = aColor; }
  TColor ColorToRGB(TColor aColor) const override;
  void PolyPolygon(const TPolyPointList& aPolygons) override;
  void PolyPolyline(const TPolyPointList& aPolylines) override;
  // The device blends when its paint engine has constant opacity.
  bool CanAlphaBlend() const override;
  void SaveState() override;
  void RestoreState() override;
  void ClipToParts(const TPolyPointList& aParts, bool aAsPolylines) override;
  void AlphaFill(const TRect& aRect, TColor anRGB, uint8_t anAlpha) override;

  QPainter& Painter() { return FPainter; }

private:
  struct TState {
    TDevPen Pen{0, 0, psSolid, pmCopy};
    TDevBrush Brush{bsSolid, 0xFFFFFF};
    TDevBackMode BackMode = dbmOpaque;
    TColor BackColor = 0xFFFFFF;
    TColor TextColor = 0;
  };

  // Sets the painter's pen, brush, background and composition for one figure; False when the mix mode
  // leaves the device as it is.
  bool Realize(bool aWithBrush);

  QPainter& FPainter;
  QPalette FPalette;
  TState FState;
  std::vector<TState> FSaved;
};
