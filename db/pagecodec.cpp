#include "db/pagecodec.h"

// Until the codec layer exists no key can be applied, so keyed opens fail.
int sqlite3_key(sqlite3 *, const void *, int)
{
    return SQLITE_ERROR;
}

int sqlite3_rekey(sqlite3 *, const void *, int)
{
    return SQLITE_ERROR;
}

void installPageCodec() {}
