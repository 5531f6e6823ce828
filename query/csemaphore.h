#ifndef CSEMAPHORE_H
#define CSEMAPHORE_H

#include <condition_variable>
#include <mutex>
#include <vector>

// A counting semaphore on the standard library's mutex and condition variable (C++17 has none of
// its own), so that thread checkers see every hand-over between the solver's threads. A permit
// goes to the thread that began to wait last: the solver's worker that was busy last takes the
// next statement, with the pages the statements before it read still in its connection's cache
// (each worker has its own) and its thread still awake, rather than a worker idle for longest.
class CSemaphore
{
public:
    explicit CSemaphore(int initial = 0);

    void acquire(int n = 1);
    void release(int n = 1);
    int available() const;
    // The threads waiting for a permit now.
    int waiting() const;

private:
    // A thread waiting for a permit, woken by release() alone.
    struct Waiter {
        std::condition_variable woken;
        bool called = false;
    };
    mutable std::mutex mutex;
    std::vector<Waiter *> waiters; // the one that began to wait last at the back
    int count;
};

#endif
