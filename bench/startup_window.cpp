// SPDX-License-Identifier: MIT
// Start-up: the program's own start (as app/main.cpp does it) up to the first painted frame.
#include "app/mainwindow.h"
#include "firstframe.h"
#include "service/hostsettings.h"

int main(int argc, char *argv[])
{
    FirstFrameApplication app(argc, argv);
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.show();
    return app.exec();
}
