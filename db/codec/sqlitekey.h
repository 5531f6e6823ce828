#ifndef SQLITEKEY_H
#define SQLITEKEY_H

#include <sqlite3.h>

// Page encryption of session databases. The codec sits in a file-system layer that becomes the
// process's default, so every connection opened after installPageCodec() goes through it.
extern "C" {
// Keys the main database of db; a length of zero or less leaves it plain.
int sqlite3_key(sqlite3 *db, const void *pKey, int nKey);
// Encrypts, re-encrypts or (no key) decrypts the main database of db in place.
int sqlite3_rekey(sqlite3 *db, const void *pKey, int nKey);
}

// Registers the codec layer as the default file-system layer; idempotent and thread-safe.
void installPageCodec();

#endif
