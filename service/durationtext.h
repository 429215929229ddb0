// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// How long a song is, in rows and the player's labels alike: "mm:ss" under an hour, "h:mm:ss" from
// an hour on; empty for a negative (unknown) duration. Replies are read into it, so it lives here.
QString durationText(qint64 ms);
