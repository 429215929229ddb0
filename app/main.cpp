// SPDX-License-Identifier: MIT
#include "app/application.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "app/workfolder.h"
#include "service/hostsettings.h"
#include "service/trace.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>

#include <cstdio>

namespace {
int printAnswer(const StartRequest &request)
{
    std::fputs(qUtf8Printable(request.text), request.exitStatus == 0 ? stdout : stderr);
    return request.exitStatus;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("quavel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUAVEL_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A GUI application ends the process when no display is reachable (ssh, a text console);
    // the help, the version and a wrong argument need none.
    if (answersWithoutWindow(arguments)) {
        const QCoreApplication app(argc, argv);
        return printAnswer(readCommandLine(withoutQtOptions(QCoreApplication::arguments())));
    }

    const std::unique_ptr<QApplication> app = makeApplication(argc, argv);
    const StartRequest request = readCommandLine(QApplication::arguments());
    if (!request.openWindow)
        return printAnswer(request);
    setUpTrace(request.verbose);
    // After the command line, whose help and errors stay in the English of the options.
    installQtChinese(app.get());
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
