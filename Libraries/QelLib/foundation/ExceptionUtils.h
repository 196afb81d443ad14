#pragma once
// Base of the program's expected errors: an exception with a message and nothing more.

#include "platform/rtl/SysUtils.h"

QEL_DECLARE_EXCEPTION(ENonDideveException, Exception);
