/*
 * Builds the three-tab styling dialog: a visibility scale range with a comment, fill settings, and
 * outline settings, each page a plain widget laid out on a grid or a column. Small helpers in the
 * anonymous namespace make the repeated float editors, palettes and "other colour" buttons, each
 * with one fixed configuration and an object name. The constructor only creates and places widgets
 * and wires the button box to CloseModal with mrOk or mrCancel. It puts no style values into the
 * widgets and reads none back, so callers fill and read the public widget pointers themselves.
 */
#include "shell/dialogs/StylingForms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Libraries/Controls/GraphicComponents.h"
#include "shell/dialogs/StyleGrids.h"

namespace {

// Every float editor made here shows whole numbers only (precision 0, zeros kept) and marks bad
// input with an indicator and red text. It carries messages for non-numbers, negatives and values
// below its minimum or above its maximum. %TEXTVALUE%, %MINVALUE% and %MAXVALUE% are placeholders
// in those templates, left for the editor to fill in.
TFloatEdit* NewFloatEdit(QWidget* aParent, const char* aName) {
  auto* edit = new TFloatEdit(aParent);
  edit->setObjectName(QString::fromLatin1(aName));
  edit->SetOptions(FloatEditorOption(feoShowErrorIndicatorOnError) | FloatEditorOption(feoChangeTextColorOnError));
  edit->SetErrorFontColor(Qt::red);
  edit->SetPrecision(0);
  edit->SetTruncZeros(false);
  edit->SetErrorTemplateNotNumber("Введенное значение не является числом");
  edit->SetErrorTemplateSigned("Число должно быть больше или равно нулю");
  edit->SetErrorTemplateLessMin("Введенное число \"%TEXTVALUE%\" меньше допустимого значения \"%MINVALUE%\"");
  edit->SetErrorTemplateLargeMax("Введенное число \"%TEXTVALUE%\" больше допустимого значения \"%MAXVALUE%\"");
  return edit;
}

// Four colour columns in a fixed 112 px square, the same width as the style grids placed beside
// the palettes.
TColorPalette* NewPalette(QWidget* aParent, const char* aName) {
  auto* palette = new TColorPalette(aParent);
  palette->setObjectName(QString::fromLatin1(aName));
  palette->SetColCount(4);
  palette->setFixedSize(112, 112);
  return palette;
}

QPushButton* NewOtherButton(QWidget* aParent, const char* aName) {
  // No handler is connected here; the caller wires the click.
  auto* button = new QPushButton(QStringLiteral("Другой..."), aParent);
  button->setObjectName(QString::fromLatin1(aName));
  return button;
}

// Label texts are Cyrillic literals, so they are decoded as UTF-8; the Latin-1 conversion used for
// object names would garble them.
QLabel* Label(const char* aText, QWidget* aParent) { return new QLabel(QString::fromUtf8(aText), aParent); }

} // namespace

TStylingForm::TStylingForm(QWidget* aParent) : TExForm(aParent) {
  setObjectName(QStringLiteral("StylingForm"));
  setFixedSize(348, 490);
  PageControl = new QTabWidget(this);

  // Visibility range and comment.
  auto* method = new QWidget(PageControl);
  // Both edits hold the denominator N of a scale 1:N, the lower and upper limits of the range.
  auto* range = new QGroupBox(QStringLiteral("Диапазон масштабов видимости"), method);
  VisibleFromFloatEdit = NewFloatEdit(range, "VisibleFromFloatEdit");
  VisibleToFloatEdit = NewFloatEdit(range, "VisibleToFloatEdit");
  auto* rangeLayout = new QGridLayout(range);
  rangeLayout->addWidget(Label("от    1:", range), 0, 0);
  rangeLayout->addWidget(VisibleFromFloatEdit, 0, 1);
  rangeLayout->addWidget(Label("до    1:", range), 1, 0);
  rangeLayout->addWidget(VisibleToFloatEdit, 1, 1);
  CommentMemo = new QPlainTextEdit(method);
  CommentMemo->setObjectName(QStringLiteral("CommentMemo"));
  auto* methodLayout = new QVBoxLayout(method);
  methodLayout->addWidget(range);
  methodLayout->addWidget(Label("Комментарий:", method));
  methodLayout->addWidget(CommentMemo);
  PageControl->addTab(method, QStringLiteral("Метод"));

  // Fill: hatch, background and hatch colours, transparency.
  auto* fill = new QWidget(PageControl);
  BrushStyleGrid = new TBrushStyleGrid(fill);
  BrushStyleGrid->setObjectName(QStringLiteral("BrushStyleGrid"));
  BrushStyleGrid->SetColCount(2);
  // 0xFFFFFF is white and 0 is black in either byte order, so the grid starts with white
  // background and black hatching, and bsClear selects no hatching.
  BrushStyleGrid->SetBackColor(0xFFFFFF);
  BrushStyleGrid->SetHatchColor(0);
  BrushStyleGrid->SetStyle(bsClear);
  BrushStyleGrid->setFixedSize(112, 224);
  BrushBackgroundColorPalette = NewPalette(fill, "BrushBackgroundColorPalette");
  BrushBackgroundOtherColorButton = NewOtherButton(fill, "BrushBackgroundOtherColorButton");
  BrushHatchColorPalette = NewPalette(fill, "BrushHatchColorPalette");
  BrushHatchOtherColorButton = NewOtherButton(fill, "BrushHatchOtherColorButton");
  TransparencyComboBox = new QComboBox(fill);
  TransparencyComboBox->setObjectName(QStringLiteral("TransparencyComboBox"));
  // Index 0 is solid and index 1 fully transparent. From index 2 the transparency falls by 10% per
  // step, 90% at index 2 down to 10% at index 10, with index 6 the half-transparent entry. So for
  // i ≥ 2 the percentage is 110 − 10·i; for example, index 4 gives 70%.
  for (const char* level : {"Сплошной", "Прозрачный", "90% прозрачности", "80% прозрачности", "70% прозрачности",
                            "60% прозрачности", "Полупрозрачный", "40% прозрачности", "30% прозрачности",
                            "20% прозрачности", "10% прозрачности"})
    TransparencyComboBox->addItem(QString::fromUtf8(level));
  TransparencyComboBox->setCurrentIndex(0);
  auto* fillLayout = new QGridLayout(fill);
  fillLayout->addWidget(Label("Штриховка:", fill), 0, 0);
  // Spans rows 1 to 4 of column 0, beside the background palette, its button, the hatch label and
  // the hatch palette; top alignment keeps the fixed 224 px grid at the top of that span.
  fillLayout->addWidget(BrushStyleGrid, 1, 0, 4, 1, Qt::AlignTop);
  fillLayout->addWidget(Label("Цвет фона:", fill), 0, 1);
  fillLayout->addWidget(BrushBackgroundColorPalette, 1, 1);
  fillLayout->addWidget(BrushBackgroundOtherColorButton, 2, 1);
  fillLayout->addWidget(Label("Цвет штрихов:", fill), 3, 1);
  fillLayout->addWidget(BrushHatchColorPalette, 4, 1);
  fillLayout->addWidget(BrushHatchOtherColorButton, 5, 1);
  // The transparency label and box span both columns below the palettes.
  fillLayout->addWidget(Label("Прозрачность фона:", fill), 6, 0, 1, 2);
  fillLayout->addWidget(TransparencyComboBox, 7, 0, 1, 2);
  PageControl->addTab(fill, QStringLiteral("Закраска"));

  // Outline: pen style, colour, width and the scale the width applies at.
  auto* outline = new QWidget(PageControl);
  PenStyleGrid = new TPenStyleGrid(outline);
  PenStyleGrid->setObjectName(QStringLiteral("PenStyleGrid"));
  PenStyleGrid->SetColCount(1);
  PenStyleGrid->setFixedSize(112, 168);
  PenColorPalette = NewPalette(outline, "PenColorPalette");
  PenOtherColorButton = NewOtherButton(outline, "PenOtherColorButton");
  // Width in millimetres, paired with the scale denominator in PenZoomScaleFloatEdit.
  PenWeigthFloatEdit = NewFloatEdit(outline, "PenWeigthFloatEdit");
  PenZoomScaleFloatEdit = NewFloatEdit(outline, "PenZoomScaleFloatEdit");
  auto* outlineLayout = new QGridLayout(outline);
  outlineLayout->addWidget(Label("Стиль:", outline), 0, 0);
  outlineLayout->addWidget(PenStyleGrid, 1, 0, 3, 1, Qt::AlignTop);
  outlineLayout->addWidget(Label("Цвет:", outline), 0, 1);
  outlineLayout->addWidget(PenColorPalette, 1, 1);
  outlineLayout->addWidget(PenOtherColorButton, 2, 1);
  outlineLayout->addWidget(Label("Ширина (мм):", outline), 4, 0);
  outlineLayout->addWidget(PenWeigthFloatEdit, 4, 1);
  outlineLayout->addWidget(Label("Для масштаба:", outline), 5, 0);
  // Created without a parent; addLayout below makes it a child of the grid layout.
  auto* scaleRow = new QHBoxLayout;
  scaleRow->addWidget(Label("1:", outline));
  scaleRow->addWidget(PenZoomScaleFloatEdit);
  outlineLayout->addLayout(scaleRow, 5, 1);
  PageControl->addTab(outline, QStringLiteral("Окантовка"));
  // Opens on the first page, not on the last tab added.
  PageControl->setCurrentIndex(0);

  auto* buttons = new QDialogButtonBox(this);
  OkButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  CancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  // OK and Cancel end the modal run through CloseModal with mrOk or mrCancel; OkButton and
  // CancelButton stay reachable so callers can adjust them.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { CloseModal(mrOk); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { CloseModal(mrCancel); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  layout->addWidget(buttons);
}
