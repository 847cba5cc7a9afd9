// The known name closest to a mistyped one, for lumahost's messages that
// refuse a name (a command, an option, a setting, a method): the table
// code's, which names columns the same way, used here as the tools' own.
#pragma once

#include "table/closest_name.h"

namespace luma::tool {

using table::closest_name;
using table::edit_distance;
using table::near_enough;

}  // namespace luma::tool
