// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QStringList;

// What the command line asks of a start: open the window, or print a text and end with a status.
struct StartRequest
{
    bool openWindow = true;
    // --data-folder: work in the user's data folder, as the application menu starts the program.
    bool inDataFolder = false;
    // --verbose: print the trace lines.
    bool verbose = false;
    // For stdout when the status is 0, for stderr otherwise.
    QString text;
    int exitStatus = 0;
};

// Whether the raw arguments ask only for the help or the version, which need no display. Any
// argument the program does not know (Qt's own, such as -style) leaves the answer to
// readCommandLine once QApplication has taken Qt's options.
bool answersWithoutWindow(const QStringList &arguments);

// Reads the arguments that QApplication left (it takes its own, such as -style, first). The help
// and version texts name the application and version set on QCoreApplication.
StartRequest readCommandLine(const QStringList &arguments);
