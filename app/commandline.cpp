// SPDX-License-Identifier: MIT
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {
// The program's options; Qt's own are taken off the arguments by the application object first.
struct ProgramOptions
{
    // The members are complete before this body runs, so dataFolder and verbose can be handed to
    // the parser here, while help and version have added themselves in their own initialisers.
    ProgramOptions()
    {
        parser.setApplicationDescription(
            QStringLiteral("Searches, plays and downloads the songs of a music-streaming web service."));
        parser.addOption(dataFolder);
        parser.addOption(verbose);
    }

    // Members are initialised in the order of their declaration, and the initialisers of help and
    // version call this parser, so it has to stay above them.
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

// Walks the list once and copies what is not Qt's, in its order: {"quavel", "-style", "fusion",
// "--verbose"} gives {"quavel", "--verbose"}.
QStringList withoutQtOptions(const QStringList &arguments)
{
    // Qt 5's options of QCoreApplication, QGuiApplication, QApplication and the xcb platform;
    // Qt also takes each with two dashes.
    static const QStringList WithValue = {
        QStringLiteral("platform"),     QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),       QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"),              QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),         QStringLiteral("session"),            QStringLiteral("display"),
        QStringLiteral("name"),         QStringLiteral("style"),              QStringLiteral("stylesheet"),
        QStringLiteral("qmljsdebugger")};
    // Only these are also taken as -name=value.
    static const QStringList WithEquals = {QStringLiteral("style"), QStringLiteral("stylesheet"),
                                           QStringLiteral("qmljsdebugger")};
    static const QStringList Alone = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("testability"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("sync")};
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The name without its one or two dashes; it stays empty for an argument with no dash and
        // for a bare "-" or "--", which are all kept below.
        const QString name = argument.startsWith(QLatin1String("--")) ? argument.mid(2)
                             : argument.startsWith(QLatin1Char('-')) ? argument.mid(1)
                                                                     : QString();
        // The program name at index 0 is kept whatever it looks like, because
        // QCommandLineParser::parse skips the first entry of its list.
        if (i == 0 || name.isEmpty()) {
            rest.append(argument);
            continue;
        }
        // For "-style=fusion" the name is "style=fusion", equals is 5 and the part before it is
        // found in WithEquals. "-platform=offscreen" matches no list and stays for the parser,
        // which does not know it.
        const int equals = name.indexOf(QLatin1Char('='));
        if (equals > 0 && WithEquals.contains(name.left(equals)))
            continue;
        if (Alone.contains(name))
            continue;
        // As Qt does, a value option last on the line is no option of Qt's.
        if (WithValue.contains(name) && i + 1 < arguments.size()) {
            // Steps over the value, and the loop's own increment then moves past it, so a value
            // that looks like an option is dropped too.
            ++i;
            continue;
        }
        rest.append(argument);
    }
    return rest;
}

bool answersWithoutWindow(const QStringList &arguments)
{
    ProgramOptions options;
    const QCommandLineParser &parser = options.parser;
    // parse() only reports failure, where process() would print and end the program by itself. A
    // failed parse or a stray argument counts before help-all is looked at.
    if (!options.parser.parse(withoutQtOptions(arguments)) || !parser.positionalArguments().isEmpty())
        return true;
    // addHelpOption() also defines help-all, so it can be asked for by name; given together with
    // --help it wins, and the answer is false.
    return !parser.isSet(QStringLiteral("help-all")) && (parser.isSet(options.help) || parser.isSet(options.version));
}

// Turns the parse result into a request without printing or exiting, which is left to the caller.
// With neither an error, help nor version, the request keeps its defaults and the window opens.
StartRequest readCommandLine(const QStringList &arguments)
{
    ProgramOptions options;
    QCommandLineParser &parser = options.parser;

    StartRequest request;
    const bool parsed = parser.parse(arguments);
    // Errors are tested first, so "--help extra" gives the error with status 1, not the plain help
    // with status 0.
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        // When parsed is true, this branch was entered because the positional list is not empty,
        // so first() has an element to return.
        const QString error = parsed ? QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first())
                                     : parser.errorText();
        request.openWindow = false;
        request.text = error + QStringLiteral("\n\n") + parser.helpText();
        request.exitStatus = 1;
    } else if (parser.isSet(options.help) || parser.isSet(QStringLiteral("help-all"))) {
        request.openWindow = false;
        request.text = parser.helpText();
    } else if (parser.isSet(options.version)) {
        request.openWindow = false;
        request.text = QCoreApplication::applicationName() + QLatin1Char(' ')
                       + QCoreApplication::applicationVersion() + QLatin1Char('\n');
    }
    // Filled in on each path, but main() looks at these two only once openWindow has held.
    request.inDataFolder = parser.isSet(options.dataFolder);
    request.verbose = parser.isSet(options.verbose);
    return request;
}
