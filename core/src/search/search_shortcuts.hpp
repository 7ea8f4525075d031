// search_shortcuts.hpp - the folder search's shortcuts, which change how it finds, not what.
#pragma once

namespace tovra::core {

/// Each shortcut may be turned off, so that tests can check the answers stay the same.
struct SearchShortcuts {
    bool start_bytes = true;    // pass over positions no match of the query can begin at
    bool hit_room = true;       // build no hits that cannot be among the first maxHits
    bool share_files = true;    // hand part of a slow folder's files to idle walk threads
    bool caseless_required = true;  // with case ignored, look for required text in either case
    bool literal_required = true;   // find lines of literal queries by their text first
    bool ascii_twin = true;  // on ASCII text, run the query with ASCII meanings of its classes
};

}  // namespace tovra::core
