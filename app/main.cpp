// SPDX-License-Identifier: MIT
#include "app/highdpi.h"
#include "app/mainwindow.h"
#include "service/hostsettings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    enableHighDpiScaling();
    QApplication app(argc, argv);
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.show();
    return app.exec();
}
