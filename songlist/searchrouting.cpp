// SPDX-License-Identifier: MIT
#include "songlist/searchrouting.h"

namespace {
// Links of the service carry their id parameter after the host and path part.
constexpr int LinkQueryFrom = 30;
} // namespace

std::optional<QString> playlistIdFromText(const QString &text)
{
    const int idAt = text.indexOf(QLatin1String("id"), LinkQueryFrom);
    if (idAt < 0)
        return std::nullopt;
    const int start = idAt + 3;
    if (!text.contains(QLatin1Char('&')))
        return text.mid(start);
    // mid takes the rest for a negative length: no "&" from 30 on, or one before start.
    const int end = text.indexOf(QLatin1Char('&'), LinkQueryFrom);
    return text.mid(start, end - start);
}
