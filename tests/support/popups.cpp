// SPDX-License-Identifier: MIT
#include "support/popups.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives menus and dialogs that hold up their caller in a nested event loop. A polling timer is
// started before the event that opens the popup; it fires inside that loop, hands the popup to the
// test's callback and then closes whatever is still open, so that the blocked call can return. The
// row menu requests share one such helper, and the folder chooser follows the same pattern.
QMenu *rowMenu()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The cast gives null if a widget of that name is not a menu.
        if (widget->objectName() == QLatin1String("rowMenu"))
            return qobject_cast<QMenu *>(widget);
    }
    return nullptr;
}

namespace {
// Runs `request` and lets `inMenu` act on the row menu while it is up; whether it came up.
bool withRowMenu(const std::function<void()> &request, const std::function<void(QMenu *)> &inMenu)
{
    bool shown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu *menu = rowMenu();
        // The menu can exist before it is shown; polling goes on until it is visible.
        if (!menu || !menu->isVisible())
            return;
        // Stopped before the callback, which may run events itself: another tick would enter it a
        // second time.
        poll.stop();
        shown = true;
        inMenu(menu);
        // The menu is read again here, so the callback may close it but must not delete it.
        if (menu->isVisible())
            menu->close();
    });
    poll.start();
    request();
    // A menu that opened would have been handled inside the request.
    QCoreApplication::processEvents();
    return shown;
}
} // namespace

bool rightClick(QWidget *target, const QPoint &pos, const std::function<void(QMenu *)> &inMenu)
{
    return withRowMenu(
        [&] {
            QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, pos);
            // QTest's mouse click does not bring the context menu event that a platform sends with
            // a right-click, so it is sent by hand.
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
            QApplication::sendEvent(target, &event);
        },
        inMenu);
}

bool menuKey(QWidget *target, const std::function<void(QMenu *)> &inMenu)
{
    return withRowMenu(
        [&] {
            const QPoint pos = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos));
            QApplication::sendEvent(target, &event);
        },
        inMenu);
}

void chooseEntry(QMenu *menu, int entry)
{
    // The index counts every action of the menu, separators included, and must be in range.
    menu->setActiveAction(menu->actions().at(entry));
    QTest::keyClick(menu, Qt::Key_Return);
}

bool chooseFolder(QWidget *window, const std::function<void(QFileDialog *)> &answer)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null while no modal widget is up, and also for a modal widget of another kind; both keep
        // the poll running.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        answered = true;
        answer(dialog);
        // A failed check inside `answer` must not leave the chooser blocking the test.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("downloadPath")), Qt::LeftButton);
    return answered;
}

void pickFolder(QFileDialog *dialog, const QString &folder)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        qFatal("the folder chooser has no name line");
    name->setText(folder);
    // accept() is protected in QFileDialog but public in QDialog; being virtual, the call still
    // runs the file dialog's version.
    static_cast<QDialog *>(dialog)->accept();
}
