#include "query/csemaphore.h"

CSemaphore::CSemaphore(int initial) : count(initial) {}

// Permits are taken one at a time, so every waiter waits for a single permit and one
// notification per permit wakes exactly one waiter instead of the whole swarm.
void CSemaphore::acquire(int n)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (int i = 0; i < n; ++i) {
        changed.wait(lock, [&] { return count > 0; });
        --count;
    }
}

void CSemaphore::release(int n)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        count += n;
    }
    if (n == 1)
        changed.notify_one();
    else
        changed.notify_all();
}

int CSemaphore::available() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return count;
}
