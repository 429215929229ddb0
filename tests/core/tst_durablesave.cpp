// SPDX-License-Identifier: MIT
// Saves that survive a power loss: a song file, config.ini and a playlist file reach the disk
// before their rename, the folder after it, and a step that fails leaves the old file.
#include "download/downloadfiles.h"
#include "download/durablefile.h"
#include "download/playlistfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Checks the order of disk steps from outside: a test starts this same program again under strace,
// the child makes one save and reports through its exit code, and the log becomes a list of calls
// searched by position. The other tests call the save functions directly, with a source or target
// prepared so that a step fails, or with leftover files in the folder. main chooses between the
// two roles by its arguments.
constexpr char SaveOption[] = "--save";


bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The child's part: one save of the kind into the folder, as the program makes it.
int saveInChild(const QString &kind, const QString &folder)
{
    const QString dir = folder + QLatin1Char('/');
    if (kind == QLatin1String("song")) {
        const QString target = dir + QStringLiteral("song.mp3");
        // The steps are chained, so if beginning or appending fails, completePartialFile is not
        // called and the child exits with 1.
        return beginPartialFile(target, "room") && appendToPartialFile(target, "audio") && completePartialFile(target)
            ? 0
            : 1;
    }
    if (kind == QLatin1String("config"))
        return writeWholeFile(dir + QStringLiteral("config.ini"), "Songs/") ? 0 : 1;
    return writePlaylistFile(dir, QStringLiteral("list.m3u8"), {{3, QStringLiteral("a"), QStringLiteral("t"),
                                                                  QStringLiteral("a-  t.mp3")}})
        ? 0
        : 1;
}

struct TracedCall
{
    QString name;
    QStringList arguments; // the paths strace resolved: the file of an fd, a rename's two names
};

// strace -f -y lines: "PID fsync(3</dir/file>) = 0", "PID rename("/a", "/b") = 0" or renameat2 with
// AT_FDCWD</dir> before each name. Only calls that succeeded.
QVector<TracedCall> tracedCalls(const QByteArray &log)
{
    // The line "812 rename("/d/a", "/d/b") = 0" gives the name rename and the text between the
    // outer brackets. Because "= 0" must end the line, failures such as "= -1 ENOENT" and lines
    // that show no finished call are dropped.
    static const QRegularExpression line(QStringLiteral("^\\d+\\s+(\\w+)\\((.*)\\)\\s+= 0$"));
    static const QRegularExpression fdPath(QStringLiteral("^\\d+<(.*)>$"));
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QVector<TracedCall> calls;
    for (const QByteArray &text : log.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (!match.hasMatch())
            continue;
        TracedCall call{match.captured(1), {}};
        const QString arguments = match.captured(2);
        // Only the quoted parts are taken, so the folder argument and flags of renameat2 drop out
        // and each form of rename yields the old name, then the new one.
        if (call.name.startsWith(QLatin1String("rename"))) {
            auto names = quoted.globalMatch(arguments);
            while (names.hasNext())
                call.arguments << names.next().captured(1);
        } else {
            // An argument that is not a lone descriptor with its path gives an empty string, which
            // equals none of the paths searched for.
            call.arguments << fdPath.match(arguments).captured(1);
        }
        calls.append(call);
    }
    return calls;
}

// The name and the whole argument list must both be equal. Gives the first index at or after from,
// or -1, which a caller must rule out before comparing positions.
int callIndex(const QVector<TracedCall> &calls, const QString &name, const QStringList &arguments, int from = 0)
{
    for (int i = from; i < calls.size(); ++i) {
        if (calls.at(i).name == name && calls.at(i).arguments == arguments)
            return i;
    }
    return -1;
}
} // namespace

class TestDurableSave : public QObject
{
    Q_OBJECT

private slots:
    void syncedAroundTheRename_data();
    void syncedAroundTheRename();
    void failedStepKeepsTheOldFile_data();
    void failedStepKeepsTheOldFile();
    void staleTemporaryCleared();
};

void TestDurableSave::syncedAroundTheRename_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("song file") << "song" << "song.mp3";
    QTest::newRow("config.ini") << "config" << "config.ini";
    QTest::newRow("playlist file") << "playlist" << "list.m3u8";
}

void TestDurableSave::syncedAroundTheRename()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The traced paths are the kernel's: a temporary folder reached through a link is resolved.
    const QString folder = QDir(dir.path()).canonicalPath();
    const QString target = folder + QLatin1Char('/') + fileName;
    QVERIFY(writeBytes(target, "old"));
    const QString log = folder + QStringLiteral("/strace.log");

    QProcess child;
    // LeakSanitizer cannot run under a tracer: the sanitizer build's traced child checks no leaks.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    // The child gets three arguments after its own path, which makes the argc of 4 that main looks
    // for. With -f the log lines start with the process number that tracedCalls expects.
    child.start(strace, {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-s"), QStringLiteral("4096"),
                         QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2"),
                         QStringLiteral("-o"), log, QCoreApplication::applicationFilePath(),
                         QString::fromLatin1(SaveOption), kind, folder});
    QVERIFY(child.waitForFinished(60000));
    // A failing exit code with an empty log means nothing was traced, so the test is skipped; with
    // calls in the log, the same exit code fails the next check.
    if (child.exitCode() != 0 && readWholeFile(log).isEmpty())
        QSKIP("strace cannot trace here (no ptrace)");
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(readWholeFile(target) != "old");

    const QVector<TracedCall> calls = tracedCalls(readWholeFile(log));
    // -1 stands for not found, and the loop ends at the first rename onto the target; renames onto
    // other names are passed over.
    int rename = -1;
    QString from;
    for (int i = 0; i < calls.size() && rename < 0; ++i) {
        if (calls.at(i).name.startsWith(QLatin1String("rename")) && calls.at(i).arguments.value(1) == target) {
            rename = i;
            from = calls.at(i).arguments.value(0);
        }
    }
    QVERIFY2(rename >= 0, qPrintable(QString::fromUtf8(readWholeFile(log))));
    // A rename replaces a file in one step only within one file system, so the temporary file must
    // lie beside its target.
    QCOMPARE(QFileInfo(from).path(), folder);
    const int fileSync = callIndex(calls, QStringLiteral("fsync"), {from});
    QVERIFY2(fileSync >= 0 && fileSync < rename, "the new file is not synced before its rename");
    // The search starts after the rename, since a folder sync made earlier would not cover the new
    // directory entry; a result of -1 fails here too.
    QVERIFY2(callIndex(calls, QStringLiteral("fsync"), {folder}, rename + 1) > rename,
             "the folder is not synced after the rename");
}

void TestDurableSave::failedStepKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("source"); // "fifo" (cannot be synced), "missing" or "file"
    QTest::addColumn<bool>("targetIsFolder"); // a folder with a file in it refuses the rename
    QTest::addColumn<bool>("asSong");        // through completePartialFile, the song's own step
    QTest::newRow("new file cannot be synced") << "fifo" << false << false;
    QTest::newRow("partial song cannot be synced") << "fifo" << false << true;
    QTest::newRow("new file missing") << "missing" << false << false;
    QTest::newRow("rename refused") << "file" << true << false;
}

void TestDurableSave::failedStepKeepsTheOldFile()
{
    QFETCH(QString, source);
    QFETCH(bool, targetIsFolder);
    QFETCH(bool, asSong);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("song.mp3"));
    // completePartialFile is given only the target, so the source must stand at the path
    // partialFilePath derives from it.
    const QString from = asSong ? partialFilePath(target) : dir.filePath(QStringLiteral("new"));
    if (targetIsFolder) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeBytes(target + QStringLiteral("/inside"), "old"));
    } else {
        QVERIFY(writeBytes(target, "old"));
    }
    if (source == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(from).constData(), 0600), 0);
    else if (source == QLatin1String("file"))
        QVERIFY(writeBytes(from, "new"));

    QVERIFY(!(asSong ? completePartialFile(target) : renameSynced(from, target)));

    if (targetIsFolder)
        QCOMPARE(readWholeFile(target + QStringLiteral("/inside")), QByteArray("old"));
    else
        QCOMPARE(readWholeFile(target), QByteArray("old"));
    // A failed save must leave its source in place as well; only the "missing" row expects none,
    // as there was none to begin with.
    QCOMPARE(QFileInfo::exists(from), source != QLatin1String("missing"));
}

// A write killed before its rename left its temporary file; the next write of that file takes it
// away, and leaves files of other names alone.
void TestDurableSave::staleTemporaryCleared()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("歌单.m3u8"));
    const QStringList stale{QStringLiteral("歌单.m3u8.aB3xY9")};
    // Near misses of the stale name: a suffix of three characters, one of six with punctuation,
    // another file's name, and a suffix of seven.
    const QStringList kept{QStringLiteral("歌单.m3u8.abc"), QStringLiteral("歌单.m3u8.a-b_c!"),
                           QStringLiteral("other.m3u8.aB3xY9"), QStringLiteral("歌单.m3u8.aB3xY90")};
    for (const QString &name : stale + kept)
        QVERIFY(writeBytes(dir.filePath(name), "left"));

    QVERIFY(writeWholeFile(target, "#EXTM3U\n"));

    QCOMPARE(readWholeFile(target), QByteArray("#EXTM3U\n"));
    // The folder must hold exactly the kept files and the new one, so a temporary file left by
    // this write would fail the test too.
    QStringList expected = kept;
    expected << QStringLiteral("歌单.m3u8");
    // Both lists are sorted the same way, because entryList has an order of its own and the
    // comparison goes position by position.
    expected.sort();
    QStringList present = QDir(dir.path()).entryList(QDir::Files);
    present.sort();
    QCOMPARE(present, expected);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Decided before qExec, which would otherwise try to read the option as one of its own.
    if (argc == 4 && qstrcmp(argv[1], SaveOption) == 0)
        return saveInChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestDurableSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durablesave.moc"
