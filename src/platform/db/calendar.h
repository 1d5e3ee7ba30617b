#pragma once

#include <optional>

#include "platform/db/value.h"

namespace platform {

// A calendar date (proleptic Gregorian) and the milliseconds since its midnight (a day or more
// carries into the following days) as a day count, by arithmetic on the fields alone: no time zone
// is involved. Nothing when the date does not exist.
std::optional<TDateTime> toTDateTime(int year, int month, int day, qint64 msecs);

}  // namespace platform
