#pragma once
// The pop-up editors shown under a grid cell: a list of values, a calendar or a memo.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ole/Variant.h"
#include "platform/rtl/RefObjects.h"

class QListWidget;
class QStatusBar;
class QTextEdit;
class QLabel;
class TXMonthCalendar;

enum TSimpleDropDownType : uint8_t { ddValueList, ddDatePicker, ddMemoEditor };

// The choices of a value-list drop-down.
class IDropDownList : public virtual IInterface {
public:
  virtual void Clear() = 0;
  virtual int Add(const TVariant& aValue, const std::string& aCaption) = 0;
  virtual int Count() const = 0;
  virtual TVariant Value(int anIndex) const = 0;
  virtual std::string Caption(int anIndex) const = 0;
};

struct TDropDownItem {
  TVariant Value;
  std::string Caption;
};

class TDropDownList : public TRefObject, public IDropDownList {
public:
  void Clear() override { FItems.clear(); }
  int Add(const TVariant& aValue, const std::string& aCaption) override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  TVariant Value(int anIndex) const override;
  std::string Caption(int anIndex) const override;

  int32_t AddRef() override { return TRefObject::AddRef(); }
  int32_t Release() override { return TRefObject::Release(); }

private:
  std::vector<TDropDownItem> FItems;
};

TRef<IDropDownList> NewDropDownList();

// The pop-up form: borderless, on top, closed with a result (OK or cancel) by its own controls.
class TSimpleDropDownForm : public QWidget {
public:
  TSimpleDropDownForm();

  // Prepares the form for one kind: its controls, size and the current value.
  void Init(const QRect& aCellRect, TSimpleDropDownType aType, IDropDownList* aList, QWidget* anEditor, const TVariant& aValue);
  // mrNone while open, then mrOk or mrCancel.
  int Result() const { return FResult; }
  // The chosen value after an OK result; false when nothing was chosen (a list without a selection).
  bool TakeChoice(TVariant& aValue) const;
  void Accept();
  void Cancel();

  QListWidget* ListBox;
  TXMonthCalendar* MonthCalendar;
  QTextEdit* RichEdit;
  QStatusBar* StatusBar;
  QLabel* StatusPanel;

protected:
  void keyPressEvent(QKeyEvent* anEvent) override;
  bool event(QEvent* anEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
  TSimpleDropDownType FDropDownType = ddValueList;
  TVariant FSaveValue;
  TRef<IDropDownList> FValueList;
  QPointer<QWidget> FEditor;
  int FResult = 0;
};

// Shows the pop-up under aCellRect (screen coordinates) and waits, pumping messages, until it closes.
// True when a choice was accepted; it then replaces aValue. The wait ends (as a cancel) when the pop-up
// or anOwner is destroyed meanwhile.
bool ShowDropDown(const QRect& aCellRect, TSimpleDropDownType aType, TVariant& aValue, IDropDownList* aList,
                  QWidget* anEditor, QWidget* anOwner = nullptr);

// A hook that receives every pop-up once it is shown, in place of a user (tests); returns the hook before.
using TDropDownPlayer = std::function<void(TSimpleDropDownForm& aForm)>;
TDropDownPlayer SetDropDownPlayer(TDropDownPlayer aPlayer);
