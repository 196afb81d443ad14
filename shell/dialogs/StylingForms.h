#pragma once
// The styling dialog of one style: visibility range and comment, fill, and outline. It is a frame: nothing
// is loaded into it or read from it.

#include "Libraries/Controls/FormUtils.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TBrushStyleGrid;
class TColorPalette;
class TFloatEdit;
class TPenStyleGrid;

class TStylingForm : public TExForm {
public:
  explicit TStylingForm(QWidget* aParent = nullptr);

  QTabWidget* PageControl;
  // "Метод"
  TFloatEdit* VisibleFromFloatEdit;
  TFloatEdit* VisibleToFloatEdit;
  QPlainTextEdit* CommentMemo;
  // "Закраска"
  TBrushStyleGrid* BrushStyleGrid;
  TColorPalette* BrushBackgroundColorPalette;
  QPushButton* BrushBackgroundOtherColorButton;
  TColorPalette* BrushHatchColorPalette;
  QPushButton* BrushHatchOtherColorButton;
  QComboBox* TransparencyComboBox;
  // "Окантовка"
  TPenStyleGrid* PenStyleGrid;
  TColorPalette* PenColorPalette;
  QPushButton* PenOtherColorButton;
  TFloatEdit* PenWeigthFloatEdit;
  TFloatEdit* PenZoomScaleFloatEdit;

  QPushButton* OkButton;
  QPushButton* CancelButton;
};
