// SPDX-License-Identifier: MIT
#include "service/mediaredirect.h"

#include "service/serviceaddress.h"
#include "service/webaddress.h"

// Sorts the answer to a media redirect by its error first and its "Location" second; the overload
// for a reply only extracts these two.
MediaRedirectVerdict mediaRedirectVerdict(QNetworkReply::NetworkError error, const QByteArray &location)
{
    MediaRedirectVerdict verdict;
    if (error != QNetworkReply::NoError)
        return verdict;
    verdict.address = QString::fromUtf8(location);
    // An exact text match, made first because the not-found page is an http address too.
    if (verdict.address == notFoundPageAddress())
        verdict.kind = MediaRedirect::NotFound;
    else
        verdict.kind = isWebAddress(verdict.address) ? MediaRedirect::Audio : MediaRedirect::Refused;
    return verdict;
}

MediaRedirectVerdict mediaRedirectVerdict(const QNetworkReply *reply)
{
    return mediaRedirectVerdict(reply->error(), reply->rawHeader("Location"));
}
