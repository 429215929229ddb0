// SPDX-License-Identifier: MIT
#include "service/webaddress.h"

#include "service/serviceaddress.h"

#include <QString>
#include <QUrl>

// Parses the address once and passes it only when scheme, validity and host all hold; a parsed
// scheme of "file" already fails.
bool isWebAddress(const QString &address)
{
    // Parsing lower-cases the scheme.
    const QUrl url = serviceUrl(address);
    const QString scheme = url.scheme();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    return web && url.isValid() && !url.host().isEmpty();
}
