// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

// The quality a song file's tag records; Unknown for a file saved before the tag carried one (or
// without our tag), whose quality only its exact name can tell.
enum class SongQuality { Unknown, Normal, High };

inline SongQuality songQuality(bool highQuality)
{
    return highQuality ? SongQuality::High : SongQuality::Normal;
}

// Which song, in which quality, a file says it holds.
struct SongIdentity
{
    QString songId; // empty: the file carries no song id
    SongQuality quality = SongQuality::Unknown;
};

// Reads what a file's tag says of its song; an empty identity when it says nothing.
using SongIdentityReader = std::function<SongIdentity(const QString &path)>;
