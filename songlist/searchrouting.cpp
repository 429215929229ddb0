// SPDX-License-Identifier: MIT
#include "songlist/searchrouting.h"

namespace {
// Looks behind the first "playlist" in the text for an "id=" that has a separator before it and
// digits after it, trying one after another until one fits.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

std::optional<QString> playlistIdFromText(const QString &text)
{
    const QLatin1String page("playlist");
    const QLatin1String parameter("id=");
    const int pageAt = text.indexOf(page);
    if (pageAt < 0)
        return std::nullopt;
    // Starting behind "playlist" keeps at - 1 a valid index.
    for (int at = text.indexOf(parameter, pageAt + page.size()); at >= 0; at = text.indexOf(parameter, at + 1)) {
        // Only a parameter of its own: "userid=" or "xid=" ends in "id=" too.
        const QChar before = text.at(at - 1);
        if (before != QLatin1Char('?') && before != QLatin1Char('&'))
            continue;
        const int start = at + parameter.size();
        int end = start;
        while (end < text.size() && isAsciiDigit(text.at(end)))
            ++end;
        // Without digits the scan goes on: "playlist?id=&id=7" gives "7".
        if (end > start)
            return text.mid(start, end - start);
    }
    return std::nullopt;
}
