/*
 * Binds a hint text and colour to one line edit by writing them into the edit's placeholder text
 * and placeholder palette colour; each setter reapplies both.
 */
#include "Libraries/CoordinateSystems/Dialogs/EditorHints.h"

#include <QLineEdit>

#include "Libraries/CoordinateSystems/Dialogs/FormUtils.h"

void TEditorHint::SetEdit(QLineEdit* aEdit) {
  // The edit being left loses its placeholder, so the hint shows in only one edit.
  if (FEdit) FEdit->setPlaceholderText(QString());
  FEdit = aEdit;
  Apply();
}

void TEditorHint::SetHint(std::string aHint) {
  FHint = std::move(aHint);
  Apply();
}

void TEditorHint::SetHintColor(const QColor& aColor) {
  FHintColor = aColor;
  Apply();
}

// The edit's own placeholder shows exactly while the edit is empty and unfocused.
void TEditorHint::Apply() {
  // While unbound, the setters only store their values.
  if (!FEdit) return;
  FEdit->setPlaceholderText(QStr(FHint));
  QPalette palette = FEdit->palette();
  palette.setColor(QPalette::PlaceholderText, FHintColor);
  FEdit->setPalette(palette);
}
