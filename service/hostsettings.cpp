// SPDX-License-Identifier: MIT
#include "service/hostsettings.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {
HostSettings &current()
{
    static HostSettings settings;
    return settings;
}

// The whole number under key when it lies in least..most; a missing key gives fallback quietly,
// anything else gives it with a warning, so that a typo does not pass unseen as the default.
int numberSetting(const QSettings &ini, const QString &key, int fallback, int least, int most)
{
    if (!ini.contains(key))
        return fallback;
    const QVariant value = ini.value(key);
    // An unquoted comma makes the value a list.
    const QString text = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                               : value.toString();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (ok && number >= least && number <= most)
        return int(number);
    qWarning().noquote() << QStringLiteral("%1: %2=%3 is not a whole number from %4 to %5; %6 is used")
                                .arg(ini.fileName(), key, text)
                                .arg(least)
                                .arg(most)
                                .arg(fallback);
    return fallback;
}
} // namespace

HostSettings HostSettings::fromFile(const QString &iniPath)
{
    HostSettings result;
    // A missing file is named too: that is where the user would write one.
    result.filePath = QFileInfo(iniPath).absoluteFilePath();
    if (!QFileInfo::exists(iniPath))
        return result;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    result.serviceHost = ini.value(QStringLiteral("hosts/service"), result.serviceHost).toString();
    result.proxyHost = ini.value(QStringLiteral("hosts/proxy"), result.proxyHost).toString();
    result.stallTimeoutMs = numberSetting(ini, QStringLiteral("network/stallTimeoutMs"), result.stallTimeoutMs,
                                          MinStallTimeoutMs, MaxStallTimeoutMs);
    result.writeTags = ini.value(QStringLiteral("download/writeTags"), result.writeTags).toBool();
    result.retryWaitMs = numberSetting(ini, QStringLiteral("download/retryWaitMs"), result.retryWaitMs,
                                       MinRetryWaitMs, MaxRetryWaitMs);
    result.outageWaitMs = numberSetting(ini, QStringLiteral("download/outageWaitMs"), result.outageWaitMs,
                                        MinOutageWaitMs, MaxOutageWaitMs);
    result.parallel = numberSetting(ini, QStringLiteral("download/parallel"), result.parallel, MinParallelDownloads,
                                    MaxParallelDownloads);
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
