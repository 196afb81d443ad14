#pragma once
// The state of one run (an import, a recognition pass): its progress sink and stop flag, its message pump,
// and what the upper layers keep per run (namespace prefixes, the id manager). The run owns its context
// and installs it on its thread with a scope; the module-wide accessors reach the installed one.

#include <type_traits>
#include <utility>
#include <vector>

#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"
#include "Libraries/QelLib/foundation/TaskExecutions.h"
#include "platform/rtl/RefObjects.h"

namespace runcontexts_detail {
// One address per attached type: the key of its slot.
template <class T> inline constexpr char kAttachmentKey = 0;
} // namespace runcontexts_detail

// Per-run state shared by every layer.
class TRunContext : public TRefObject {
public:
  // Nil activity: a new plain one, so that the run still has a stop flag.
  explicit TRunContext(TTaskActivity* anActivity = nullptr);

  // The run's progress sink; its termination flag is the run's one stop request.
  TTaskActivity* Activity() const { return FActivity.Get(); }
  TMessagePump& Pump() { return FPump; }

  // The run's object of an upper layer's type T (a TRefObject made without arguments), created on first
  // use and held until the context goes.
  template <class T> T& Attached() {
    static_assert(std::is_base_of_v<TRefObject, T>, "attached state is a counted object");
    const void* key = &runcontexts_detail::kAttachmentKey<T>;
    if (TRefObject* found = FindAttached(key)) return static_cast<T&>(*found);
    TRef<T> made = MakeRef<T>();
    FAttachments.emplace_back(key, TRef<TRefObject>(made));
    return *made;
  }

private:
  TRefObject* FindAttached(const void* aKey) const;

  TRef<TTaskActivity> FActivity;
  TMessagePump FPump;
  std::vector<std::pair<const void*, TRef<TRefObject>>> FAttachments;
};

// The context installed on this thread, or, when no scope installed one, the thread's own default
// context (so that code run outside any run keeps working, and two threads never share one).
TRunContext& CurrentRunContext();

// Installs a context on this thread for its lifetime and restores the one before; holds the context.
class TRunContextScope {
public:
  explicit TRunContextScope(TRunContext& aContext);
  ~TRunContextScope();
  TRunContextScope(const TRunContextScope&) = delete;
  TRunContextScope& operator=(const TRunContextScope&) = delete;

private:
  TRef<TRunContext> FContext;
  TRunContext* FPrevious;
};
