// SPDX-License-Identifier: MIT
#pragma once

#include <QNetworkReply>
#include <QString>

// What a finished download's reply and its partial file say, read once, so that the verdict
// is a plain function of values.
struct TransferFacts
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;            // HTTP status, 0 when there was none
    QString contentType;       // Content-Type as sent
    qint64 announcedLength = -1; // Content-Length, -1 when none was sent
    bool encoded = false;      // the body came with a Content-Encoding
    qint64 written = 0;        // bytes in the partial file
};

TransferFacts transferFacts(const QNetworkReply *reply, qint64 written);

// A song arrived: no error, a 2xx status, no HTML page (an error page sent with status 200
// is no song; kept, it would pass for one and never be logged), at least one byte, and not
// cut short of its announced length.
bool transferSucceeded(const TransferFacts &facts);
