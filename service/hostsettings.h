// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where the music service and the link proxy live, how long a request may stall, and whether
// saved songs get tags. Read once at start-up from ./service.ini; every address is composed
// from these values.
struct HostSettings
{
    QString serviceHost = QStringLiteral("127.0.0.1:18080");
    QString proxyHost = QStringLiteral("127.0.0.1:18081");
    int stallTimeoutMs = 30000;
    bool writeTags = true;

    // Missing file or keys keep the defaults above.
    static HostSettings fromFile(const QString &iniPath);
};

const HostSettings &hostSettings();
void setHostSettings(const HostSettings &settings);
