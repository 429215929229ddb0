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

// The arguments less Qt's own options (-style fusion, -platform offscreen, ...) and their values,
// taken as the application object takes them, so that the program's own can be read before it exists.
QStringList withoutQtOptions(const QStringList &arguments);

// Whether the raw arguments ask for no window (the help, the version, or an argument the program
// does not know), which then needs no display: answer them with readCommandLine(withoutQtOptions())
// under a QCoreApplication. Only --help-all stays with the GUI application, which lists Qt's options.
bool answersWithoutWindow(const QStringList &arguments);

// Reads the arguments that QApplication left (it takes its own, such as -style, first). The help
// and version texts name the application and version set on QCoreApplication.
StartRequest readCommandLine(const QStringList &arguments);
