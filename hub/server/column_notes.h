// column_notes.h - what each column of the view and analysis tables holds,
// in words, with its unit where the unit is known.  hubsql --list and the
// page's API show these texts; every column has one.
#pragma once

#include <string_view>

namespace hub::server {

// The note on `column` of `table` (as the catalogs spell them), or null
// when there is none.
const char* columnNote(std::string_view table, std::string_view column);

}  // namespace hub::server
