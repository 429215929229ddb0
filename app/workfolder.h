// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The folder a start from the application menu works in: $XDG_DATA_HOME/quavel, by default
// ~/.local/share/quavel. The menu starts programs in the home folder, where config.ini, Miusc/
// and the failure log must not land loose.
QString dataWorkFolder();

// Creates the folder, copies service.ini and progress.css from seedFolder where the folder lacks
// them (a user's own edits stay), and makes it the working directory. False, with one warning
// line, when the folder cannot be made or entered.
bool enterWorkFolder(const QString &folder, const QString &seedFolder);
