// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

// Ticks every 10 ms on the GUI thread and keeps the longest gap between two ticks: nested
// waits still run timers, so a gap far above the interval means the event loop was frozen.
// With a hang limit, a thread of its own ends the process once no tick has come for that long:
// a loop frozen for good then ends in the stacks of every thread (through gdb, where it is
// installed) and an abort, not in a time-out.
class LoopWatch : public QObject
{
public:
    explicit LoopWatch(qint64 hangLimitMs = 0)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceTick.restart());
            m_lastTickMs = nowMs();
        });
        m_sinceTick.start();
        m_lastTickMs = nowMs();
        m_timer.start(10);
        if (hangLimitMs > 0)
            m_hangWatch = std::thread([this, hangLimitMs] { watchForHang(hangLimitMs); });
    }

    ~LoopWatch() override
    {
        m_stopping = true;
        if (m_hangWatch.joinable())
            m_hangWatch.join();
    }

    // Up to now, the time since the last tick counting as a gap too.
    qint64 longestGapMs() const { return std::max(m_longestGapMs, m_sinceTick.elapsed()); }

    // The test's own reading of the folders holds the loop too, for seconds on a loaded machine,
    // but is none of the window's: while one of these lives, no gap is counted and no hang called.
    class Paused
    {
    public:
        explicit Paused(LoopWatch &watch) : m_watch(watch)
        {
            m_watch.m_longestGapMs = m_watch.longestGapMs();
            m_watch.m_paused = true;
        }
        ~Paused()
        {
            m_watch.m_sinceTick.restart();
            m_watch.m_lastTickMs = nowMs();
            m_watch.m_paused = false;
        }
        Paused(const Paused &) = delete;
        Paused &operator=(const Paused &) = delete;

    private:
        LoopWatch &m_watch;
    };

private:
    static qint64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void watchForHang(qint64 limitMs)
    {
        while (!m_stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const qint64 frozen = nowMs() - m_lastTickMs;
            if (frozen > limitMs && !m_paused) {
                std::fprintf(stderr, "HANG: the event loop froze for more than %lld ms\n", static_cast<long long>(limitMs));
                std::fflush(stderr);
                const std::string gdb = "gdb -p " + std::to_string(getpid())
                    + " -batch -nx -ex 'thread apply all bt' </dev/null 1>&2 2>/dev/null";
                if (std::system(gdb.c_str()) != 0)
                    std::fprintf(stderr, "HANG: no stacks (gdb failed)\n");
                std::abort();
            }
        }
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapMs = 0;
    std::atomic<qint64> m_lastTickMs{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_paused{false};
    std::thread m_hangWatch;
};

// One line "FIGURE name value" on standard output, collected by scripts/reliability.
inline void printFigure(const char *name, qint64 value)
{
    std::printf("FIGURE %s %lld\n", name, static_cast<long long>(value));
    std::fflush(stdout);
}
