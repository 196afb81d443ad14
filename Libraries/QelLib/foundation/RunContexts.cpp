/*
 * Tracks which run context each thread has installed: a scope saves the previous pointer and
 * installs its own, and CurrentRunContext falls back to a per-thread default made on first use.
 */
#include "Libraries/QelLib/foundation/RunContexts.h"

namespace {

thread_local TRunContext* tInstalled = nullptr;

TRunContext& ThreadDefaultContext() {
  thread_local TRef<TRunContext> context = MakeRef<TRunContext>();
  return *context;
}

} // namespace

TRunContext::TRunContext(TTaskActivity* anActivity)
    : FActivity(anActivity ? TRef<TTaskActivity>(anActivity) : TRef<TTaskActivity>(MakeRef<TTaskActivity>())) {}

TRefObject* TRunContext::FindAttached(const void* aKey) const {
  // Linear search, since Attached adds only one entry per type.
  for (const auto& [key, object] : FAttachments)
    if (key == aKey) return object.Get();
  return nullptr;
}

TRunContext& CurrentRunContext() {
  return tInstalled ? *tInstalled : ThreadDefaultContext();
}

TRunContextScope::TRunContextScope(TRunContext& aContext) : FContext(&aContext), FPrevious(tInstalled) {
  tInstalled = &aContext;
}

TRunContextScope::~TRunContextScope() {
  // Restores the saved pointer, so nested scopes must end in reverse order.
  tInstalled = FPrevious;
}
