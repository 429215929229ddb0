// SPDX-License-Identifier: MIT
#include "app/application.h"
#include "app/highdpi.h"

#include <QApplication>

// Switches on the high-DPI attributes, constructs the QApplication and hands its ownership to the
// caller; the names go through static setters.
std::unique_ptr<QApplication> makeApplication(int &argc, char **argv)
{
    enableHighDpiScaling();
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quavel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quavel"));
    return app;
}
