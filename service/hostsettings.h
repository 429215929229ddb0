// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where the music service and the link proxy live, and how long a request may stall.
// Read once at start-up from ./service.ini; every address is composed from these values.
struct HostSettings
{
    QString serviceHost = QStringLiteral("127.0.0.1:18080");
    QString proxyHost = QStringLiteral("127.0.0.1:18081");
    int stallTimeoutMs = 30000;

    // Missing file or keys keep the defaults above.
    static HostSettings fromFile(const QString &iniPath);
};

const HostSettings &hostSettings();
void setHostSettings(const HostSettings &settings);
