// SPDX-License-Identifier: MIT
#include "benchsupport.h"

#include "service/hostsettings.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

namespace {
// Measures the process through Linux's own counters, parses options and runs the event loop for a
// time or until a condition holds. The memory figures all come through this reader: for "VmRSS:"
// the line "VmRSS: 1234 kB" gives 1234, and -1 means the file or the field is not there.
qint64 statusFieldKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
} // namespace

qint64 residentKb()
{
    return statusFieldKb("VmRSS:");
}

qint64 residentAnonymousKb()
{
    return statusFieldKb("RssAnon:");
}

qint64 peakResidentKb()
{
    return statusFieldKb("VmHWM:");
}

void resetPeakRss()
{
    // "5" resets the peak resident size to the current one (Linux 4.0 and later).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        fail(QStringLiteral("cannot reset the peak resident size"));
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString argument(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const int at = arguments.indexOf(QStringLiteral("--") + name);
    // A name that comes last has no value after it and gets the fallback, just as a missing one
    // does.
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

void useStandInHosts(const QStringList &arguments)
{
    HostSettings settings;
    settings.serviceHost = argument(arguments, QStringLiteral("service"));
    settings.proxyHost = argument(arguments, QStringLiteral("proxy"));
    // A missing option comes back as an empty string; fail() does not return, so the settings
    // below always hold both hosts.
    if (settings.serviceHost.isEmpty() || settings.proxyHost.isEmpty())
        fail(QStringLiteral("--service HOST:PORT and --proxy HOST:PORT are required"));
    setHostSettings(settings);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    // A condition that already holds returns without running any events.
    if (condition())
        return true;
    bool met = false;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = condition();
        if (met)
            loop.quit();
    });
    // With the loop as receiver, a wait that ends early leaves no shot behind to call a destroyed
    // loop. When the time runs out first, met is still false.
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    poll.start(pollMs);
    loop.exec();
    return met;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    // Precise, because a coarse timer may be off by 5 percent of its interval.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void fail(const QString &message)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(message));
    // Ends the process from any call depth without destroying the callers' local objects.
    std::exit(1);
}

} // namespace bench
