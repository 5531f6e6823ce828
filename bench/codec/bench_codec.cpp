// Cost of the page codec: each figure is encrypted time over plain time for the same work on the
// same content, measured in one run through the same SQLite build and file-system layer.
#include "db/codec/sqlitekey.h"
#include "loadaverage.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const QByteArray kKey("bench key text");
const int kColumns = 31;

sqlite3 *open(const QString &path, bool encrypted)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (encrypted)
        sqlite3_key(db, kKey.constData(), kKey.size());
    return db;
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "bench codec: %s\n", error);
        std::exit(1);
    }
}

QByteArray tableSql()
{
    QByteArray sql = "CREATE TABLE t(c0 INTEGER";
    for (int c = 1; c < kColumns; ++c)
        sql += c % 3 ? ", c" + QByteArray::number(c) + " REAL" : ", c" + QByteArray::number(c) + " TEXT";
    return sql + ")";
}

// Inserts rows the way the import does: one prepared statement, bound values, one transaction.
double bulkInsert(const QString &path, bool encrypted, int rows)
{
    sqlite3 *db = open(path, encrypted);
    exec(db, tableSql().constData());
    QByteArray insert = "INSERT INTO t VALUES (?";
    for (int c = 1; c < kColumns; ++c)
        insert += ",?";
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").constData(), -1, &statement, nullptr);
    QElapsedTimer timer;
    timer.start();
    exec(db, "BEGIN");
    for (int r = 0; r < rows; ++r) {
        sqlite3_bind_int(statement, 1, r);
        for (int c = 1; c < kColumns; ++c) {
            if (c % 3)
                sqlite3_bind_double(statement, c + 1, r * 0.25 + c);
            else
                sqlite3_bind_text(statement, c + 1, "store-0042-cashier", -1, SQLITE_STATIC);
        }
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    exec(db, "COMMIT");
    const double seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return seconds;
}

// Drops the file's pages from the OS cache so the next read comes from the disk.
void dropCache(const QString &path)
{
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double aggregate(const QString &path, bool encrypted)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = open(path, encrypted);
    exec(db, "SELECT sum(c1), avg(c2), count(c3), max(c30) FROM t");
    sqlite3_close(db);
    return timer.nsecsElapsed() / 1e9;
}

double parallelOpen(const QString &path, bool encrypted, int connections)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
        threads.emplace_back([&] {
            sqlite3 *db = open(path, encrypted);
            exec(db, "SELECT count(*) FROM sqlite_master");
            sqlite3_close(db);
        });
    for (std::thread &t : threads)
        t.join();
    return timer.nsecsElapsed() / 1e9;
}

void report(const char *name, double encrypted, double plain)
{
    std::printf("bench codec_%s: %.3f (encrypted / plain; %s)\n", name, encrypted / plain,
                qPrintable(loadAverage()));
    std::fflush(stdout);
}

// The best of a few runs of each side, alternating, so one disturbance does not decide.
template <typename Run> void compare(const char *name, int runs, Run run)
{
    double best[2] = {1e9, 1e9};
    for (int i = 0; i < runs; ++i)
        for (int side = 0; side < 2; ++side)
            best[side] = std::min(best[side], run(side == 1));
    report(name, best[1], best[0]);
}
} // namespace

int main()
{
    installPageCodec();
    QTemporaryDir dir;
    const QString files[2] = {dir.filePath(QStringLiteral("plain.db")),
                              dir.filePath(QStringLiteral("enc.db"))};
    const auto file = [&](bool encrypted) { return files[encrypted ? 1 : 0]; };

    compare("bulk_insert", 3, [&](bool encrypted) {
        QFile::remove(file(encrypted));
        return bulkInsert(file(encrypted), encrypted, 1000000);
    });
    // About 500 MB each: the million rows of the insert (about 373 MB) and 350 000 more.
    for (int side = 0; side < 2; ++side) {
        sqlite3 *db = open(files[side], side == 1);
        exec(db, "INSERT INTO t SELECT * FROM t LIMIT 350000");
        sqlite3_close(db);
    }
    compare("cold_aggregate", 3, [&](bool encrypted) {
        dropCache(file(encrypted));
        return aggregate(file(encrypted), encrypted);
    });
    // While a session is open its synchronous connection stays open, and every new worker
    // connection finds the page keys the ones before it derived; a connection held on each file
    // does the same here.
    sqlite3 *holders[2] = {open(files[0], false), open(files[1], true)};
    aggregate(files[0], false);
    aggregate(files[1], true);
    compare("warm_aggregate", 5, [&](bool encrypted) { return aggregate(file(encrypted), encrypted); });
    sqlite3_close(holders[0]);
    sqlite3_close(holders[1]);
    compare("parallel_open", 20, [&](bool encrypted) { return parallelOpen(file(encrypted), encrypted, 8); });
    return 0;
}
