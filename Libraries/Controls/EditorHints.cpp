/*
 * Binds a cue label to one line edit through an event filter that watches only that control.
 * TControlMessageFilter installs itself on the bound control and runs the before-handler
 * synchronously, which may swallow the event. It posts the after-handler to the event loop with a
 * new event of the same type. TEditorHint sets the before-handler to refresh the label on focus,
 * resize, show and font events, and follows typing through the edit's textChanged. Each Refresh
 * recomputes the label's text, font, colours, geometry and visibility.
 */
#include "Libraries/Controls/EditorHints.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "Libraries/Controls/FormUtils.h"

// Rebinding the same control does nothing, so the filter is never installed twice; a new control
// first takes the filter off the old one, and null only detaches.
void TControlMessageFilter::SetControl(QWidget* aControl) {
  if (FControl == aControl) return;
  if (FControl) FControl->removeEventFilter(this);
  FControl = aControl;
  if (FControl) FControl->installEventFilter(this);
}

bool TControlMessageFilter::eventFilter(QObject* aWatched, QEvent* anEvent) {
  // Only the bound control's events reach the handlers; any other object goes to the base filter,
  // which lets the event pass.
  if (aWatched != FControl) return QObject::eventFilter(aWatched, anEvent);
  bool processed = false;
  // RunGuarded reports and swallows any exception, so a throwing handler never breaks event
  // delivery.
  if (OnBeforeControlHandler) RunGuarded([&] { OnBeforeControlHandler(aWatched, anEvent, processed); });
  if (processed) return true;
  if (OnAfterControlHandler) {
    // Other filters of the control and the control itself come first; the after-handler runs once they
    // are done, on the next turn of the event loop, with a copy of the event's type.
    const QEvent::Type type = anEvent->type();
    // The guarded pointer is null if the control dies before the queued call runs. The call is
    // also dropped if the filter was rebound or the handler cleared in the meantime.
    QPointer<QObject> control = aWatched;
    QMetaObject::invokeMethod(this, [this, control, type] {
      if (!control || control != FControl || !OnAfterControlHandler) return;
      // The handler gets only the type; a bare QEvent carries no key, position or other data of
      // the original, and its processed flag is ignored.
      QEvent copy(type);
      bool ignored = false;
      RunGuarded([&] { OnAfterControlHandler(control, &copy, ignored); });
    }, Qt::QueuedConnection);
  }
  return false;
}

TEditorHint::TEditorHint(QObject* anOwner) : QObject(anOwner), FHintColor(QApplication::palette().color(QPalette::Disabled, QPalette::Text)) {
  // The focus is already where it goes when its event arrives, so the hint is placed before the edit
  // handles the event.
  FFilter.OnBeforeControlHandler = [this](QObject*, QEvent* anEvent, bool&) {
    switch (anEvent->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::FontChange:
      Refresh();
      break;
    default:
      break;
    }
  };
}

// Detaching first keeps events of the edit from reaching the before-handler, which calls back into
// this object, while teardown goes on.
TEditorHint::~TEditorHint() {
  FFilter.SetControl(nullptr);
  delete FLabel;
}

QLineEdit* TEditorHint::Edit() const { return qobject_cast<QLineEdit*>(FFilter.Control()); }

void TEditorHint::SetEdit(QLineEdit* anEdit) {
  if (Edit() == anEdit) return;
  if (QLineEdit* before = Edit()) disconnect(before, nullptr, this, nullptr);
  // The old label is a child of the old edit, so the guarded pointer is already null if that edit
  // was destroyed, and the delete then does nothing.
  delete FLabel;
  FFilter.SetControl(anEdit);
  if (!anEdit) return;
  // The label is a child of the edit laid over its text area; being transparent for mouse events,
  // clicks still reach the edit.
  FLabel = new QLabel(anEdit);
  FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  FLabel->setAutoFillBackground(true);
  connect(anEdit, &QLineEdit::textChanged, this, [this] { Refresh(); });
  Refresh();
}

void TEditorHint::SetHint(std::string aHint) {
  FHint = std::move(aHint);
  Refresh();
}

void TEditorHint::SetHintColor(const QColor& aColor) {
  FHintColor = aColor;
  Refresh();
}

bool TEditorHint::HintVisible() const { return FLabel && !FLabel->isHidden(); }

void TEditorHint::Refresh() {
  QLineEdit* edit = Edit();
  if (!edit || !FLabel) return;
  FLabel->setText(QStr(FHint));
  FLabel->setFont(edit->font());
  QPalette colours = FLabel->palette();
  colours.setColor(QPalette::WindowText, FHintColor);
  colours.setColor(QPalette::Window, Qt::white);
  FLabel->setPalette(colours);
  const QRect inner = edit->contentsRect().adjusted(1, 1, -1, -1);
  const int height = FLabel->fontMetrics().height();
  // Example: contents rect 0,0 100x24 shrinks to 1,1 98x22; with a font height of 14 the label
  // lands at x 3, y 1+(22-14)/2 = 5, width 96, height 14.
  FLabel->setGeometry(inner.left() + 2, inner.top() + (inner.height() - height) / 2, std::max(inner.width() - 2, 0), height);
  FLabel->setVisible(edit->text().isEmpty() && !edit->hasFocus() && !FHint.empty());
}
