// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The ranges service.ini's numbers are taken within; a value outside its range keeps the default.
constexpr int MinStallTimeoutMs = 1000;
constexpr int MaxStallTimeoutMs = 600000;
constexpr int MinRetryWaitMs = 0;
// Longer would not be waited anyway: every wait stops at 30 s.
constexpr int MaxRetryWaitMs = 30000;
// The first wait of an outage; its later ones are up to twelve times as long.
constexpr int MinOutageWaitMs = 10;
constexpr int MaxOutageWaitMs = 60000;
// Songs fetched at the same time.
constexpr int MinParallelDownloads = 1;
constexpr int MaxParallelDownloads = 8;

// How requests reach the network: the desktop's proxy (the environment's http_proxy, https_proxy
// and no_proxy), none, or the one [network] proxy names.
enum class HttpProxyMode { System, None, Named };

// Where the music service and the link proxy live, how long a request may stall, whether saved
// songs get tags, and how long a download waits before it tries again. Read once at start-up
// from ./service.ini; every address is composed from these values.
struct HostSettings
{
    // HOST[:PORT], the scheme taken off: "https://" in the file sets the Tls flag beside it.
    QString serviceHost = QStringLiteral("127.0.0.1:18080");
    QString proxyHost = QStringLiteral("127.0.0.1:18081");
    bool serviceTls = false;
    bool proxyTls = false;
    // [network] caFile: PEM certificates trusted beside the system's; empty for the system's alone.
    QString caFile;
    // [network] proxy: empty for the desktop's, "none", or "http://HOST:PORT".
    HttpProxyMode httpProxyMode = HttpProxyMode::System;
    // HOST:PORT of the named proxy.
    QString httpProxy;
    // [network] stallTimeoutMs, from 1 s to 10 minutes.
    int stallTimeoutMs = 30000;
    bool writeTags = true;
    // [download] retryWaitMs, from 0 to 30 s: the wait before a download's first retry; each later
    // one waits twice as long.
    int retryWaitMs = 1000;
    // [download] outageWaitMs, from 10 ms to 60 s: the first wait before a queue paused because
    // the host cannot be reached asks it again; then twice, four and twelve times as long.
    int outageWaitMs = 5000;
    // The absolute path of the file these were read from, so that a failed search can say where
    // the hosts are set; empty when nothing was read from a file.
    QString filePath;
    // [download] parallel, from 1 to 8: how many songs of the queue are fetched at the same time.
    int parallel = 3;
    // [download] cover and lyrics: whether the song's cover and lyrics are asked for at all: a
    // saved song's cover in its tag, its lyrics in its tag and a .lrc beside it, and the playing
    // song's for the media controls.
    bool cover = true;
    bool lyrics = true;

    // Missing file or keys keep the defaults above; so does a number outside its range or a value
    // that is no whole number, with one warning line that names the key, the value and the range.
    static HostSettings fromFile(const QString &iniPath);
};

// A [hosts] value: "HOST[:PORT]", "http://HOST[:PORT]" or "https://HOST[:PORT]". False for
// another scheme or no host; *host and *tls are then left alone.
bool readHostSetting(const QString &text, QString *host, bool *tls);
// A [network] proxy value: "none" or "http://HOST:PORT". False for anything else.
bool readProxySetting(const QString &text, HttpProxyMode *mode, QString *hostAndPort);

const HostSettings &hostSettings();
void setHostSettings(const HostSettings &settings);
