// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QString>

// What a screen reader says of a row's download: a bar width of ProgressRole as a state, or the
// attempt of RetryRole it waits to start.
QString downloadStateText(uint progress, int retryAttempt = 0);

// A row read aloud: title, artists, album, duration and download state, empty fields left out.
QString songRowText(const ItemData &record, uint progress, int retryAttempt = 0);
