#pragma once

#include "core/l10n/S.h"

#include <QString>
#include <exception>

// The text a screen shows for a failure: an unreachable server reads as `offline`, a 401 as
// `sessionExpired`, any other server error as its message; other failures give their own text,
// or `error` when they have none.
[[nodiscard]] QString describeError(const std::exception &e, const S &s);
// The same for a failure kept for later; a null pointer gives `error`.
[[nodiscard]] QString describeError(const std::exception_ptr &e, const S &s);
