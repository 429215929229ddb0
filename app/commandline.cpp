// SPDX-License-Identifier: MIT
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {
// The program's options; Qt's own are taken off the arguments by the application object first.
struct ProgramOptions
{
    // The member initialisers have already registered help and version by the time this body runs;
    // the two options built here by hand still have to be added.
    ProgramOptions()
    {
        parser.setApplicationDescription(
            QStringLiteral("Searches, plays and downloads the songs of a music-streaming web service."));
        parser.addOption(dataFolder);
        parser.addOption(verbose);
    }

    // Must stay declared above the options: members are initialised in declaration order, and help
    // and version call into the parser.
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dataFolder{
        QStringLiteral("data-folder"),
        QStringLiteral("Work in $XDG_DATA_HOME/quavel (by default ~/.local/share/quavel), which gets the "
                       "installed service.ini and progress.css on first use, rather than in the current "
                       "folder. The application menu starts Quavel so.")};
    const QCommandLineOption verbose{
        QStringLiteral("verbose"),
        QStringLiteral("Print a trace line for each search, answer, playback and download step on stderr "
                       "(as QT_LOGGING_RULES=\"quavel.trace.debug=true\" does).")};
};
} // namespace

bool answersWithoutWindow(const QStringList &arguments)
{
    // A throwaway parser: nothing read here is kept, and readCommandLine parses again. With
    // "--version" the result is true; with "--version -style fusion" parse() fails on the unknown
    // option and the result is false.
    ProgramOptions options;
    const QCommandLineParser &parser = options.parser;
    // --help-all stays with the GUI application: only that one lists Qt's window options.
    return options.parser.parse(arguments) && parser.positionalArguments().isEmpty()
        && !parser.isSet(QStringLiteral("help-all")) && (parser.isSet(options.help) || parser.isSet(options.version));
}

StartRequest readCommandLine(const QStringList &arguments)
{
    ProgramOptions options;
    QCommandLineParser &parser = options.parser;

    StartRequest request;
    // parse() reports a bad option by its result, where process() would print and end the program
    // itself.
    const bool parsed = parser.parse(arguments);
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        // A stray argument is no parse error, so errorText() has nothing for it: "quavel abc"
        // gives "Unexpected argument 'abc'.", the help text and status 1.
        const QString error = parsed ? QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first())
                                     : parser.errorText();
        request.openWindow = false;
        request.text = error + QStringLiteral("\n\n") + parser.helpText();
        request.exitStatus = 1;
    } else if (parser.isSet(options.help) || parser.isSet(QStringLiteral("help-all"))) {
        // Tested before the version, so "--help --version" prints the help. The status stays 0,
        // which sends the text to stdout.
        request.openWindow = false;
        request.text = parser.helpText();
    } else if (parser.isSet(options.version)) {
        request.openWindow = false;
        request.text = QCoreApplication::applicationName() + QLatin1Char(' ')
                       + QCoreApplication::applicationVersion() + QLatin1Char('\n');
    }
    // Set on every path, but main() returns before using them when no window is to open.
    request.inDataFolder = parser.isSet(options.dataFolder);
    request.verbose = parser.isSet(options.verbose);
    return request;
}
