// SPDX-License-Identifier: MIT
#include "app/highdpi.h"

#include <QCoreApplication>

// Sets two static attributes, so no application object is needed yet.
void enableHighDpiScaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}
