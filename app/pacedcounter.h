// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The download button's count ("3/12") shown at most once a frame: short songs end hundreds a
// second, and each count would repaint the button and the widgets beside it. A count of another
// total (songs asked for), the idle text and the first count after a quiet frame show at once;
// of the ended songs' counts between, the newest shows when the frame is over.
class PacedCounter : public QObject
{
    Q_OBJECT

public:
    explicit PacedCounter(const QString &idleText, QObject *parent = nullptr);

    void show(const QString &text);

signals:
    void shown(const QString &text);

private:
    void showNow(const QString &text);
    void frameOver();

    QString m_idleText;
    QString m_shown;
    // The newest count the frame held back; empty for none.
    QString m_pending;
    QTimer m_frame;
};
