// SPDX-License-Identifier: MIT
// A run killed during a transfer (SIGKILL: no clean-up of any kind), then started again on the same
// folder: the next run finds the partial file, asks only for the rest and saves the song whole.
// Each run is a process of its own, the window and its download driver as the program runs them.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using standin::Fault;
using standin::faultId;

namespace {
constexpr int RunTimeoutMs = 60000;
const char *const ChildOption = "--download-song";
// 64-byte pieces 20 ms apart: the 10240-byte clip takes some three seconds.
const qint64 SlowSong = faultId(standin::AudioFaultBase, Fault::Drip, 64);

// The child: the window on the working directory's settings, the song listed and downloaded.
// Ends with 0 once the batch is over and the song is saved.
int downloadSong(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.show();
    const QString songId = QString::fromLatin1(argv[2]);
    AppFixture::search(&window, QStringLiteral("song-") + songId);
    auto *view = AppFixture::widget<QListView>(&window, "listView");
    if (view->model()->rowCount() != 1)
        return 2;
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    auto *button = AppFixture::widget<QPushButton>(&window, "pushButton");
    const ItemData song = AppFixture::listedSong(&window);
    const QString artists = fileArtistsText(view->model()->index(0, 0).data(ArtistNamesRole).toStringList());
    QTimer::singleShot(0, button, &QPushButton::click);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (button->text() == QStringLiteral("下载"))
            app.exit(QFile::exists(QStringLiteral("Miusc/") + songFileName(artists, song.name, false)) ? 0 : 3);
    });
    poll.start(20);
    return app.exec();
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// The one partial file in the download folder; empty while there is none.
QString onlyPartialFile()
{
    const QStringList found = QDir(QStringLiteral("Miusc")).entryList({QStringLiteral("*.part")}, QDir::Files);
    return found.size() == 1 ? QStringLiteral("Miusc/") + found.first() : QString();
}

QByteArray head(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(10) : QByteArray();
}
} // namespace

class TestResumeAfterKill : public QObject
{
    Q_OBJECT

private slots:
    void killedRunIsPickedUp();

private:
    void startRun(QProcess *run) const;
    AppFixture *m_fixture = nullptr;
};

void TestResumeAfterKill::startRun(QProcess *run) const
{
    run->setWorkingDirectory(m_fixture->workDir());
    run->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run->start(QCoreApplication::applicationFilePath(),
               {QLatin1String(ChildOption), QString::number(SlowSong), QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(run->waitForStarted(RunTimeoutMs));
}

void TestResumeAfterKill::killedRunIsPickedUp()
{
    AppFixture fx;
    m_fixture = &fx;
    {
        QFile ini(QDir(fx.workDir()).filePath(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[hosts]\nservice=" + QByteArray::fromStdString(fx.server().serviceHost()) + "\nproxy="
                  + QByteArray::fromStdString(fx.server().proxyHost()) + "\n");
    }
    const QByteArray audio = QByteArray::fromStdString(fx.server().audioBytes(std::to_string(SlowSong), false));

    // The first run is killed with a part of the song on disk.
    QProcess first;
    startRun(&first);
    QString partial;
    QTRY_VERIFY_WITH_TIMEOUT(!(partial = onlyPartialFile()).isEmpty()
                                 && fileSize(partial) - leadingTagSize(head(partial)) >= 2048,
                             RunTimeoutMs);
    first.kill();
    QVERIFY(first.waitForFinished(RunTimeoutMs));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    const QString target = partial.chopped(int(qstrlen(".part")));
    QVERIFY(!QFile::exists(target));
    const qint64 held = fileSize(partial) - leadingTagSize(head(partial));
    QVERIFY2(held > 0 && held < audio.size(), qPrintable(QString::number(held)));
    fx.server().clearRequests();

    QProcess second;
    startRun(&second);
    QVERIFY(second.waitForFinished(RunTimeoutMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    const QVector<standin::RecordedRequest> gets = fx.requests(QStringLiteral("/audio/"));
    QCOMPARE(gets.size(), 1);
    QCOMPARE(QString::fromStdString(gets.first().header("Range")), QStringLiteral("bytes=%1-").arg(held));
    QCOMPARE(audioAfterTag(target), audio);
    QCOMPARE(readBackTags(target).songId, QStringList{QString::number(SlowSong)});
    QVERIFY(!QFile::exists(partial));
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], ChildOption) == 0)
        return downloadSong(argc, argv);
    QApplication app(argc, argv);
    TestResumeAfterKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resumeafterkill.moc"
