// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// The address of one suggestion request on the song search endpoint.
struct SearchRequest
{
    SearchRequest(const QString &keyword, int type, int limit, int offset);

    QUrl url() const;

    QByteArray limitText;
    QByteArray typeText;
    QByteArray offsetText;
    QString address;
};
