#ifndef CATTACHKEYS_H
#define CATTACHKEYS_H

#include "db/codec/pagecodec.h"

// Keys for the databases that ATTACH and VACUUM INTO open without a key of their own: those of the
// connection's main database. A statement-trace hook, added to every connection, notes them when
// such a statement starts on a thread, and the file-system layer takes them when the statement
// opens its file. The hook takes the connection's only trace slot: sqlite3_trace_v2 keeps one
// callback per connection, so nothing else may install a trace callback on our connections.
class CAttachKeys
{
public:
    // Every connection opened from now on gets the hook; call once, at codec installation.
    static void install();
    // The keys noted for the statement now starting on this thread; false when there are none.
    // A taken set is gone, so a second file of the same statement opens without it.
    static bool take(PageCodec::Keys *keys);
};

#endif
