/*
 * Collapses a burst of Fire calls into one handler run: the first Fire starts a repeating timer,
 * and its timeout stops the timer before and after running the handler.
 */
#include "Libraries/CoordinateSystems/Dialogs/DelayEvents.h"

#include <QTimer>

#include "Libraries/Controls/FormUtils.h"

void TDelayedEvent::Fire() {
  // Schedule runs while the mark is still clear, so the timer's own check of Fired passes; setting
  // the mark first would start nothing.
  if (!FFired) Schedule();
  FFired = true;
}

void TDelayedEvent::Execute() {
  // Cleared before the handler, so a Fire from inside it schedules a fresh run.
  FFired = false;
  BeforeExecute();
  try {
    if (FHandler) FHandler(this);
  } catch (...) {
    AfterExecute();
    throw;
  }
  AfterExecute();
}

TTimerBasedDelayedEvent::TTimerBasedDelayedEvent(int aDelayIntervalInMSec, TNotifyEvent aHandler)
    : TDelayedEvent(std::move(aHandler)), FTimer(new QTimer) {
  FTimer->setInterval(aDelayIntervalInMSec);
  FTimer->setSingleShot(false);
  QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] { TimerFired(); });
}

TTimerBasedDelayedEvent::~TTimerBasedDelayedEvent() { delete FTimer; }

void TTimerBasedDelayedEvent::TimerFired() {
  RunGuarded([this] { Execute(); });
}

void TTimerBasedDelayedEvent::Schedule() {
  if (!Fired()) FTimer->start();
}

void TTimerBasedDelayedEvent::BeforeExecute() { FTimer->stop(); }

void TTimerBasedDelayedEvent::AfterExecute() { FTimer->stop(); }
