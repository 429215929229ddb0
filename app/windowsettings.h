// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

class QSettings;

// The volume slider's value at a first start.
constexpr int DefaultVolume = 50;

// What the window keeps across starts in ./window.ini, beside config.ini, whose bytes hold the
// download folder alone.
struct WindowSettings
{
    int volume = DefaultVolume;
    bool highQuality = false;
    // The window's size (without the frame) and the place of its frame's top left corner, when
    // the file holds both of a kind.
    std::optional<QSize> size;
    std::optional<QPoint> place;
    bool maximized = false;
};

QString windowSettingsPath();

// A missing value keeps the default; a bad one too (no whole number, a volume out of 0..100, a
// size under the first window size or over 16384, a place over 16384 away, a flag other than
// true or false), with one warning line that names the key.
WindowSettings readWindowSettings(const QSettings &file);

void saveVolume(QSettings &file, int volume);
void saveHighQuality(QSettings &file, bool highQuality);
// A maximised window keeps the size and place it had before, to come back to.
void saveWindowPlace(QSettings &file, const QPoint &place, const QSize &size, bool maximized);
