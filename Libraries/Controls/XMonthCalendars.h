#pragma once
// A month calendar with a selection event and a selection-change event.

#include <QCalendarWidget>
#include <functional>

class TXMonthCalendar : public QCalendarWidget {
public:
  explicit TXMonthCalendar(QWidget* aParent = nullptr);

  // A date was chosen (clicked or confirmed with Return).
  std::function<void()> OnSelect;
  // The selected date changed (also by the arrow keys).
  std::function<void()> OnSelChange;
};
