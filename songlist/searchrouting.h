// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// A search text is a playlist link when it holds "playlist" and, later, a query parameter
// "id=" (right after "?" or "&", so "userid=" is not one) followed by digits, as a link to a
// playlist page has with or without its scheme and host: "HOST/#/playlist?id=123",
// "playlist?id=123&userid=9". The result is those digits. Any other text is a keyword (no
// value), however long, words such as "video", "David" or "playlist" included.
std::optional<QString> playlistIdFromText(const QString &text);
