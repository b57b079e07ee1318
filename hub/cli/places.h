// places.h - where hubsql finds its view libraries and the demo hub:
// relative to the program itself, so that an installed or copied hubsql
// works wherever it is.  The build tree is laid out as an installation.
#pragma once

#include <string>

namespace hubsql {

// The folder of the deliverables: <bin>/<views> of the installation (HUB_VIEWS_RELDIR)
// when it holds them, else the program's own folder.
std::string defaultViewsDir();

// The demo hub (demo-hub.sql, else first-hub.sql) in <bin>/<data>/examples
// (HUB_DATA_RELDIR), <bin>/examples or beside the program.
std::string defaultHub();

}  // namespace hubsql
