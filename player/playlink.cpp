// SPDX-License-Identifier: MIT
#include "player/playlink.h"

#include "service/serviceaddress.h"

#include <QString>
#include <QUrl>

// The text is parsed by serviceUrl, as playRow does before playing it, and passes only as a valid
// http or https URL that names a host.
bool isStreamableAddress(const QString &location)
{
    const QUrl url = serviceUrl(location);
    const QString scheme = url.scheme();
    const bool web = scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return web && url.isValid() && !url.host().isEmpty();
}
