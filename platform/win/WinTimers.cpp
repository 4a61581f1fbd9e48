// Window timers on one clock: the real one, fired from the event loop by a
// single Qt timer set to the next due time, or a manual one that tests move on.
#include "WindowPrivate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <limits>
#include <map>

namespace {

// Win32 never runs a timer faster than this.
constexpr std::int64_t MinimumInterval = 10;

struct CTimer {
    std::int64_t interval;
    std::int64_t due;
    TIMERPROC procedure;
};

using TTimerKey = std::pair<HWND, UINT_PTR>;

struct CTimerQueue {
    std::map<TTimerKey, CTimer> timers;
    bool manual = false;
    std::int64_t manualNow = 0;
    QElapsedTimer realClock;
    QTimer* trigger = nullptr;

    std::int64_t Now()
    {
        if (manual) {
            return manualNow;
        }
        if (!realClock.isValid()) {
            realClock.start();
        }
        return realClock.elapsed();
    }

    // The timer that falls due first, at or before the time; end() when none.
    std::map<TTimerKey, CTimer>::iterator NextDue(std::int64_t time)
    {
        auto next = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->second.due <= time && (next == timers.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        return next;
    }

    void Arm();
    // Fires, in order of due time, every timer due at or before the time.
    void FireDue(std::int64_t time);
};

CTimerQueue& queue()
{
    static auto* instance = new CTimerQueue();
    return *instance;
}

void CTimerQueue::Arm()
{
    if (manual || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (trigger == nullptr) {
        trigger = new QTimer();
        trigger->setSingleShot(true);
        QObject::connect(trigger, &QTimer::timeout, [] { queue().FireDue(queue().Now()); });
    }
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    for (const auto& entry : timers) {
        first = std::min(first, entry.second.due);
    }
    if (timers.empty()) {
        trigger->stop();
        return;
    }
    trigger->start(static_cast<int>(std::clamp<std::int64_t>(first - Now(), 0, std::numeric_limits<int>::max())));
}

void CTimerQueue::FireDue(std::int64_t time)
{
    for (auto next = NextDue(time); next != timers.end(); next = NextDue(time)) {
        const TTimerKey key = next->first;
        CTimer& timer = next->second;
        if (manual) {
            manualNow = timer.due;
        }
        const TIMERPROC procedure = timer.procedure;
        // The next period counts from this firing; a late timer does not fire twice.
        timer.due = std::max(timer.due + timer.interval, Now() + 1);
        if (procedure != nullptr) {
            procedure(key.first, WM_TIMER, key.second, static_cast<DWORD>(Now()));
        } else {
            SendMessageW(key.first, WM_TIMER, key.second, 0);
        }
    }
    if (manual) {
        manualNow = time;
    }
    Arm();
}

} // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT interval, TIMERPROC procedure)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CTimerQueue& q = queue();
    const std::int64_t period = std::max<std::int64_t>(interval, MinimumInterval);
    q.timers[TTimerKey(window, id)] = CTimer{period, q.Now() + period, procedure};
    q.Arm();
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    CTimerQueue& q = queue();
    const bool removed = q.timers.erase(TTimerKey(window, id)) != 0;
    q.Arm();
    return removed ? TRUE : FALSE;
}

namespace WinWnd {

void KillWindowTimers(HWND window)
{
    CTimerQueue& q = queue();
    for (auto it = q.timers.begin(); it != q.timers.end();) {
        it = it->first.first == window ? q.timers.erase(it) : std::next(it);
    }
}

} // namespace WinWnd

namespace WinQt {

void UseManualTimerClock(bool manual)
{
    CTimerQueue& q = queue();
    if (q.manual == manual) {
        return;
    }
    // Timers keep the time they have left across the switch.
    const std::int64_t before = q.Now();
    q.manual = manual;
    q.manualNow = 0;
    const std::int64_t after = q.Now();
    for (auto& entry : q.timers) {
        entry.second.due += after - before;
    }
    if (manual && q.trigger != nullptr) {
        q.trigger->stop();
    }
    q.Arm();
}

void AdvanceTimerClock(int milliseconds)
{
    CTimerQueue& q = queue();
    if (q.manual) {
        q.FireDue(q.manualNow + std::max(milliseconds, 0));
    }
}

} // namespace WinQt
