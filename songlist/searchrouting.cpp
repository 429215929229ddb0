// SPDX-License-Identifier: MIT
#include "songlist/searchrouting.h"

namespace {
// Links of the service carry their id parameter after the host and path part.
constexpr int LinkQueryFrom = 30;
} // namespace

std::optional<QString> playlistIdFromText(const QString &text)
{
    if (!text.contains(QLatin1String("id")))
        return std::nullopt;
    // With no "id" from position 30 on, indexOf gives -1 and the id starts at 2.
    const int start = text.indexOf(QLatin1String("id"), LinkQueryFrom) + 3;
    if (!text.contains(QLatin1Char('&')))
        return text.mid(start);
    // mid takes the rest for a negative length: no "&" from 30 on, or one before start.
    const int end = text.indexOf(QLatin1Char('&'), LinkQueryFrom);
    return text.mid(start, end - start);
}
