#pragma once
// A cue text drawn in an empty, unfocused edit.

#include <QColor>
#include <QObject>
#include <string>

class QLineEdit;

class TEditorHint : public QObject {
public:
  explicit TEditorHint(QObject* aParent = nullptr) : QObject(aParent) {}

  QLineEdit* Edit() const { return FEdit; }
  // The hint moves to aEdit; nil leaves it unbound, when it does nothing.
  void SetEdit(QLineEdit* aEdit);
  const std::string& Hint() const { return FHint; }
  void SetHint(std::string aHint);
  const QColor& HintColor() const { return FHintColor; }
  void SetHintColor(const QColor& aColor);

private:
  void Apply();

  QLineEdit* FEdit = nullptr;
  std::string FHint;
  QColor FHintColor{Qt::gray};
};
