#include "query/csemaphore.h"

CSemaphore::CSemaphore(int initial) : count(initial) {}

// Permits are taken one at a time, so every waiter waits for a single permit and a release wakes
// as many waiters as it gives permits, the last to wait first. A woken waiter whose permit was
// taken meanwhile (by a thread that came without waiting) waits again, as the last.
void CSemaphore::acquire(int n)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (int i = 0; i < n; ++i) {
        while (count == 0) {
            Waiter me;
            waiters.push_back(&me);
            me.woken.wait(lock, [&] { return me.called; });
        }
        --count;
    }
}

void CSemaphore::release(int n)
{
    std::lock_guard<std::mutex> lock(mutex);
    count += n;
    for (int i = 0; i < n && !waiters.empty(); ++i) {
        Waiter *last = waiters.back();
        waiters.pop_back();
        last->called = true;
        last->woken.notify_one();
    }
}

int CSemaphore::available() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return count;
}

int CSemaphore::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(waiters.size());
}
