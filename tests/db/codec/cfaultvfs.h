#ifndef CFAULTVFS_H
#define CFAULTVFS_H

// A file-system layer for tests that sits below the codec and makes database-file writes fail
// on demand, to interrupt a transaction at a chosen write.
class CFaultVfs
{
public:
    // Registers the layer as the default; call before installPageCodec().
    static void install();
    // Writes to database files fail with an I/O error once n more have succeeded.
    static void failWritesAfter(int n);
    static void disarm();
    // Database-file writes so far (armed or not).
    static int writes();
};

#endif
