#pragma once
// The system-object view of the stand-in host's metadata: every area, reference book, map, layer,
// style and semantic table with its kind, owner, children, GUID and identity, read from the stored rows.

#include "platform/host/HostDb.h"

// The view of the object with that key; nil when no system object has it.
TRef<IKorvanSysObjectInfo> FindHostSysObject(TRef<THostDb> aDb, THostKey aKey);
// The top-level objects (kcmOwn) or every object (kcmDescend) of a kind.
TRef<IKorvanSysObjects> HostSystemObjects(TRef<THostDb> aDb, int32_t aKind, int32_t aMode);
