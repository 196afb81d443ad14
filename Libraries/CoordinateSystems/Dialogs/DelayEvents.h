#pragma once
// An event that runs its handler once, a while after the first of a burst of triggers.

#include "platform/rtl/Lists.h"

class QTimer;

class TDelayedEvent : public TObject {
public:
  explicit TDelayedEvent(TNotifyEvent aHandler) : FHandler(std::move(aHandler)) {}

  // Schedules a run unless one is pending; then one is.
  void Fire();
  // A run is pending.
  bool Fired() const { return FFired; }

protected:
  virtual void Schedule() = 0;
  virtual void BeforeExecute() = 0;
  virtual void AfterExecute() = 0;
  // The pending run: the mark cleared, BeforeExecute, the handler with this event as sender, and
  // AfterExecute even when the handler raised (the error then passes on).
  void Execute();

private:
  TNotifyEvent FHandler;
  bool FFired = false;
};

// The run comes from a single timer started by the first Fire.
class TTimerBasedDelayedEvent : public TDelayedEvent {
public:
  TTimerBasedDelayedEvent(int aDelayIntervalInMSec, TNotifyEvent aHandler);
  ~TTimerBasedDelayedEvent() override;

  const QTimer& Timer() const { return *FTimer; }
  // What the timer does when it fires; errors of the handler are shown, never passed to Qt.
  void TimerFired();

protected:
  void Schedule() override;
  void BeforeExecute() override;
  void AfterExecute() override;

private:
  QTimer* FTimer;
};
