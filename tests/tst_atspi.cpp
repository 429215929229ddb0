// SPDX-License-Identifier: MIT
// A real assistive-technology client reads the real window over AT-SPI: the installed program
// runs on an X server of its own (Xvfb) with a private session bus and accessibility bus, and
// tests/tools/atspi_client.py, through the same client library a screen reader uses, reads the
// widgets, searches by their accessible actions and reads the message line and the rows.
//
// The X server runs with -noreset: the bus launcher leaves the accessibility bus's address on
// the root window (AT_SPI_BUS) and disconnects, and a server that resets when its last client
// goes drops that property. Qt then finds the bus only through the session bus, and Qt 5.15
// registers the window before that connection is made, so nothing ever sees it.
#include "standin/standinserver.h"
#include "support/privatebus.h"
#include "support/workdir.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {
constexpr int TimeoutMs = 60000;
const QString Launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString Python = QStringLiteral("/usr/bin/python3");

// Why the set-up cannot run here, or empty.
QString missingPiece()
{
    if (!QFileInfo::exists(Launcher))
        return QStringLiteral("no %1 (Debian: at-spi2-core)").arg(Launcher);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("no Xvfb (Debian: xvfb)");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("no dbus-daemon (Debian: dbus-daemon)");
    if (QProcess::execute(Python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        return QStringLiteral("%1 cannot import pyatspi (Debian: python3-pyatspi)").arg(Python);
    return QString();
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

QStringList names(const QJsonArray &widgets)
{
    QStringList result;
    for (const QJsonValue &widget : widgets)
        result << widget.toArray().at(1).toString();
    return result;
}
} // namespace

class TestAtspi : public QObject
{
    Q_OBJECT

private slots:
    void screenReaderSeesTheWindow();
};

void TestAtspi::screenReaderSeesTheWindow()
{
    const QString missing = missingPiece();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));

    standin::StandInServer server;
    QVERIFY(server.start(0, 0));
    WorkDir dir;
    {
        QFile ini(dir.path(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[hosts]\nservice=" + QByteArray::fromStdString(server.serviceHost()) + "\nproxy="
                  + QByteArray::fromStdString(server.proxyHost()) + "\n");
    }
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    const QString runtimeDir = dir.path(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtimeDir));
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // -displayfd picks a free display and tells its number.
    QProcess xserver;
    xserver.setProcessChannelMode(QProcess::SeparateChannels);
    xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1024x768x24")});
    QVERIFY(xserver.waitForStarted());
    QVERIFY(xserver.waitForReadyRead(TimeoutMs));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xserver.readLine()).trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);

    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.start(Launcher, {QStringLiteral("--launch-immediately")});
    QVERIFY(launcher.waitForStarted());
    // The program reads AT_SPI_BUS once, as it starts. The launcher sets it when the bus is up,
    // before it takes its name on the session bus: a program started sooner, as on a busy
    // machine, was never seen.
    QDBusConnection session = bus.connect();
    QTRY_VERIFY_WITH_TIMEOUT(session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")), TimeoutMs);

    QProcessEnvironment programEnvironment = environment;
    programEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    programEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(programEnvironment);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(QUAVEL_EXECUTABLE), QStringList());
    QVERIFY(program.waitForStarted());

    QProcess client;
    client.setProcessEnvironment(environment);
    client.start(Python, {QStringLiteral(QUAVEL_SOURCE_DIR "/tests/tools/atspi_client.py"),
                          QFileInfo(QStringLiteral(QUAVEL_EXECUTABLE)).fileName(), QStringLiteral("zzqx-nothing-matches"),
                          QStringLiteral("song-186002")});
    const bool answered = client.waitForFinished(TimeoutMs);
    const QByteArray out = client.readAllStandardOutput();
    const QByteArray err = client.readAllStandardError();
    stop(client);
    stop(program);
    stop(launcher);
    stop(xserver);
    QVERIFY2(answered && client.exitCode() == 0, (out + err).constData());

    const QJsonObject seen = QJsonDocument::fromJson(out).object();
    const QStringList widgets = names(seen.value(QLatin1String("widgets")).toArray());
    for (const char *name : {"搜索框", "搜索", "下载", "高品质", "设置下载路径", "打开下载目录", "歌曲列表", "播放",
                             "播放位置", "音量"})
        QVERIFY2(widgets.contains(QString::fromUtf8(name)), name);
    QCOMPARE(seen.value(QLatin1String("noMatchTip")).toString(), QStringLiteral("没有找到相关歌曲"));
    QCOMPARE(seen.value(QLatin1String("tip")).toString(), QString());
    // The song of two artists, read as the row's text with its artists apart.
    const QJsonArray rows = seen.value(QLatin1String("rows")).toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toString(), QStringLiteral("夜空里的灯，歌手：陈默 / 苏小北，专辑：城市边缘，时长：04:12，未下载"));
}

QTEST_MAIN(TestAtspi)
#include "tst_atspi.moc"
