// SPDX-License-Identifier: MIT
#include "app/commandline.h"
#include "app/highdpi.h"
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "app/trace.h"
#include "app/workfolder.h"
#include "service/hostsettings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    enableHighDpiScaling();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quavel"));
    QApplication::setApplicationVersion(QStringLiteral(QUAVEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quavel"));

    const StartRequest request = readCommandLine(QApplication::arguments());
    if (!request.openWindow) {
        std::fputs(qUtf8Printable(request.text), request.exitStatus == 0 ? stdout : stderr);
        return request.exitStatus;
    }
    setUpTrace(request.verbose);
    // After the command line, whose help and errors stay in the English of the options.
    installQtChinese(&app);
    // The installed service.ini and progress.css, found from the program's own place so that any
    // installation prefix works.
    const QString seedFolder = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral(QUAVEL_DATA_FROM_BIN));
    if (request.inDataFolder && !enterWorkFolder(dataWorkFolder(), seedFolder))
        return 1;

    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.publishMediaControls(QDBusConnection::sessionBus());
    window.show();
    return app.exec();
}
