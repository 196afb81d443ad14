/*
 * A calendar widget without grid lines that runs OnSelect when a date is clicked or activated, and
 * OnSelChange when the selection changes, each through RunGuarded.
 */
#include "Libraries/Controls/XMonthCalendars.h"

#include "Libraries/Controls/FormUtils.h"

TXMonthCalendar::TXMonthCalendar(QWidget* aParent) : QCalendarWidget(aParent) {
  setGridVisible(false);
  connect(this, &QCalendarWidget::activated, this, [this] {
    if (OnSelect) RunGuarded(OnSelect);
  });
  connect(this, &QCalendarWidget::clicked, this, [this] {
    if (OnSelect) RunGuarded(OnSelect);
  });
  connect(this, &QCalendarWidget::selectionChanged, this, [this] {
    if (OnSelChange) RunGuarded(OnSelChange);
  });
}
