// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

#include <functional>

class QFileDialog;
class QMenu;
class QString;
class QWidget;

// The row context menu, while it is up.
QMenu *rowMenu();

// Sends the context menu request of a right-click at `pos` of `target`; `inMenu` acts on the
// menu while it is up. Returns whether it came up.
bool rightClick(QWidget *target, const QPoint &pos, const std::function<void(QMenu *)> &inMenu);

// The same for the Menu key, with the focus in `target`: the request the platform sends then,
// at the middle of the widget's text cursor, for a list its current row.
bool menuKey(QWidget *target, const std::function<void(QMenu *)> &inMenu);

// Triggers the menu's entry as a user would: highlighted, then Return.
void chooseEntry(QMenu *menu, int entry);

// Clicks the folder button of `window` and lets `answer` act on the chooser once it is up; a
// chooser still open after `answer` is cancelled. Returns whether it came up.
bool chooseFolder(QWidget *window, const std::function<void(QFileDialog *)> &answer);

// Types folder's absolute path into the chooser's name line and accepts. selectFile() would
// leave the line as it is while it has the focus, and the chooser would take its start folder.
void pickFolder(QFileDialog *dialog, const QString &folder);
