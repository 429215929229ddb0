// SPDX-License-Identifier: MIT
#include "service/hostsettings.h"

#include <QFileInfo>
#include <QSettings>

namespace {
// Holds one settings value for the whole program, which hostSettings() hands out by reference and
// setHostSettings() overwrites in place. HostSettings::fromFile() only builds a value from an ini
// file; nothing changes for readers until that value is passed to setHostSettings().
HostSettings &current()
{
    static HostSettings settings;
    return settings;
}
} // namespace

HostSettings HostSettings::fromFile(const QString &iniPath)
{
    HostSettings result;
    if (!QFileInfo::exists(iniPath))
        return result;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    result.serviceHost = ini.value(QStringLiteral("hosts/service"), result.serviceHost).toString();
    result.proxyHost = ini.value(QStringLiteral("hosts/proxy"), result.proxyHost).toString();
    bool ok = false;
    // A missing or non-numeric key gives ok == false, so "abc", 0 and -5 all leave the default
    // standing.
    const int timeout = ini.value(QStringLiteral("network/stallTimeoutMs")).toInt(&ok);
    if (ok && timeout > 0)
        result.stallTimeoutMs = timeout;
    result.writeTags = ini.value(QStringLiteral("download/writeTags"), result.writeTags).toBool();
    const int retryWait = ini.value(QStringLiteral("download/retryWaitMs")).toInt(&ok);
    // Zero is accepted here, unlike for the time-out above.
    if (ok && retryWait >= 0)
        result.retryWaitMs = retryWait;
    return result;
}

const HostSettings &hostSettings()
{
    return current();
}

void setHostSettings(const HostSettings &settings)
{
    current() = settings;
}
