#pragma once
// An edit of one angle in degrees-minutes-seconds, decimal degrees or radians, as the user picks from
// a list beside it; the value is read in radians or degrees whatever the notation.

#include <QWidget>
#include <cstdint>
#include <string>

#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/Lists.h"

class QComboBox;
class QLineEdit;
class TFloatEdit;

enum TAngleViewType : uint8_t { avtDegree, avtDecimalDegree, avtRadian };

class TCustomAngleEdit : public QWidget {
public:
  explicit TCustomAngleEdit(QWidget* aParent = nullptr);

  // A value that is not valid raises EConvertError with GetErrorText.
  double AsRadian() const;
  void SetAsRadian(double aValue);
  double AsDegree() const;
  void SetAsDegree(double aValue);
  // avtDegree while no entry is selected; writing selects the entry, so before the window exists it
  // has no effect.
  TAngleViewType ViewType() const;
  void SetViewType(TAngleViewType aValue);
  bool ViewTypeBoxVisible() const;
  void SetViewTypeBoxVisible(bool aValue);
  TAngleFormat AngleFormat() const { return FAngleFormat; }
  // Rewrites the masked text from the current value, which raises when that value is not valid.
  void SetAngleFormat(TAngleFormat aValue);
  int Precision() const;
  void SetPrecision(int aValue);
  // The gap between the editor and the list; a negative gap fails the consistency check.
  int Distance() const { return FDistance; }
  void SetDistance(int aValue);
  QColor EditorColor() const;
  void SetEditorColor(const QColor& aColor);
  Qt::CursorShape Cursor() const;
  void SetCursor(Qt::CursorShape aCursor);
  bool Enabled() const;
  void SetEnabled(bool aValue);
  bool ReadOnly() const;
  void SetReadOnly(bool aValue);
  // The not-a-number template of the two float editors.
  std::string ErrorTemplate() const;
  void SetErrorTemplate(const std::string& aValue);

  // Always True for degrees-minutes-seconds; otherwise the active float editor's test.
  bool IsValidValue() const;
  std::string GetErrorText() const;

  void SetOnChange(TNotifyEvent anEvent) { FOnChange = std::move(anEvent); }
  void SetOnViewChange(TNotifyEvent anEvent) { FOnViewChange = std::move(anEvent); }

  // The parts, for those who drive the control as a user would.
  TFloatEdit* DecimalDegreeEditor() const { return FDecimalDegreeEditor; }
  QLineEdit* DegreeEditor() const { return FDegreeEditor; }
  TFloatEdit* RadianEditor() const { return FRadianEditor; }
  QComboBox* ViewTypeBox() const { return FViewTypeBox; }

protected:
  bool event(QEvent* anEvent) override;
  void resizeEvent(QResizeEvent* anEvent) override;
  void changeEvent(QEvent* anEvent) override;

private:
  void CreateWindow();
  // The value 0 in all three editors, before any value is set.
  void ShowZero();
  // The masked text with every blank read as 0.
  std::string DegreeText() const;
  void WriteDegreeText(double aRadians, TAngleFormat aFormat);
  void EditorChanged();
  void ViewChanged();
  void UpdateViewTypeBoxEnabled();
  void LayoutParts();

  TFloatEdit* FDecimalDegreeEditor;
  QLineEdit* FDegreeEditor;
  TFloatEdit* FRadianEditor;
  QComboBox* FViewTypeBox;
  TAngleFormat FAngleFormat = afDegree360;
  bool FValueInitialized = false;
  bool FWindowCreated = false;
  bool FPreventEvents = false;
  int FDistance = 3;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnViewChange;
};

// The angle edit as forms use it.
class TAngleEdit : public TCustomAngleEdit {
public:
  using TCustomAngleEdit::TCustomAngleEdit;
};
