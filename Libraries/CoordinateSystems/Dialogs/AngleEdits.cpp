/*
 * Shows one angle in three child editors, one per notation, and only the editor for the entry
 * chosen in the list is visible. When the visible editor changes, its value is read back in
 * radians and written into the other two, under FPreventEvents so that their own change signals do
 * not loop back. TFlagScope sets that guard and restores its earlier value. The list's entries and
 * the degree mask are installed on the first Show, and again on the first Show after a change of
 * parent. LayoutParts stacks the three editors in one rectangle on the left and puts the list to
 * the right.
 */
#include "Libraries/CoordinateSystems/Dialogs/AngleEdits.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <numbers>

#include "Libraries/Controls/FormUtils.h"
#include "Libraries/Controls/GraphicComponents.h"

namespace {

// Degrees in one radian, about 57.2958; dividing by it turns degrees into radians, so 90 gives
// about 1.5708.
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

// '#' a digit or sign, '0' an optional digit; empty positions show as '0'.
const QString kDegreeMask = QString::fromUtf8("#000°00'00\";0");

// Entries of the list in their order, with the notation each stands for.
struct TViewEntry {
  const char* Caption;
  TAngleViewType ViewType;
};
// CreateWindow selects index 2, which is the degrees entry here. ViewType reads each entry's data
// rather than its index, so a reordering only needs that index changed.
constexpr TViewEntry kViewEntries[] = {
    {"Градусы (дес.)", avtDecimalDegree},
    {"Радианы", avtRadian},
    {"Градусы", avtDegree},
};

// Lets a guard restore a flag on every way out.
class TFlagScope {
public:
  // The saved value is restored, not false, so a scope opened while the flag is already set leaves
  // it set on exit.
  explicit TFlagScope(bool& aFlag) : FFlag(aFlag), FOld(aFlag) { FFlag = true; }
  ~TFlagScope() { FFlag = FOld; }

private:
  bool& FFlag;
  bool FOld;
};

} // namespace

TCustomAngleEdit::TCustomAngleEdit(QWidget* aParent)
    : QWidget(aParent), FDecimalDegreeEditor(new TFloatEdit(this)), FDegreeEditor(new QLineEdit(this)),
      FRadianEditor(new TFloatEdit(this)), FViewTypeBox(new QComboBox(this)) {
  // All three editors start hidden; ViewChanged shows the right one once the list has entries.
  for (QWidget* editor : {static_cast<QWidget*>(FDecimalDegreeEditor), static_cast<QWidget*>(FDegreeEditor),
                          static_cast<QWidget*>(FRadianEditor)})
    editor->hide();
  // The float editors' callbacks do not check the guard here because EditorChanged checks it first
  // thing.
  FDecimalDegreeEditor->SetOnChange([this](TObject*) { EditorChanged(); });
  FRadianEditor->SetOnChange([this](TObject*) { EditorChanged(); });
  connect(FDegreeEditor, &QLineEdit::textChanged, this, [this] {
    if (!FPreventEvents) EditorChanged();
  });
  // Clearing and refilling the list in CreateWindow fire this signal under the guard, so
  // CreateWindow calls ViewChanged itself.
  connect(FViewTypeBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!FPreventEvents) ViewChanged();
  });
  const int listWidth = FViewTypeBox->sizeHint().width();
  // The first size is one float editor plus the list; LayoutParts then recomputes the parts'
  // geometry from the widget's width.
  resize(FDecimalDegreeEditor->sizeHint().width() + listWidth, FViewTypeBox->sizeHint().height());
  SetPrecision(14);
  {
    // ShowZero writes into editors whose change handlers would otherwise run EditorChanged and
    // FOnChange.
    TFlagScope prevent(FPreventEvents);
    ShowZero();
  }
  LayoutParts();
}

void TCustomAngleEdit::ShowZero() {
  WriteDegreeText(0, FAngleFormat);
  FDecimalDegreeEditor->SetValue(0);
  FRadianEditor->SetValue(0);
}

// The list's entries and the mask come with the window, so every window starts in degrees, minutes
// and seconds, and a view chosen before it has nothing to select.
void TCustomAngleEdit::CreateWindow() {
  // Set first, so the Show that follows does not build the window again.
  FWindowCreated = true;
  {
    TFlagScope prevent(FPreventEvents);
    // The shown text is read before the mask is set and written back after, so the angle on
    // display survives the mask change.
    const QString shown = FDegreeEditor->displayText();
    FDegreeEditor->setInputMask(kDegreeMask);
    FDegreeEditor->setText(shown);
    FViewTypeBox->clear();
    for (const TViewEntry& entry : kViewEntries) FViewTypeBox->addItem(QStr(entry.Caption), int(entry.ViewType));
    FViewTypeBox->setCurrentIndex(2);
    // A value set before the window existed is kept; otherwise all three editors show 0.
    if (!FValueInitialized) ShowZero();
    // Called here because the guard blocked the list's signal; with the guard set it also does not
    // fire FOnViewChange.
    ViewChanged();
  }
  // Runs after the entries exist, so the list width is measured from their captions and not taken
  // from the fallback.
  LayoutParts();
}

bool TCustomAngleEdit::event(QEvent* anEvent) {
  // Qt makes a widget's window anew when it is shown after a change of parent.
  if (anEvent->type() == QEvent::ParentChange) FWindowCreated = false;
  if (anEvent->type() == QEvent::Show && !FWindowCreated) CreateWindow();
  return QWidget::event(anEvent);
}

std::string TCustomAngleEdit::DegreeText() const {
  std::string text = StdStr(FDegreeEditor->displayText());
  // Each space becomes '0', so a blank position such as the one in "+ 5" is read as "+05".
  std::replace(text.begin(), text.end(), ' ', '0');
  return text;
}

void TCustomAngleEdit::WriteDegreeText(double aRadians, TAngleFormat aFormat) {
  FDegreeEditor->setText(QStr(AngleToStr(aRadians, aFormat, true)));
}

double TCustomAngleEdit::AsRadian() const {
  if (!IsValidValue()) throw EConvertError(GetErrorText());
  switch (ViewType()) {
  case avtDecimalDegree: return FDecimalDegreeEditor->Value() / kDegreesPerRadian;
  case avtRadian: return FRadianEditor->Value();
  default: {
    std::string text = DegreeText();
    // A leading '+' is dropped before parsing; a leading '-' is kept.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    return StrToAngle(text);
  }
  }
}

void TCustomAngleEdit::SetAsRadian(double aValue) {
  // All three editors are written under the guard, so setting a value from code runs neither
  // EditorChanged nor FOnChange.
  TFlagScope prevent(FPreventEvents);
  FDecimalDegreeEditor->SetValue(aValue * kDegreesPerRadian);
  WriteDegreeText(aValue, FAngleFormat);
  FRadianEditor->SetValue(aValue);
  // Stops CreateWindow from overwriting this value with zeros.
  FValueInitialized = true;
  UpdateViewTypeBoxEnabled();
}

double TCustomAngleEdit::AsDegree() const { return AsRadian() * kDegreesPerRadian; }

void TCustomAngleEdit::SetAsDegree(double aValue) { SetAsRadian(aValue / kDegreesPerRadian); }

TAngleViewType TCustomAngleEdit::ViewType() const {
  const int index = FViewTypeBox->currentIndex();
  // currentIndex is -1 while the list is empty, which reads as avtDegree.
  return index < 0 ? avtDegree : static_cast<TAngleViewType>(FViewTypeBox->itemData(index).toInt());
}

void TCustomAngleEdit::SetViewType(TAngleViewType aValue) {
  const int index = FViewTypeBox->findData(int(aValue));
  // setCurrentIndex fires the list's signal, which runs ViewChanged and so FOnViewChange.
  if (index >= 0) FViewTypeBox->setCurrentIndex(index);
}

void TCustomAngleEdit::ViewChanged() {
  const TAngleViewType view = ViewType();
  FDecimalDegreeEditor->setVisible(view == avtDecimalDegree);
  FRadianEditor->setVisible(view == avtRadian);
  FDegreeEditor->setVisible(view == avtDegree);
  UpdateViewTypeBoxEnabled();
  if (!FPreventEvents && FOnViewChange) FOnViewChange(nullptr);
}

bool TCustomAngleEdit::ViewTypeBoxVisible() const { return !FViewTypeBox->isHidden(); }

void TCustomAngleEdit::SetViewTypeBoxVisible(bool aValue) {
  if (aValue == ViewTypeBoxVisible()) return;
  FViewTypeBox->setVisible(aValue);
  LayoutParts();
}

void TCustomAngleEdit::SetAngleFormat(TAngleFormat aValue) {
  if (aValue == FAngleFormat) return;
  // The masked text keeps the angle it shows, written anew; a value that is not valid raises.
  const double value = AsRadian();
  {
    TFlagScope prevent(FPreventEvents);
    WriteDegreeText(value, FAngleFormat);
  }
  FAngleFormat = aValue;
}

// Both float editors always get the same precision, so reading one of them is enough.
int TCustomAngleEdit::Precision() const { return FRadianEditor->Precision(); }

void TCustomAngleEdit::SetPrecision(int aValue) {
  FDecimalDegreeEditor->SetPrecision(aValue);
  FRadianEditor->SetPrecision(aValue);
}

void TCustomAngleEdit::SetDistance(int aValue) {
  QEL_ASSERT(aValue >= 0, "TCustomAngleEdit: negative distance");
  if (aValue == FDistance) return;
  FDistance = aValue;
  LayoutParts();
}

QColor TCustomAngleEdit::EditorColor() const { return FRadianEditor->palette().color(QPalette::Base); }

void TCustomAngleEdit::SetEditorColor(const QColor& aColor) {
  for (QWidget* part : std::initializer_list<QWidget*>{FDecimalDegreeEditor, FDegreeEditor, FRadianEditor, FViewTypeBox}) {
    QPalette palette = part->palette();
    palette.setColor(QPalette::Base, aColor);
    part->setPalette(palette);
  }
}

Qt::CursorShape TCustomAngleEdit::Cursor() const { return FDecimalDegreeEditor->cursor().shape(); }

void TCustomAngleEdit::SetCursor(Qt::CursorShape aCursor) {
  for (QWidget* part : std::initializer_list<QWidget*>{this, FDecimalDegreeEditor, FDegreeEditor, FRadianEditor, FViewTypeBox})
    part->setCursor(aCursor);
}

// Enabled reads the decimal editor. SetEnabled sets all three editors, and the list follows
// through UpdateViewTypeBoxEnabled, which also depends on validity.
bool TCustomAngleEdit::Enabled() const { return FDecimalDegreeEditor->isEnabled(); }

void TCustomAngleEdit::SetEnabled(bool aValue) {
  FDecimalDegreeEditor->setEnabled(aValue);
  FDegreeEditor->setEnabled(aValue);
  FRadianEditor->setEnabled(aValue);
  UpdateViewTypeBoxEnabled();
}

bool TCustomAngleEdit::ReadOnly() const { return FDecimalDegreeEditor->isReadOnly(); }

// Read-only leaves the list alone, so the notation can still be switched.
void TCustomAngleEdit::SetReadOnly(bool aValue) {
  FDecimalDegreeEditor->setReadOnly(aValue);
  FDegreeEditor->setReadOnly(aValue);
  FRadianEditor->setReadOnly(aValue);
}

std::string TCustomAngleEdit::ErrorTemplate() const { return FDecimalDegreeEditor->ErrorTemplateNotNumber(); }

void TCustomAngleEdit::SetErrorTemplate(const std::string& aValue) {
  FDecimalDegreeEditor->SetErrorTemplateNotNumber(aValue);
  FRadianEditor->SetErrorTemplateNotNumber(aValue);
}

bool TCustomAngleEdit::IsValidValue() const {
  switch (ViewType()) {
  case avtDecimalDegree: return FDecimalDegreeEditor->IsValidValue();
  case avtRadian: return FRadianEditor->IsValidValue();
  // The masked text counts as valid here; a text that cannot be parsed fails only when StrToAngle
  // reads it.
  default: return true;
  }
}

std::string TCustomAngleEdit::GetErrorText() const {
  switch (ViewType()) {
  case avtDecimalDegree: return FDecimalDegreeEditor->GetErrorText();
  case avtRadian: return FRadianEditor->GetErrorText();
  default: return {};
  }
}

// The list stays disabled while the entry is invalid, so the user cannot switch away from a value
// that no other notation could show.
void TCustomAngleEdit::UpdateViewTypeBoxEnabled() { FViewTypeBox->setEnabled(Enabled() && IsValidValue()); }

void TCustomAngleEdit::EditorChanged() {
  if (FPreventEvents) return;
  UpdateViewTypeBoxEnabled();
  // A text the degrees reader refuses brings nothing in line; the user is still typing.
  RunGuarded([this] {
    if (!IsValidValue()) return;
    double radians = 0;
    try {
      // IsValidValue has already passed, so AsRadian cannot raise EConvertError here.
      radians = AsRadian();
    } catch (const EGeometryException&) {
      return;
    }
    TFlagScope prevent(FPreventEvents);
    const TAngleViewType view = ViewType();
    // The visible editor is not rewritten, which keeps the user's text from being replaced by its
    // formatted form while they type.
    if (view != avtDecimalDegree) FDecimalDegreeEditor->SetValue(radians * kDegreesPerRadian);
    if (view != avtRadian) FRadianEditor->SetValue(radians);
    if (view != avtDegree) WriteDegreeText(radians, FAngleFormat);
    FValueInitialized = true;
  });
  // FOnChange fires even when the other editors were left as they were, for instance after an
  // invalid or unparsable entry.
  if (FOnChange) RunGuarded([this] { FOnChange(nullptr); });
}

void TCustomAngleEdit::LayoutParts() {
  // Before any entries exist the list is 108 wide. Otherwise it is the widest caption plus 30, so
  // captions of 80, 60 and 70 pixels give 110.
  int listWidth = 108;
  if (FViewTypeBox->count() > 0) {
    const QFontMetrics metrics(FViewTypeBox->font());
    listWidth = 0;
    for (int i = 0; i < FViewTypeBox->count(); ++i)
      listWidth = std::max(listWidth, metrics.horizontalAdvance(FViewTypeBox->itemText(i)));
    listWidth += 30;
  }
  const int height = FViewTypeBox->sizeHint().height();
  // The control's height always follows the list's preferred height.
  if (this->height() != height) resize(width(), height);
  // With width 300, a list of 110 and a distance of 3, the editors get 187; a narrower control
  // clamps the editors at 0, and with no list they take the full width.
  const int editorWidth = ViewTypeBoxVisible() ? std::max(width() - listWidth - FDistance, 0) : width();
  for (QWidget* editor : std::initializer_list<QWidget*>{FDecimalDegreeEditor, FDegreeEditor, FRadianEditor})
    editor->setGeometry(0, 0, editorWidth, height);
  FViewTypeBox->setGeometry(editorWidth + FDistance, 0, listWidth, height);
}

void TCustomAngleEdit::resizeEvent(QResizeEvent* anEvent) {
  QWidget::resizeEvent(anEvent);
  LayoutParts();
}

void TCustomAngleEdit::changeEvent(QEvent* anEvent) {
  QWidget::changeEvent(anEvent);
  // The list width is measured with the list's font, so a font change is passed to every part
  // before the layout is redone.
  if (anEvent->type() == QEvent::FontChange) {
    for (QWidget* part : std::initializer_list<QWidget*>{FDecimalDegreeEditor, FDegreeEditor, FRadianEditor, FViewTypeBox})
      part->setFont(font());
    LayoutParts();
  }
}
