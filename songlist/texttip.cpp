// SPDX-License-Identifier: MIT
#include "songlist/texttip.h"

#include <QEvent>
#include <QLabel>

// Ties a tip to the text set with it: show() records the text, and the label's event filter
// swallows the tool-tip event once the label's text differs.
TextTip::TextTip(QLabel *label)
    : QObject(label)
    , m_label(label)
{
    label->installEventFilter(this);
}

void TextTip::show(QLabel *label, const QString &text, const QString &tip)
{
    // The label's existing filter is reused; a second one would leave the first comparing with an
    // outdated text.
    auto *textTip = label->findChild<TextTip *>(QString(), Qt::FindDirectChildrenOnly);
    if (!textTip)
        textTip = new TextTip(label);
    textTip->m_text = text;
    label->setText(text);
    label->setToolTip(tip);
}

bool TextTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::ToolTip && m_label->text() != m_text) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
