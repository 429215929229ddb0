// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// A search text with the letters "id" in it is taken for a playlist link; the result is the
// playlist id cut out of it. Any other text is a keyword (no value).
std::optional<QString> playlistIdFromText(const QString &text);
