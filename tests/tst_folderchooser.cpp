// SPDX-License-Identifier: MIT
// Choosing the download folder: what reaches ./config.ini, the tool tip, and the next start.
#include "app/mainwindow.h"
#include "support/popups.h"
#include "support/workdir.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
QByteArray configBytes()
{
    QFile file(QStringLiteral("./config.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestFolderChooser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenFolderIsKept();
    void cancelChangesNothing_data();
    void cancelChangesNothing();

private:
    std::unique_ptr<WorkDir> m_dir;
};

void TestFolderChooser::init()
{
    m_dir = std::make_unique<WorkDir>();
}

void TestFolderChooser::cleanup()
{
    m_dir.reset();
}

void TestFolderChooser::chosenFolderIsKept()
{
    const QString chosen = m_dir->path(QStringLiteral("歌 曲"));
    QVERIFY(QDir().mkpath(chosen));
    {
        MainWindow window;
        window.show();
        QVERIFY(chooseFolder(&window, [&](QFileDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Directory"));
            QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
            QVERIFY(dialog->testOption(QFileDialog::DontResolveSymlinks));
            dialog->setDirectory(QFileInfo(chosen).path());
            dialog->selectFile(QFileInfo(chosen).fileName());
            static_cast<QDialog *>(dialog)->accept();
        }));
        QCOMPARE(configBytes(), (chosen + QLatin1Char('/')).toUtf8());
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("downloadPath"))->toolTip(),
                 QStringLiteral("当前路径是 ") + chosen + QLatin1Char('/'));
    }
    MainWindow next;
    QCOMPARE(next.findChild<QPushButton *>(QStringLiteral("downloadPath"))->toolTip(),
             QStringLiteral("当前路径是 ") + chosen + QLatin1Char('/'));
}

void TestFolderChooser::cancelChangesNothing_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("no settings file") << QByteArray() << QStringLiteral("默认下载路径是当前目录下Miusc");
    QTest::newRow("folder set") << QByteArray("/tmp/set/") << QStringLiteral("当前路径是 /tmp/set/");
}

void TestFolderChooser::cancelChangesNothing()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, toolTip);
    if (!config.isEmpty()) {
        QFile file(QStringLiteral("./config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
    }
    MainWindow window;
    window.show();
    QVERIFY(chooseFolder(&window, [](QFileDialog *dialog) { dialog->reject(); }));
    QCOMPARE(configBytes(), config);
    QCOMPARE(QFile::exists(QStringLiteral("./config.ini")), !config.isEmpty());
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("downloadPath"))->toolTip(), toolTip);
}

QTEST_MAIN(TestFolderChooser)
#include "tst_folderchooser.moc"
