#pragma once
// Users, groups and access lists of the stand-in host. The built-in system user "000000000003" and
// system group "000000000004" exist in every database. An access list names users and groups that
// exist; an entry naming anything else is refused, never taken as "everyone".

#include "platform/host/model/HostDb.h"

TRef<IKorvanUsers> MakeHostUsers(TRef<THostDb> aDb);
TRef<IKorvanRoles> MakeHostGroups(TRef<THostDb> aDb);
// The access control of a metadata object; aRights is what the logged-on user may do on it.
TRef<IKorvanAC> MakeHostAC(TRef<THostDb> aDb, THostKey anObject, int32_t aRights = -1);
