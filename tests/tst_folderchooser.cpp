// SPDX-License-Identifier: MIT
// Choosing the download folder: what reaches ./config.ini, the tool tip, the next start, and
// the address "打开下载目录" hands to the desktop.
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "support/popups.h"
#include "support/urlcatcher.h"
#include "support/workdir.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include <csignal>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>

namespace {
// A missing file and an empty one both give an empty array, so a test that must tell them apart
// also asks QFile::exists.
QByteArray configBytes()
{
    QFile file(QStringLiteral("./config.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here returns from this helper only: the test is marked failed but its caller runs
// on. The file is closed, and its buffer flushed, on return, so call it before making the window
// that is to read it.
void writeConfig(const QByteArray &bytes)
{
    QFile file(QStringLiteral("./config.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QString toolTipOf(QWidget *window)
{
    return window->findChild<QPushButton *>(QStringLiteral("downloadPath"))->toolTip();
}

// What "打开下载目录" hands to the desktop.
QList<QUrl> openedFolder(QWidget *window)
{
    // The catcher has to exist before the click and ends with this call. A later click goes to the
    // platform again, which openWithoutFileBrowser() relies on.
    UrlCatcher catcher(QStringLiteral("file"));
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btn_downloadOpen")), Qt::LeftButton);
    return catcher.urls;
}

// A tmpfs of a few pages over `path`, for as long as it lives; only root may mount one.
class SmallDisk
{
public:
    // A refused mount is no error here. Ask mounted() before counting on the small size, since
    // otherwise `path` is still an ordinary folder.
    explicit SmallDisk(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        // A plain unmount would be refused as busy while the process has its working directory
        // inside, as failedSaveKeepsEverything() does. MNT_DETACH takes the mount out of the tree
        // at once and lets the rest go later.
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// Writes until the file system has no page left.
void fillDisk(const QString &path)
{
    // Unbuffered, so that write() reports what the disk took. With a buffer it would accept bytes
    // that only a later flush finds no room for.
    QFile filler(path);
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'x');
    // Ends on a short write or on -1. With 4096-byte pages, 64k holds 16 of them, so the loop is
    // short on a SmallDisk; on an ordinary disk it would fill the whole disk.
    while (filler.write(page) == page.size()) {
    }
}

// Without a mount, a file size limit makes every write past a few bytes fail part-way, as a
// full disk does; SIGXFSZ, which would end the process, is ignored meanwhile.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Ignored before the limit drops, so that no write can raise the signal with its default
        // action. With it ignored, a write past the limit fails with EFBIG instead.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit falls to 4 bytes. Keeping the hard limit lets an unprivileged
        // process raise the soft one again in the destructor.
        const rlimit limit = {4, m_previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order: the limit goes back first, so the old handler is never in place
    // while the low limit still holds.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous = {};
    void (*m_handler)(int) = nullptr;
};
} // namespace

// QtTest runs init() and cleanup() around each test function and each data row. The tests name
// ./config.ini relative to the working directory, so each one counts on init() to start it without
// a settings file.
class TestFolderChooser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenFolderIsKept();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void openFolderGivesAbsoluteAddress_data();
    void openFolderGivesAbsoluteAddress();
    void openWithoutFileBrowser();
    void failedSaveKeepsEverything();
    void chooserSpeaksChinese();
    void chooserOpensAtFolderInUse();

private:
    std::unique_ptr<WorkDir> m_dir;
};

void TestFolderChooser::init()
{
    m_dir = std::make_unique<WorkDir>();
}

// Also runs after a failed or skipped test. Objects local to the test, such as its windows and a
// SmallDisk, are already destroyed by then.
void TestFolderChooser::cleanup()
{
    m_dir.reset();
}

void TestFolderChooser::chosenFolderIsKept()
{
    // A space and non-ASCII characters, so that a wrong encoding or a path split at the space
    // would show in the comparisons below.
    const QString chosen = m_dir->path(QStringLiteral("歌 曲"));
    QVERIFY(QDir().mkpath(chosen));
    {
        // The inner scope destroys this window before `next` is made, so the second one has to
        // take the folder from config.ini.
        MainWindow window;
        window.show();
        QVERIFY(chooseFolder(&window, [&](QFileDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Directory"));
            QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
            QVERIFY(dialog->testOption(QFileDialog::DontResolveSymlinks));
            pickFolder(dialog, chosen);
        }));
        // Read while the window is still open: the folder is saved when it is chosen, not at exit,
        // as UTF-8 with a closing slash and no line break.
        QCOMPARE(configBytes(), (chosen + QLatin1Char('/')).toUtf8());
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("downloadPath"))->toolTip(),
                 QStringLiteral("当前路径是 ") + chosen + QLatin1Char('/'));
    }
    MainWindow next;
    QCOMPARE(next.findChild<QPushButton *>(QStringLiteral("downloadPath"))->toolTip(),
             QStringLiteral("当前路径是 ") + chosen + QLatin1Char('/'));
}

void TestFolderChooser::cancelChangesNothing_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("no settings file") << QByteArray() << QStringLiteral("默认下载路径是当前目录下Miusc");
    QTest::newRow("folder set") << QByteArray("/tmp/set/") << QStringLiteral("当前路径是 /tmp/set/");
}

void TestFolderChooser::cancelChangesNothing()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, toolTip);
    if (!config.isEmpty())
        writeConfig(config);
    MainWindow window;
    window.show();
    QVERIFY(chooseFolder(&window, [](QFileDialog *dialog) { dialog->reject(); }));
    QCOMPARE(configBytes(), config);
    // configBytes() is empty for an empty file too, so this line is what catches a cancel that
    // creates one.
    QCOMPARE(QFile::exists(QStringLiteral("./config.ini")), !config.isEmpty());
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("downloadPath"))->toolTip(), toolTip);
}

void TestFolderChooser::openFolderGivesAbsoluteAddress_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("folder"); // a relative one lies in the working directory
    QTest::addColumn<QString>("toolTip");
    // True where the window must warn about the file; the test then expects that message.
    QTest::addColumn<bool>("notUtf8");
    const QString defaultTip = QStringLiteral("默认下载路径是当前目录下Miusc");
    const QString cjk = QStringLiteral("/tmp/歌 曲/");
    QTest::newRow("no settings file") << QByteArray() << "Miusc" << defaultTip << false;
    // One byte long and so not empty: the file is written, unlike in the row above, yet the text
    // before the first NUL is empty and the default stays.
    QTest::newRow("only a NUL byte") << QByteArray(1, '\0') << "Miusc" << defaultTip << false;
    // The length is given because a plain literal would end at its first NUL: one NUL and the nine
    // characters of "/tmp/set/" make 10.
    QTest::newRow("starts with a NUL byte") << QByteArray("\0/tmp/set/", 10) << "Miusc" << defaultTip << false;
    QTest::newRow("relative folder") << QByteArray("songs/new/") << "songs/new" << "当前路径是 songs/new/" << false;
    QTest::newRow("absolute folder") << QByteArray("/tmp/set/") << "/tmp/set" << "当前路径是 /tmp/set/" << false;
    QTest::newRow("CJK folder") << cjk.toUtf8() << "/tmp/歌 曲" << "当前路径是 /tmp/歌 曲/" << false;
    QTest::newRow("NULs after the folder") << QByteArray("/tmp/set/\0\0", 11) << "/tmp/set" << "当前路径是 /tmp/set/"
                                           << false;
    const auto utf16 = [&](QSysInfo::Endian order, bool mark) {
        QByteArray bytes;
        if (mark)
            bytes += order == QSysInfo::LittleEndian ? "\xff\xfe" : "\xfe\xff";
        for (const QChar ch : cjk) {
            const char pair[] = {char(ch.unicode() & 0xff), char(ch.unicode() >> 8)};
            bytes += order == QSysInfo::LittleEndian ? QByteArray(pair, 2) : QByteArray({pair[1], pair[0]});
        }
        return bytes;
    };
    // The bytes FF and FE occur nowhere in UTF-8, so a byte order mark alone makes the content
    // invalid.
    QTest::newRow("UTF-16LE with byte order mark") << utf16(QSysInfo::LittleEndian, true) << "Miusc" << defaultTip << true;
    QTest::newRow("UTF-16BE with byte order mark") << utf16(QSysInfo::BigEndian, true) << "Miusc" << defaultTip << true;
    // The bytes begin 2F 00 74 00, so the text before the first NUL is "/", which is valid. 歌
    // (U+6B4C) gives 4C 6B, still ASCII; only 曲 (U+66F2) gives F2 66, a lead byte without its
    // continuation. The row therefore needs the whole file checked, not just the part before the
    // NUL.
    QTest::newRow("UTF-16LE without byte order mark")
        << utf16(QSysInfo::LittleEndian, false) << "Miusc" << defaultTip << true;
    QTest::newRow("Latin-1") << QByteArray("/tmp/M\xfcsik/") << "Miusc" << defaultTip << true;
    // "/tmp/" takes 5 bytes and 歌 takes three (E6 AD 8C), so 7 bytes keep only two of the three.
    QTest::newRow("UTF-8 cut inside a character") << cjk.toUtf8().left(7) << "Miusc" << defaultTip << true;
    // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("an encoded surrogate") << QByteArray("/tmp/\xed\xa0\x80/") << "Miusc" << defaultTip << true;
}

void TestFolderChooser::openFolderGivesAbsoluteAddress()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, folder);
    QFETCH(QString, toolTip);
    QFETCH(bool, notUtf8);
    if (!config.isEmpty())
        writeConfig(config);
    // Registered before the window exists, since the warning comes while it starts. QtTest also
    // fails the row if the message never arrives.
    if (notUtf8)
        QTest::ignoreMessage(QtWarningMsg, "config.ini is not UTF-8 text; the default download folder stays");
    MainWindow window;
    window.show();
    QCOMPARE(toolTipOf(&window), toolTip);
    // The file stays as the user wrote it.
    QCOMPARE(configBytes(), config);

    const QList<QUrl> opened = openedFolder(&window);
    QCOMPARE(opened.size(), 1);
    QVERIFY2(opened.first().toString().startsWith(QStringLiteral("file:///")), qPrintable(opened.first().toString()));
    // absoluteFilePath() puts the working directory before "songs/new" and returns "/tmp/set"
    // unchanged, so one comparison serves both kinds of row. The closing slash of the setting is
    // not part of the address.
    QCOMPARE(opened.first(), QUrl::fromLocalFile(QDir::current().absoluteFilePath(folder)));
}

// A desktop with nothing to open a folder with (the tests' platform has none): the line says so,
// and says nothing when the folder was handed on.
void TestFolderChooser::openWithoutFileBrowser()
{
    MainWindow window;
    window.show();
    auto *line = window.findChild<QLabel *>(QStringLiteral("label_errorTip"));
    QCOMPARE(openedFolder(&window).size(), 1);
    QCOMPARE(line->text(), QString());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not support .*openDocument")));
    // Clicked without a catcher, so the request reaches the platform, whose refusal gives the
    // warning expected above.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btn_downloadOpen")), Qt::LeftButton);
    QCOMPARE(line->text(), QStringLiteral("无法打开下载目录"));
}

void TestFolderChooser::failedSaveKeepsEverything()
{
    const QString chosen = m_dir->path(QStringLiteral("歌 曲"));
    QVERIFY(QDir().mkpath(chosen));
    const QString disk = m_dir->path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    SmallDisk smallDisk(disk);
    // ./config.ini is relative, so moving the working directory onto the small disk makes the save
    // run out of room there. The chosen folder stays outside it.
    if (smallDisk.mounted())
        QVERIFY(QDir::setCurrent(disk));
    const QByteArray old("/tmp/old-folder/");
    // Has to come before the disk is filled, or the old setting itself would find no room.
    writeConfig(old);
    // Hidden files count too, as a temporary file may have a dot name. The list is taken before
    // the filler exists, which is why the filler is dropped from `after` below.
    const QStringList before = QDir::current().entryList(QDir::Files | QDir::Hidden);

    MainWindow window;
    window.show();
    auto choose = [&] { return chooseFolder(&window, [&](QFileDialog *dialog) { pickFolder(dialog, chosen); }); };
    if (smallDisk.mounted()) {
        fillDisk(QStringLiteral("filler"));
        QVERIFY(choose());
    } else {
        qWarning("no tmpfs could be mounted; a file size limit makes the write fail instead");
        // Lives for this block only, so the checks below run without it. It binds every regular
        // file the process writes, a redirected test log included, so the warning is printed
        // before it.
        const FileSizeLimit limit;
        QVERIFY(choose());
    }

    QCOMPARE(configBytes(), old);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("label_errorTip"))->text(), QStringLiteral("保存下载路径失败！"));
    QCOMPARE(toolTipOf(&window), QStringLiteral("当前路径是 /tmp/old-folder/"));
    QCOMPARE(openedFolder(&window), QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/tmp/old-folder"))}));
    // No temporary file left beside it.
    QStringList after = QDir::current().entryList(QDir::Files | QDir::Hidden);
    after.removeOne(QStringLiteral("filler"));
    QCOMPARE(after, before);
}

void TestFolderChooser::chooserSpeaksChinese()
{
    QTranslator *translator = installQtChinese(QCoreApplication::instance());
    if (!translator)
        QSKIP(qPrintable(QStringLiteral("no qtbase_zh_CN.qm in %1 (Debian: qttranslations5-l10n)")
                             .arg(QLibraryInfo::location(QLibraryInfo::TranslationsPath))));
    MainWindow window;
    window.show();
    QString lookIn;
    QString accept;
    QString caption;
    // The texts are only collected here and compared after the translator is gone. A failed
    // comparison returns at once and would leave the translator installed for the tests that
    // follow.
    QVERIFY(chooseFolder(&window, [&](QFileDialog *dialog) {
        caption = dialog->windowTitle();
        lookIn = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text();
        accept = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open)->text();
        dialog->reject();
    }));
    QCoreApplication::removeTranslator(translator);
    delete translator;

    QCOMPARE(caption, QStringLiteral("Open Directory"));
    QCOMPARE(lookIn, QStringLiteral("查找范围："));
    QCOMPARE(accept, QStringLiteral("选择(&C)"));
}

// Not at the default ./Miusc once another folder is in use: the one config.ini named at the
// start, then the one chosen since.
void TestFolderChooser::chooserOpensAtFolderInUse()
{
    const QString kept = m_dir->path(QStringLiteral("kept"));
    const QString chosen = m_dir->path(QStringLiteral("chosen"));
    // The default folder is created as well, so a chooser that wrongly fell back to it could
    // really open there and be noticed.
    for (const QString &folder : {kept, chosen, m_dir->path(QStringLiteral("Miusc"))})
        QVERIFY(QDir().mkpath(folder));
    writeConfig((kept + QLatin1Char('/')).toUtf8());
    MainWindow window;
    window.show();
    QString opened;
    QVERIFY(chooseFolder(&window, [&](QFileDialog *dialog) {
        // Read before pickFolder() acts on the dialog, so that it is the starting folder and not
        // the picked one.
        opened = dialog->directory().absolutePath();
        pickFolder(dialog, chosen);
    }));
    QCOMPARE(opened, kept);
    QVERIFY(chooseFolder(&window, [&](QFileDialog *dialog) { opened = dialog->directory().absolutePath(); }));
    QCOMPARE(opened, chosen);
}

QTEST_MAIN(TestFolderChooser)
#include "tst_folderchooser.moc"
