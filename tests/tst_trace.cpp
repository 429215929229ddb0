// SPDX-License-Identifier: MIT
// The trace lines are off by default: a run prints none of them on stderr unless QT_LOGGING_RULES
// or --verbose asks for them. Each case runs this executable again as a child that starts the
// program's way (command line, then window), searches through the stand-in and quits.
#include "app/commandline.h"
#include "service/trace.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QTest>

namespace {
constexpr int TimeoutMs = 20000;
const char ChildVariable[] = "QUAVEL_TRACE_CHILD";

// The child: the start of main, then one keyword search with its answer listed.
int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const StartRequest request = readCommandLine(QApplication::arguments());
    setUpTrace(request.verbose);
    AppFixture fixture;
    std::unique_ptr<MainWindow> window = fixture.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("hostile"));
    const QAbstractItemModel *model = AppFixture::widget<QListView>(window.get(), "listView")->model();
    return QTest::qWaitFor([model] { return model->rowCount() > 0; }, TimeoutMs) ? 0 : 2;
}
} // namespace

class TestTrace : public QObject
{
    Q_OBJECT

private slots:
    void traceOnlyWhenAsked_data();
    void traceOnlyWhenAsked();
};

void TestTrace::traceOnlyWhenAsked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("traced");

    QTest::newRow("default") << QStringList() << QString() << false;
    QTest::newRow("--verbose") << QStringList{"--verbose"} << QString() << true;
    QTest::newRow("rule") << QStringList() << QStringLiteral("quavel.trace.debug=true") << true;
    QTest::newRow("rule wins over --verbose") << QStringList{"--verbose"} << QStringLiteral("quavel.trace.debug=false") << false;
}

void TestTrace::traceOnlyWhenAsked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, rules);
    QFETCH(bool, traced);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildVariable), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(child.waitForFinished(TimeoutMs * 2));
    const QString err = QLatin1Char('\n') + QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitCode(), 0);

    // Lines of the search as the program writes them: the key, the address, each listed song's.
    // Bare, with no category in front.
    for (const QString &line : {QStringLiteral("\nreturn press\n"), QStringLiteral("\nQWYY Download\n"),
                                QStringLiteral("\n\"http://127.0.0.1:")})
        QVERIFY2(err.contains(line) == traced, qPrintable(line + QStringLiteral(" in:\n") + err.left(4000)));
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(ChildVariable))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    TestTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trace.moc"
