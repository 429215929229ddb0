// SPDX-License-Identifier: MIT
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

StartRequest readCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches, plays and downloads the songs of a music-streaming web service."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption dataFolderOption(
        QStringLiteral("data-folder"),
        QStringLiteral("Work in $XDG_DATA_HOME/quavel (by default ~/.local/share/quavel), which gets the "
                       "installed service.ini and progress.css on first use, rather than in the current "
                       "folder. The application menu starts Quavel so."));
    parser.addOption(dataFolderOption);
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Print a trace line for each search, answer, playback and download step on stderr "
                       "(as QT_LOGGING_RULES=\"quavel.trace.debug=true\" does)."));
    parser.addOption(verboseOption);

    StartRequest request;
    const bool parsed = parser.parse(arguments);
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString error = parsed ? QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first())
                                     : parser.errorText();
        request.openWindow = false;
        request.text = error + QStringLiteral("\n\n") + parser.helpText();
        request.exitStatus = 1;
    } else if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        request.openWindow = false;
        request.text = parser.helpText();
    } else if (parser.isSet(versionOption)) {
        request.openWindow = false;
        request.text = QCoreApplication::applicationName() + QLatin1Char(' ')
                       + QCoreApplication::applicationVersion() + QLatin1Char('\n');
    }
    request.inDataFolder = parser.isSet(dataFolderOption);
    request.verbose = parser.isSet(verboseOption);
    return request;
}
