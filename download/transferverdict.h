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
    qint64 written = 0;        // body bytes this reply delivered
    qint64 heldAudio = 0;      // audio bytes in the partial file, from earlier attempts too
    qint64 audioTotal = -1;    // the whole size an answer of this entry announced, -1 when none did
};

// written: the body bytes the reply delivered; heldAudio and audioTotal as the entry knows them.
TransferFacts transferFacts(const QNetworkReply *reply, qint64 written, qint64 heldAudio, qint64 audioTotal);

enum class TransferVerdict {
    Complete,  // the song arrived whole
    Transient, // cut short, or an error another attempt may cure: what is held is kept
    Failed,    // no song will come of this address: a page, an empty body, a refusal
};

// Complete: no error, a 2xx status, no HTML page (an error page sent with status 200 is no song;
// kept, it would pass for one and never be logged), at least one byte, not cut short of its
// announced length, and as much audio held as was announced for the whole song.
TransferVerdict transferVerdict(const TransferFacts &facts);
