// SPDX-License-Identifier: MIT
#pragma once

#include "benchclock.h"

#include <QString>
#include <QStringList>

#include <functional>

// Helpers shared by the benchmark programs. Each program prints its figures as lines
// "result NAME VALUE" on stdout; the driver (quavel-bench) reads them.
namespace bench {

// Resident memory of this process in KiB, and its peak since the last resetPeakRss().
qint64 residentKb();
// The part of it that no file backs: the heap, stacks and anonymous maps, not code or fonts.
qint64 residentAnonymousKb();
qint64 peakResidentKb();
void resetPeakRss();

// CPU time of this process, every thread, user and system, in seconds.
double cpuSeconds();
// CPU time of the calling thread alone, user and system, in seconds.
double threadCpuSeconds();

// The value after "--name" in the arguments, or the fallback.
QString argument(const QStringList &arguments, const QString &name, const QString &fallback = QString());

// Points the program at the stand-in named by --service and --proxy.
void useStandInHosts(const QStringList &arguments);

// Runs the event loop until the condition holds or the time is up; true when it held.
// The condition is checked every pollMs, so the wait itself costs next to nothing.
bool waitFor(const std::function<bool()> &condition, int timeoutMs, int pollMs = 2);

// Runs the event loop for the given time.
void runEventsFor(int ms);

// Stops the program with a message on stderr and exit status 1.
[[noreturn]] void fail(const QString &message);

} // namespace bench
