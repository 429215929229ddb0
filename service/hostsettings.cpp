// SPDX-License-Identifier: MIT
#include "service/hostsettings.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>

namespace {
// Turns an ini file into one HostSettings value and holds the process-wide copy of it. Loading
// starts from the struct's defaults and works key by key: a refused host, proxy or number costs a
// warning and leaves that field as it was, so one bad entry does not spoil the others. Loading
// publishes nothing; the result counts once it is handed to setHostSettings(). Readers and the
// setter share one static object without a lock, so it has to be set before other threads read it.
HostSettings &current()
{
    // Built on the first call, so a read that comes before setHostSettings() sees the defaults.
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
    // Parsed wider than the int returned: 3000000000 reaches the range check as itself, and a
    // number past 64 bits clears ok. The check against int bounds then makes the narrowing
    // lossless.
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

// A [hosts] value with a scheme other than http or https keeps the default with a warning.
void hostSetting(const QSettings &ini, const QString &key, QString *host, bool *tls)
{
    if (!ini.contains(key))
        return;
    const QString text = ini.value(key).toString();
    if (readHostSetting(text, host, tls))
        return;
    // A refused value leaves *host untouched, so the last argument prints the default still in
    // force.
    qWarning().noquote() << QStringLiteral("%1: %2=%3 is not HOST[:PORT], http://HOST[:PORT] or https://HOST[:PORT]; %4 is used")
                                .arg(ini.fileName(), key, text, *host);
}
} // namespace

bool readHostSetting(const QString &text, QString *host, bool *tls)
{
    const int schemeEnd = text.indexOf(QLatin1String("://"));
    // Text without a scheme is taken as it stands and means plain http: "box:8080" gives that host
    // and resets *tls to false.
    if (schemeEnd < 0) {
        if (text.isEmpty())
            return false;
        *host = text;
        *tls = false;
        return true;
    }
    const QString scheme = text.left(schemeEnd).toLower();
    QString rest = text.mid(schemeEnd + 3);
    // A trailing slash, as a copied address has it, would double the paths' own.
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const bool secure = scheme == QLatin1String("https");
    if ((!secure && scheme != QLatin1String("http")) || rest.isEmpty() || rest.contains(QLatin1Char('/')))
        return false;
    *host = rest;
    *tls = secure;
    return true;
}

bool readProxySetting(const QString &text, HttpProxyMode *mode, QString *hostAndPort)
{
    if (text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        *mode = HttpProxyMode::None;
        // Keeps an earlier proxy's name from lingering beside the mode None.
        hostAndPort->clear();
        return true;
    }
    const QUrl url(text, QUrl::StrictMode);
    const bool named = url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty()
        && url.port() > 0 && (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery()
        && url.userInfo().isEmpty();
    if (!named)
        return false;
    *mode = HttpProxyMode::Named;
    *hostAndPort = url.authority();
    return true;
}

HostSettings HostSettings::fromFile(const QString &iniPath)
{
    HostSettings result;
    // A missing file is named too: that is where the user would write one.
    result.filePath = QFileInfo(iniPath).absoluteFilePath();
    if (!QFileInfo::exists(iniPath))
        return result;
    QSettings ini(iniPath, QSettings::IniFormat);
    // Has to come before the first read: Qt otherwise takes INI bytes as Latin-1, which would
    // garble a non-ASCII caFile path.
    ini.setIniCodec("UTF-8");
    hostSetting(ini, QStringLiteral("hosts/service"), &result.serviceHost, &result.serviceTls);
    hostSetting(ini, QStringLiteral("hosts/proxy"), &result.proxyHost, &result.proxyTls);
    result.caFile = ini.value(QStringLiteral("network/caFile")).toString();
    const QString proxy = ini.value(QStringLiteral("network/proxy")).toString();
    // A missing or empty key skips the reader and keeps the desktop's proxy quietly; a refused one
    // has written nothing, so the mode is still System, as the warning says.
    if (!proxy.isEmpty() && !readProxySetting(proxy, &result.httpProxyMode, &result.httpProxy)) {
        qWarning().noquote() << QStringLiteral("%1: network/proxy=%2 is neither none nor http://HOST:PORT; the desktop's proxy is used")
                                    .arg(ini.fileName(), proxy);
    }
    result.stallTimeoutMs = numberSetting(ini, QStringLiteral("network/stallTimeoutMs"), result.stallTimeoutMs,
                                          MinStallTimeoutMs, MaxStallTimeoutMs);
    // QVariant takes empty text, "0" and "false" as false; other plain text, "off" included,
    // counts as true without a warning.
    result.writeTags = ini.value(QStringLiteral("download/writeTags"), result.writeTags).toBool();
    result.cover = ini.value(QStringLiteral("download/cover"), result.cover).toBool();
    result.lyrics = ini.value(QStringLiteral("download/lyrics"), result.lyrics).toBool();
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
    // Assigned in place: references already taken from hostSettings() stay valid and show the new
    // values.
    current() = settings;
}
