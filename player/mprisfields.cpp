// SPDX-License-Identifier: MIT
#include "player/mprisfields.h"

namespace {
// Pure helpers for MPRIS values: one turns a song id into a valid D-Bus object path, the others
// check and convert positions between the bus's microseconds and the player's milliseconds.
constexpr qint64 UsPerMs = 1000;

bool pathSafe(char c)
{
    // The underscore is left out although paths allow it, because it marks an escape.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
} // namespace

QString mprisTrackPath(const QString &songId)
{
    // A path element may not be empty; a lone "_" never comes out of the escaping below.
    QByteArray element = songId.isEmpty() ? QByteArray("_") : QByteArray();
    // Works on UTF-8 bytes: "a_b" becomes "a_5fb" and "é" becomes "_c3_a9", so different ids keep
    // different paths.
    for (const char c : songId.toUtf8()) {
        if (pathSafe(c))
            element += c;
        else
            element += '_' + QByteArray(1, c).toHex();
    }
    return QStringLiteral("/org/quavel/track/") + QString::fromLatin1(element);
}

std::optional<qint64> mprisSeekTargetMs(qint64 positionMs, qint64 offsetUs, qint64 durationMs)
{
    const qint64 target = qMax<qint64>(0, positionMs + offsetUs / UsPerMs);
    // Landing exactly on the end is still a target; a duration of 0 or less is unknown and sets no
    // limit.
    if (durationMs > 0 && target > durationMs)
        return std::nullopt;
    return target;
}

bool mprisPositionInSong(qint64 positionUs, qint64 durationMs)
{
    // Both ends are included, and with an unknown duration only negative positions are refused.
    return positionUs >= 0 && (durationMs <= 0 || positionUs <= durationMs * UsPerMs);
}
