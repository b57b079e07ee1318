// episodes.h - private to the history: following each contended resource and
// each deadlock ring from snapshot to snapshot.
#pragma once

#include <cstdint>
#include <string>

#include "db.h"
#include "snapshot.h"

namespace hub::history {

// Extends, opens and closes the episodes of ENQEPISODES (with their
// ENQEPISODE_TASKS) and ENQRINGS for snapshot `id`, inside the caller's
// transaction.  An episode of a resource the report no longer shows closes
// at this snapshot; one last seen more than two intervals ago closes at its
// last sight, the recorder having been away.  A snapshot whose report
// failed says nothing about resource episodes, nor one whose ENQCHAINS
// failed about rings.
bool trackEpisodes(Db& db, const Snapshot& snap, int64_t id, int64_t everySeconds, std::string* error);

}  // namespace hub::history
