// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QLabel;

// A label's tool tip that belongs to one text of it: once other code writes another text into the
// label (playback and downloads write their own messages), the old explanation is not shown.
class TextTip : public QObject
{
    Q_OBJECT

public:
    // Writes text into the label with its tip (none when tip is empty).
    static void show(QLabel *label, const QString &text, const QString &tip);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TextTip(QLabel *label);

    QLabel *m_label;
    QString m_text;
};
