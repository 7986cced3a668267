// libmaxminddb over a private copy of a MaxMind DB file. libmaxminddb maps
// only a file that it opens by name, and a file in memory takes each write
// under one lock, a thread at a time: the copy is made in this process's
// memory on all threads instead (FileSnapshot), and moved under the
// mapping of a stand-in that libmaxminddb opens.
#pragma once

#include <maxminddb.h>

#include "range_index/sources/file_snapshot.h"

namespace kavrel {

// Opens `snapshot` with libmaxminddb into `db`, to be closed with
// MMDB_close. MMDB_open maps a stand-in in memory of the copy's size that
// holds the copy's last MiB, where the metadata is looked for, and zeros
// before it; the copy's pages are then moved in place of that mapping, so
// that `db` reads the copy whole (where the kernel refuses the move, the
// copy is written into the stand-in instead). Returns MMDB_open's status,
// or MMDB_IO_ERROR with errno set where the stand-in cannot be made.
// MMDB_open may have looked for the IPv4 space's start in the stand-in's
// zeros: `db` is for reading the tree and the data in place, not for
// MMDB_lookup_*.
int OpenMmdbSnapshot(FileSnapshot& snapshot, MMDB_s& db);

}  // namespace kavrel
