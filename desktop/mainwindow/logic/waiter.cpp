/*
 * Plain sleep: the thread does nothing else while it waits.
 */
#include "mainwindow/logic/waiter.h"

#include <thread>

namespace quiltor::desktop {

void SleepingWaiter::Wait(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace quiltor::desktop
