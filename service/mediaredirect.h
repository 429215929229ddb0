// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

// What the answer to a media redirect HEAD says; playback and downloads each show their own
// text for a missing link.
enum class MediaRedirect {
    NetworkError, // no usable answer came: the request failed or the server answered with an error
    NotFound,     // "Location" is the not-found page: the song has no media
    Refused,      // "Location" is empty or no web address, which is never fetched or played
    Audio,        // "Location" is the audio address
};

struct MediaRedirectVerdict
{
    MediaRedirect kind = MediaRedirect::NetworkError;
    QString address; // the decoded "Location" (the audio address when kind is Audio)
};

// location: the raw "Location" header, empty when absent.
MediaRedirectVerdict mediaRedirectVerdict(QNetworkReply::NetworkError error, const QByteArray &location);
MediaRedirectVerdict mediaRedirectVerdict(const QNetworkReply *reply);
