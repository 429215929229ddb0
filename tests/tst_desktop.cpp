// SPDX-License-Identifier: MIT
// The program as the desktop starts it: its command line, and an installation in a
// temporary prefix started from the application menu and from a terminal.
#include "support/privatebus.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Serves as the readiness sign in launcher(), which waits for this name on the private bus, and
// then as the address of its Quit call.
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.quavel");
// Upper limit for a started process to end and for the program to show up on the bus.
constexpr int ProcessTimeoutMs = 60000;

// A file that cannot be opened gives the same empty array as an empty file, so a caller that needs
// content has to check for it.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sourceFile(const QString &relative)
{
    // The source folder comes from the environment when the test runs, unlike the build folder and
    // the executable, which are compiled in as macros.
    return qEnvironmentVariable("QUAVEL_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// Runs a command to its end; its exit code, -1 when it did not end normally.
int run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    // Error text lands in the same output as normal text, so a failing tool's message reaches the
    // caller's failure report.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait also fails when the program could not be started. In each of these cases the output
    // string is left as it was.
    if (!process.waitForFinished(ProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitCode();
}

} // namespace

// QtTest runs initTestCase() first, which installs the build into a temporary prefix.
// installedFilesAreValid() and launcher() then work on that installation, while commandLine() runs
// the built executable directly and everyOptionAndSettingIsDocumented() compares its help with
// files of the source tree. Each _data() slot supplies the rows for the slot of the same name,
// which runs once per row.
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void installedFilesAreValid();
    void everyOptionAndSettingIsDocumented();
    void launcher_data();
    void launcher();

private:
    // Filled once by initTestCase() and only read afterwards, so the tests do not depend on each
    // other's order. The folder is deleted with the test object.
    QTemporaryDir m_prefix;
};

// A failure here makes QtTest skip the remaining tests, so they can rely on a complete
// installation. The install step copies what is already built and does not build anything itself.
void TestDesktop::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QString output;
    const int status = run(QStringLiteral(QUAVEL_CMAKE_COMMAND),
                           {QStringLiteral("--install"), QStringLiteral(QUAVEL_BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path()},
                           &output);
    QVERIFY2(status == 0, qPrintable(output));
}

void TestDesktop::commandLine_data()
{
    // Column names and types have to match the QFETCH calls in commandLine(). An empty stdoutStart
    // means that stdout must be empty, and an empty stderrStart that stderr holds no usage text.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutStart");
    QTest::addColumn<QString>("stderrStart");
    QTest::addColumn<bool>("display"); // false: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, as over ssh
    const QString usage = QStringLiteral("Usage: ");
    const QString version = QStringLiteral("quavel " QUAVEL_VERSION "\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "" << true;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "" << true;
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << usage << "" << true;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "" << true;
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "" << true;
    // The rows without a display need the same text and a normal exit where there is no screen to
    // connect to.
    QTest::newRow("--help without a display") << QStringList{"--help"} << 0 << usage << "" << false;
    QTest::newRow("--version without a display") << QStringList{"--version"} << 0 << version << "" << false;
    QTest::newRow("-v without a display") << QStringList{"-v"} << 0 << version << "" << false;
    // "fusion" is the value of -style. If it were taken for an argument of the program, the run
    // would end with 1 and "Unexpected argument".
    QTest::newRow("Qt's own option before --version") << QStringList{"-style", "fusion", "--version"} << 0 << version
                                                      << "" << true;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 1 << "" << "Unknown option 'bogus'.\n\nUsage: " << true;
    // An unknown option wins over --help: the usage text then goes to stderr and the exit code is
    // 1.
    QTest::newRow("unknown with help") << QStringList{"--help", "-x"} << 1 << "" << "Unknown option 'x'.\n\nUsage: "
                                       << true;
    QTest::newRow("stray argument") << QStringList{"song.mp3"} << 1 << "" << "Unexpected argument 'song.mp3'.\n\nUsage: "
                                    << true;
    QTest::newRow("unknown option without a display") << QStringList{"--bogus"} << 1 << ""
                                                      << "Unknown option 'bogus'.\n\nUsage: " << false;
    QTest::newRow("unknown short option without a display") << QStringList{"-x"} << 1 << ""
                                                            << "Unknown option 'x'.\n\nUsage: " << false;
    QTest::newRow("stray argument without a display") << QStringList{"song.mp3"} << 1 << ""
                                                      << "Unexpected argument 'song.mp3'.\n\nUsage: " << false;
    // Covers three spellings of Qt's options: value as the next argument, value after "=" with two
    // dashes, and no value at all.
    QTest::newRow("Qt's own options before --version without a display")
        << QStringList{"-style", "fusion", "--stylesheet=a.qss", "-reverse", "--version"} << 0 << version << "" << false;
    // The message has to name "bogus" and not "a.qss", which belongs to the option before it.
    QTest::newRow("Qt's own option before an unknown one without a display")
        << QStringList{"-stylesheet", "a.qss", "--bogus"} << 1 << "" << "Unknown option 'bogus'.\n\nUsage: " << false;
}

void TestDesktop::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutStart);
    QFETCH(QString, stderrStart);
    QFETCH(bool, display);

    // Working directory of the run, empty at the start, so that anything the program leaves behind
    // shows up in the last check.
    QTemporaryDir folder;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!display) {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
    }
    // Should a window open after all, it finds no desktop bus to announce itself on.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(folder.path()));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(QUAVEL_EXECUTABLE), arguments);
    // A window would keep the process running; these end by themselves.
    QVERIFY(process.waitForFinished(ProcessTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);

    // The two channels are read separately because the rows state which of them carries the text.
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The help shows every option of the program.
    const QString help = exitCode == 0 ? out : err;
    // Version output has no usage text and skips this check. For the help and error rows the start
    // of the text is compared further down, so a missing "Usage: " still fails there.
    if (help.contains(QStringLiteral("Usage: "))) {
        for (const char *option : {"--help", "--version", "--data-folder", "--verbose"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }
    // An error row has an empty stdoutStart, so even one stray character on stdout fails it.
    QVERIFY2(stdoutStart.isEmpty() ? out.isEmpty() : out.startsWith(stdoutStart), qPrintable(out));
    // Qt's own start-up notes may go to stderr before the text; the text itself is whole.
    QVERIFY2(stderrStart.isEmpty() ? !err.contains(QStringLiteral("Usage: ")) : err.contains(stderrStart), qPrintable(err));
    // Hidden entries count too, so a dot file written to the current folder also fails the row.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestDesktop::installedFilesAreValid()
{
    const QDir share(m_prefix.filePath(QStringLiteral("share")));
    const QString desktopFile = share.filePath(QStringLiteral("applications/quavel.desktop"));
    const QString metainfo = share.filePath(QStringLiteral("metainfo/org.example.quavel.metainfo.xml"));
    QString output;
    QVERIFY2(run(QStringLiteral("desktop-file-validate"), {desktopFile}, &output) == 0, qPrintable(output));
    // The validator can print warnings and still exit with 0, so its silence is required as well.
    QVERIFY2(output.isEmpty(), qPrintable(output));
    QVERIFY2(run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, &output) == 0,
             qPrintable(output));
    // The newest release that the software centre shows is the program's version.
    QVERIFY(fileBytes(metainfo).contains("<release version=\"" QUAVEL_VERSION "\""));

    // The macro expands to a comma-separated list of sizes. Both %1 in the path take the same
    // number: 48 gives "48x48".
    for (const int size : {QUAVEL_ICON_SIZES}) {
        const QImage icon(share.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/quavel.png").arg(size)));
        // A missing or unreadable icon loads as a null image of size 0x0 and fails here.
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
    }
    // The installed copies have to be byte for byte the files in resources/.
    for (const char *name : {"service.ini", "progress.css"})
        QCOMPARE(fileBytes(share.filePath(QStringLiteral("quavel/") + QLatin1String(name))), fileBytes(sourceFile(QStringLiteral("resources/") + QLatin1String(name))));
}

// The options as --help lists them, the settings as the shipped service.ini holds them: each is
// in the manual page and the README, and the shipped file holds every key the program reads.
void TestDesktop::everyOptionAndSettingIsDocumented()
{
    const QString manual = QString::fromUtf8(fileBytes(sourceFile(QStringLiteral("resources/quavel.1"))));
    const QString readme = QString::fromUtf8(fileBytes(sourceFile(QStringLiteral("README.md"))));
    // Cuts one section out of the manual page, from its .SH line to the line break before the next
    // one. With the header's line break at 100 and the next at 250, it takes 150 characters from
    // 101. An unknown name gives an empty string.
    const auto section = [&manual](const char *name) {
        const int start = manual.indexOf(QStringLiteral("\n.SH ") + QLatin1String(name) + QLatin1Char('\n'));
        return start < 0 ? QString() : manual.mid(start + 1, manual.indexOf(QStringLiteral("\n.SH "), start + 1) - start);
    };
    const QString manualOptions = section("OPTIONS");
    const QString manualFiles = section("FILES");
    // Captures the whole table row for ./service.ini, up to the end of its line.
    const QString readmeRow = QRegularExpression(QStringLiteral("\n(\\| `\\./service\\.ini` \\|[^\n]*)")).match(readme).captured(1);
    // Without this, a renamed heading or table row would be reported below as an undocumented
    // option or key.
    QVERIFY(!manualOptions.isEmpty() && !manualFiles.isEmpty() && !readmeRow.isEmpty());

    QString help;
    QCOMPARE(run(QStringLiteral(QUAVEL_EXECUTABLE), {QStringLiteral("--help")}, &help), 0);
    QStringList options;
    // Matches lines indented by exactly two spaces that start with a dash, and stops at the next
    // double space or the line's end. "  -h, --help  Text" yields "-h, --help", which the loop
    // splits into two entries. A value name printed after a single space stays part of its entry.
    const QRegularExpression optionLine(QStringLiteral("^  (-[^ ].*?)(?:  |$)"), QRegularExpression::MultilineOption);
    for (auto lines = optionLine.globalMatch(help); lines.hasNext();)
        options += lines.next().captured(1).split(QStringLiteral(", "));
    // Guards against a changed help layout: with no options parsed, the loop below would check
    // nothing.
    QVERIFY2(options.contains(QStringLiteral("--help")), qPrintable(help));
    for (const QString &option : qAsConst(options)) {
        // The manual page writes each dash as "\-".
        const QString manualForm = QString(option).replace(QLatin1Char('-'), QStringLiteral("\\-"));
        // The lookahead rejects a longer option with the same beginning: "\-v" does not count as
        // found inside "\-\-verbose", because an "e" follows.
        QVERIFY2(QRegularExpression(QRegularExpression::escape(manualForm) + QStringLiteral("(?![a-z]|\\\\-)"))
                     .match(manualOptions)
                     .hasMatch(),
                 qPrintable(option + QStringLiteral(" is not in the manual page's OPTIONS")));
        // The README names the long forms.
        QVERIFY2(!option.startsWith(QLatin1String("--"))
                     || QRegularExpression(QRegularExpression::escape(option) + QStringLiteral("(?![a-z-])")).match(readme).hasMatch(),
                 qPrintable(option + QStringLiteral(" is not in README.md")));
    }

    // Keys in the form "group/key", the same form in which the reader's source spells them.
    QStringList shipped;
    QString group;
    const QString ini = QString::fromUtf8(fileBytes(sourceFile(QStringLiteral("resources/service.ini"))));
    for (const QString &line : ini.split(QLatin1Char('\n'))) {
        // For "[hosts]" the bracket is at 6, so five characters from 1 give "hosts". A following
        // "service=..." becomes "hosts/service". Lines starting with ";" are comments, so a key
        // that is commented out does not count as shipped.
        if (line.startsWith(QLatin1Char('[')))
            group = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
        else if (!line.startsWith(QLatin1Char(';')) && line.contains(QLatin1Char('=')))
            shipped += group + QLatin1Char('/') + line.left(line.indexOf(QLatin1Char('='))).trimmed();
    }
    // A known key proves that the file was found and parsed before the loops rely on the list.
    QVERIFY2(shipped.contains(QStringLiteral("hosts/service")), qPrintable(ini));
    const QString reader = QString::fromUtf8(fileBytes(sourceFile(QStringLiteral("service/hostsettings.cpp"))));
    // Finds keys in the C++ source text itself, so a key is checked only when it is written as one
    // QStringLiteral of the form "group/key".
    const QRegularExpression readKey(QStringLiteral("QStringLiteral\\(\"(\\w+/\\w+)\"\\)"));
    for (auto keys = readKey.globalMatch(reader); keys.hasNext();) {
        const QString key = keys.next().captured(1);
        QVERIFY2(shipped.contains(key), qPrintable(key + QStringLiteral(" is read but not in resources/service.ini")));
    }
    for (const QString &key : qAsConst(shipped)) {
        const QString groupName = QLatin1Char('[') + key.section(QLatin1Char('/'), 0, 0) + QLatin1Char(']');
        // The lookbehind keeps a key from matching the tail of a longer one: "service=" is not
        // found in "myservice=".
        const QRegularExpression keyName(QStringLiteral("(?<![\\w])") + key.section(QLatin1Char('/'), 1) + QLatin1Char('='));
        QVERIFY2(manualFiles.contains(groupName) && keyName.match(manualFiles).hasMatch(),
                 qPrintable(key + QStringLiteral(" is not in the manual page's FILES")));
        QVERIFY2(readmeRow.contains(groupName) && keyName.match(readmeRow).hasMatch(),
                 qPrintable(key + QStringLiteral(" is not in README.md's table of files")));
    }
}

void TestDesktop::launcher_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("ownDataHome"); // XDG_DATA_HOME set
    QTest::addColumn<bool>("editedSettings"); // the work folder already has the user's service.ini
    QTest::newRow("menu") << true << false << false;
    QTest::newRow("menu, XDG_DATA_HOME set") << true << true << false;
    // The existing file has to survive the start, while progress.css, which is not there yet,
    // still has to arrive beside it.
    QTest::newRow("menu, the user's own service.ini") << true << false << true;
    QTest::newRow("terminal") << false << false << false;
}

void TestDesktop::launcher()
{
    QFETCH(bool, fromMenu);
    QFETCH(bool, ownDataHome);
    QFETCH(bool, editedSettings);

    // A bus of its own keeps the test away from the user's session, where a running player could
    // already own the name.
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    // Without XDG_DATA_HOME the data folder is .local/share below the home folder, so both cases
    // stay inside temporary folders.
    const QString dataHome = ownDataHome ? elsewhere.filePath(QStringLiteral("data")) : home.filePath(QStringLiteral(".local/share"));
    const QString workFolder = dataHome + QStringLiteral("/quavel");
    const QByteArray edited = "[hosts]\nservice=127.0.0.1:1\n";
    if (editedSettings) {
        QVERIFY(QDir().mkpath(workFolder));
        QFile settings(workFolder + QStringLiteral("/service.ini"));
        // The file is closed at the end of this block, so its content is on disk before the
        // program starts.
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(edited) == edited.size());
    }

    // The menu runs the desktop file's command in the home folder; a terminal, where the user is.
    const QString bin = m_prefix.filePath(QStringLiteral("bin"));
    QStringList command = {QStringLiteral("quavel")};
    if (fromMenu) {
        const QByteArray entry = fileBytes(m_prefix.filePath(QStringLiteral("share/applications/quavel.desktop")));
        // 6 is the length of "\nExec=". The leading line break keeps a "TryExec=" line from
        // matching. The value runs to the end of its line and is split at single spaces, without
        // any handling of quotes.
        const int exec = entry.indexOf("\nExec=") + 6;
        command = QString::fromUtf8(entry.mid(exec, entry.indexOf('\n', exec) - exec)).split(QLatin1Char(' '));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // The installed bin folder comes first, so its programs win over others of the same name on
    // the system.
    environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Values inherited from the machine would lead the program out of the temporary home. The
    // removal has to come before XDG_DATA_HOME is set for the row that wants it.
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.remove(QLatin1String(name));
    if (ownDataHome)
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);

    QProcess quavel;
    quavel.setProcessEnvironment(environment);
    quavel.setWorkingDirectory(fromMenu ? home.path() : elsewhere.path());
    quavel.setProcessChannelMode(QProcess::ForwardedChannels);
    // start() takes the list by reference, so it sees the arguments without the program name that
    // takeFirst() removed. The search covers only the installed bin folder; when nothing is found
    // the path is empty and the start fails.
    quavel.start(QStandardPaths::findExecutable(command.takeFirst(), {bin}), command);
    QVERIFY(quavel.waitForStarted());

    // Up once its media controls are on the bus.
    const QDBusConnection client = bus.connect();
    // The wait also ends when the process dies, so an early exit fails at once in the next check
    // instead of after the full timeout.
    QTRY_VERIFY_WITH_TIMEOUT(client.interface()->isServiceRegistered(ServiceName) || quavel.state() != QProcess::Running,
                             ProcessTimeoutMs);
    QCOMPARE(quavel.state(), QProcess::Running);
    // The link can be read only while the process lives, so this has to happen before Quit.
    const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(quavel.processId())).symLinkTarget();
    QDBusInterface(ServiceName, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2"), client)
        .call(QStringLiteral("Quit"));
    QVERIFY(quavel.waitForFinished(ProcessTimeoutMs));
    QCOMPARE(quavel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quavel.exitCode(), 0);

    if (!fromMenu) {
        // The link target has symbolic links resolved, so the expected path is made canonical too;
        // the temporary folder may itself lie behind a link.
        QCOMPARE(cwd, QFileInfo(elsewhere.path()).canonicalFilePath());
        QVERIFY(!QFileInfo::exists(workFolder));
    } else {
        // A start from the menu has to move from the home folder into the work folder. Had that
        // not been created, its canonical path would be empty and the comparison would fail.
        QCOMPARE(cwd, QFileInfo(workFolder).canonicalFilePath());
        const QString installed = m_prefix.filePath(QStringLiteral("share/quavel/"));
        QCOMPARE(fileBytes(workFolder + QStringLiteral("/progress.css")), fileBytes(installed + QStringLiteral("progress.css")));
        QCOMPARE(fileBytes(workFolder + QStringLiteral("/service.ini")),
                 editedSettings ? edited : fileBytes(installed + QStringLiteral("service.ini")));
    }
    // Nothing loose in the home folder: at most the desktop's own hidden folders.
    const QStringList inHome = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : inHome)
        QVERIFY2(QStringList({".local", ".cache", ".config"}).contains(entry), qPrintable(entry));
}

// The test itself runs without a GUI application object. The class is declared in this source
// file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
