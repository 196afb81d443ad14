#pragma once
// A filter of one control's events with handlers before and after the control's own, and the cue text
// drawn in an empty, unfocused edit.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QWidget;

// Watches every event of Control: OnBeforeControlHandler may mark it processed, which keeps it from the
// control; OnAfterControlHandler runs after the control (and its other filters) handled it, on the next
// turn of the event loop, with an event of the same type. Detaches itself when the control
// is destroyed, and when it is destroyed itself.
class TControlMessageFilter : public QObject {
public:
  using THandler = std::function<void(QObject* aSender, QEvent* anEvent, bool& aProcessed)>;

  explicit TControlMessageFilter(QObject* anOwner = nullptr) : QObject(anOwner) {}
  ~TControlMessageFilter() override { SetControl(nullptr); }

  QWidget* Control() const { return FControl; }
  void SetControl(QWidget* aControl);

  THandler OnBeforeControlHandler;
  THandler OnAfterControlHandler;

protected:
  bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
  QPointer<QWidget> FControl;
};

// A cue text in HintColor on white, 2 pixels from the left and centred vertically, shown while the
// bound edit is empty and has no focus. Unbound, it does nothing.
class TEditorHint : public QObject {
public:
  explicit TEditorHint(QObject* anOwner = nullptr);
  ~TEditorHint() override;

  QLineEdit* Edit() const;
  void SetEdit(QLineEdit* anEdit);
  const std::string& Hint() const { return FHint; }
  void SetHint(std::string aHint);
  const QColor& HintColor() const { return FHintColor; }
  void SetHintColor(const QColor& aColor);
  // Whether the cue text shows now.
  bool HintVisible() const;

private:
  void Refresh();

  TControlMessageFilter FFilter;
  QPointer<QLabel> FLabel;
  std::string FHint;
  QColor FHintColor;
};
