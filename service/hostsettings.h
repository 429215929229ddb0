// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where the music service and the link proxy live, how long a request may stall, whether saved
// songs get tags, and how long a download waits before it tries again. Read once at start-up
// from ./service.ini; every address is composed from these values.
struct HostSettings
{
    QString serviceHost = QStringLiteral("127.0.0.1:18080");
    QString proxyHost = QStringLiteral("127.0.0.1:18081");
    int stallTimeoutMs = 30000;
    bool writeTags = true;
    // The wait before a download's first retry; each later one waits twice as long.
    int retryWaitMs = 1000;

    // Missing file or keys keep the defaults above.
    static HostSettings fromFile(const QString &iniPath);
};

const HostSettings &hostSettings();
void setHostSettings(const HostSettings &settings);
