// SPDX-License-Identifier: MIT
#include "download/downloadstates.h"

namespace {
// One suffix serves both functions below, so songIdOfKey() undoes downloadKey(): song 123 in high
// quality becomes 123/HD and comes back as 123.
const QString HighQualitySuffix = QStringLiteral("/HD");
} // namespace

QString downloadKey(const QString &songId, bool highQuality)
{
    return highQuality ? songId + HighQualitySuffix : songId;
}

QString songIdOfKey(const QString &key)
{
    return key.endsWith(HighQualitySuffix) ? key.chopped(HighQualitySuffix.size()) : key;
}

DownloadStates::Entry &DownloadStates::entry(const QString &key)
{
    // A key not seen before gets an entry with default values here, so a setter needs no earlier
    // call.
    Entry &known = m_entries[key];
    // Raised before it is stored, even when a setter repeats the same value, so no two entries
    // share a number and stateOf() never meets a tie.
    known.change = ++m_changes;
    return known;
}

void DownloadStates::setProgress(const QString &key, const QVariant &width)
{
    entry(key).state.progress = width;
}

void DownloadStates::setQueued(const QString &key, bool queued)
{
    entry(key).state.queued = queued;
}

void DownloadStates::setAttempt(const QString &key, int attempt)
{
    entry(key).state.attempt = attempt;
}

void DownloadStates::setFailure(const QString &key, const QString &reason)
{
    entry(key).state.failure = reason;
}

void DownloadStates::forget(const QString &key)
{
    m_entries.remove(key);
}

const DownloadRowState *DownloadStates::stateOf(const QString &songId) const
{
    const auto normal = m_entries.constFind(downloadKey(songId, false));
    const auto high = m_entries.constFind(downloadKey(songId, true));
    if (normal == m_entries.cend())
        return high == m_entries.cend() ? nullptr : &high->state;
    // With the normal quality changed as number 4 and the high one as number 7, the high one's
    // state is returned. The pointer leads into the hash: use it before the next change to the
    // entries.
    if (high == m_entries.cend() || normal->change > high->change)
        return &normal->state;
    return &high->state;
}

const DownloadRowState *DownloadStates::stateOfKey(const QString &key) const
{
    const auto known = m_entries.constFind(key);
    return known == m_entries.cend() ? nullptr : &known->state;
}
