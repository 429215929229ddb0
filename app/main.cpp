// SPDX-License-Identifier: MIT
#include "app/application.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/trace.h"
#include "app/workfolder.h"
#include "service/hostsettings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    const std::unique_ptr<QApplication> app = makeApplication(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUAVEL_VERSION));

    const StartRequest request = readCommandLine(QApplication::arguments());
    if (!request.openWindow) {
        std::fputs(qUtf8Printable(request.text), request.exitStatus == 0 ? stdout : stderr);
        return request.exitStatus;
    }
    setUpTrace(request.verbose);
    // The installed service.ini and progress.css, found from the program's own place so that any
    // installation prefix works.
    const QString seedFolder = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral(QUAVEL_DATA_FROM_BIN));
    if (request.inDataFolder && !enterWorkFolder(dataWorkFolder(), seedFolder))
        return 1;

    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.publishMediaControls(QDBusConnection::sessionBus());
    window.show();
    return app->exec();
}
