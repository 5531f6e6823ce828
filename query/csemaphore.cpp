#include "query/csemaphore.h"

CSemaphore::CSemaphore(int initial) : count(initial) {}

void CSemaphore::acquire(int n)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return count >= n; });
    count -= n;
}

void CSemaphore::release(int n)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        count += n;
    }
    changed.notify_all();
}

int CSemaphore::available() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return count;
}
