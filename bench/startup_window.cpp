// SPDX-License-Identifier: MIT
// Start-up: the program's own start (as app/main.cpp does it) up to the first painted frame.
#include "app/highdpi.h"
#include "app/mainwindow.h"
#include "firstframe.h"
#include "service/hostsettings.h"

#include <QDBusConnection>

int main(int argc, char *argv[])
{
    enableHighDpiScaling();
    FirstFrameApplication app(argc, argv);
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.publishMediaControls(QDBusConnection::sessionBus());
    window.show();
    return app.exec();
}
