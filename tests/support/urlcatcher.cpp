// SPDX-License-Identifier: MIT
#include "support/urlcatcher.h"

#include <QDesktopServices>

// Registers itself with QDesktopServices for one scheme until destroyed, so an openUrl() call with
// that scheme lands in urls instead.
UrlCatcher::UrlCatcher(const QString &scheme)
    : m_scheme(scheme)
{
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void UrlCatcher::open(const QUrl &url)
{
    urls.append(url);
}
