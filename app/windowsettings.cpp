// SPDX-License-Identifier: MIT
#include "app/windowsettings.h"

#include "app/formgrowth.h"

#include <QSettings>

namespace {
// Reads and writes the window's settings under the same keys. Reading passes each value through a
// checker that returns nothing for a missing or bad one, and the reader then falls back to a
// default or leaves the value unset. Saving writes unchecked, so the ranges count only at the next
// read.
const QString VolumeKey = QStringLiteral("player/volume");
const QString HighQualityKey = QStringLiteral("download/highQuality");
const QString WidthKey = QStringLiteral("window/width");
const QString HeightKey = QStringLiteral("window/height");
const QString XKey = QStringLiteral("window/x");
const QString YKey = QStringLiteral("window/y");
const QString MaximizedKey = QStringLiteral("window/maximized");
// Farther than any screen goes; a number past it is a broken file rather than a place.
constexpr int FarthestPixel = 16384;

void warnBad(const QString &key, const QString &value)
{
    qWarning("window.ini: %s=%s is no value it takes; the default stays", qPrintable(key), qPrintable(value));
}

std::optional<int> wholeNumber(const QSettings &file, const QString &key, int lowest, int highest)
{
    if (!file.contains(key))
        return std::nullopt;
    const QString text = file.value(key).toString();
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    // Text that is no number, or too large for an int, clears ok. A volume of "101" parses but
    // exceeds 100, so it warns and the caller's value_or gives 50.
    if (!ok || number < lowest || number > highest) {
        warnBad(key, text);
        return std::nullopt;
    }
    return number;
}

std::optional<bool> flag(const QSettings &file, const QString &key)
{
    if (!file.contains(key))
        return std::nullopt;
    const QString text = file.value(key).toString();
    // The exact spelling QSettings gives a saved bool; "True" or "1" warns and counts as no value.
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    warnBad(key, text);
    return std::nullopt;
}
} // namespace

QString windowSettingsPath()
{
    return QStringLiteral("./window.ini");
}

WindowSettings readWindowSettings(const QSettings &file)
{
    WindowSettings settings;
    settings.volume = wholeNumber(file, VolumeKey, 0, 100).value_or(DefaultVolume);
    settings.highQuality = flag(file, HighQualityKey).value_or(false);
    settings.maximized = flag(file, MaximizedKey).value_or(false);
    const std::optional<int> width = wholeNumber(file, WidthKey, FirstWindowSize.width(), FarthestPixel);
    const std::optional<int> height = wholeNumber(file, HeightKey, FirstWindowSize.height(), FarthestPixel);
    // One half alone is dropped: a good width beside a bad height leaves size unset, and the place
    // follows the same rule.
    if (width && height)
        settings.size = QSize(*width, *height);
    // Negative places are valid, as a screen may lie left of or above the main one.
    const std::optional<int> x = wholeNumber(file, XKey, -FarthestPixel, FarthestPixel);
    const std::optional<int> y = wholeNumber(file, YKey, -FarthestPixel, FarthestPixel);
    if (x && y)
        settings.place = QPoint(*x, *y);
    return settings;
}

void saveVolume(QSettings &file, int volume)
{
    file.setValue(VolumeKey, volume);
}

void saveHighQuality(QSettings &file, bool highQuality)
{
    file.setValue(HighQualityKey, highQuality);
}

void saveWindowPlace(QSettings &file, const QPoint &place, const QSize &size, bool maximized)
{
    // Written in both cases, so that a window no longer maximised replaces the true of an earlier
    // save.
    file.setValue(MaximizedKey, maximized);
    if (maximized)
        return;
    file.setValue(XKey, place.x());
    file.setValue(YKey, place.y());
    file.setValue(WidthKey, size.width());
    file.setValue(HeightKey, size.height());
}
