// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// A search text with "id" at or after position 30 (past a link's host and path) is taken for a
// playlist link; the result is the playlist id cut out of it. Any other text is a keyword (no
// value), words such as "video" or "midnight" included.
std::optional<QString> playlistIdFromText(const QString &text);
