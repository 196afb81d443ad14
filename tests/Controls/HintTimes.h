#pragma once
// How long a hint stays up, for the tests of hints.

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

struct THintShown {
  QString Text;     // the hint's text, empty when none showed
  qint64 Shown = 0; // milliseconds until it went, or the limit
};

// Lets aWidget's window settle (its activation would hide a hint at once), asks aWidget for its hint at
// aPoint and processes events until the hint goes, at most aLimit milliseconds.
inline THintShown ShowHintAndWait(QWidget* aWidget, const QPoint& aPoint, int aLimit = 3000) {
  const auto processFor = [](int aMilliseconds, bool anUntilHidden) {
    QElapsedTimer waited;
    waited.start();
    while (!(anUntilHidden && !QToolTip::isVisible()) && waited.elapsed() < aMilliseconds)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return waited.elapsed();
  };
  processFor(300, false);
  QHelpEvent help(QEvent::ToolTip, aPoint, aWidget->mapToGlobal(aPoint));
  QApplication::sendEvent(aWidget, &help);
  THintShown result;
  if (!QToolTip::isVisible()) return result;
  result.Text = QToolTip::text();
  result.Shown = processFor(aLimit, true);
  QToolTip::hideText();
  return result;
}
