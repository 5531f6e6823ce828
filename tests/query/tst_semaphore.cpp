// The solver's semaphore: a permit goes to the thread that began to wait last, a release of
// several permits wakes as many waiters, and a permit given before anyone waits is kept.
#include "query/csemaphore.h"

#include <QtTest>

#include <mutex>
#include <thread>
#include <vector>

class tst_Semaphore : public QObject
{
    Q_OBJECT
private slots:
    void lastToWaitIsFirstServed();
    void permitsGivenBeforeAreKept();
};

void tst_Semaphore::lastToWaitIsFirstServed()
{
    CSemaphore semaphore;
    std::mutex guard;
    std::vector<int> served;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&, i] {
            semaphore.acquire();
            std::lock_guard<std::mutex> lock(guard);
            served.push_back(i);
        });
        // Each thread is waiting before the next one starts.
        QTRY_COMPARE(semaphore.waiting(), i + 1);
    }
    const auto servedCount = [&] {
        std::lock_guard<std::mutex> lock(guard);
        return int(served.size());
    };
    semaphore.release();
    QTRY_COMPARE(servedCount(), 1);
    semaphore.release(2);
    for (std::thread &t : waiters)
        t.join();
    QCOMPARE(served.front(), 2);
    QCOMPARE(int(served.size()), 3);
    QCOMPARE(semaphore.available(), 0);
}

void tst_Semaphore::permitsGivenBeforeAreKept()
{
    CSemaphore semaphore(1);
    semaphore.release(2);
    QCOMPARE(semaphore.available(), 3);
    semaphore.acquire(3);
    QCOMPARE(semaphore.available(), 0);
}

QTEST_GUILESS_MAIN(tst_Semaphore)
#include "tst_semaphore.moc"
