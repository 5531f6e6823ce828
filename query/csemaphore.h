#ifndef CSEMAPHORE_H
#define CSEMAPHORE_H

#include <condition_variable>
#include <mutex>

// A counting semaphore on the standard library's mutex and condition variable (C++17 has none of
// its own), so that thread checkers see every hand-over between the solver's threads.
class CSemaphore
{
public:
    explicit CSemaphore(int initial = 0);

    void acquire(int n = 1);
    void release(int n = 1);
    int available() const;

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    int count;
};

#endif
