// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAbstractSlider;
class QMouseEvent;
class QSlider;

// The arrow, page, Home and End keys on a slider count as a drag to the value they reach. The
// window listens to drags alone (sliderMoved), so without this a key would move the volume or
// position slider and change nothing. Asked to, a left click on the slider's groove jumps to
// the place clicked and counts as a drag there too; a press on the handle starts the slider's
// own drag.
class SliderKeys : public QObject
{
    Q_OBJECT

public:
    enum GrooveClick { GrooveClickPages, GrooveClickJumps };

    // Watches the slider's key presses (and mouse presses); the slider is the filter's parent.
    explicit SliderKeys(QAbstractSlider *slider, GrooveClick grooveClick = GrooveClickPages);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool jumpToClick(QSlider *slider, const QMouseEvent *press);

    QAbstractSlider *m_slider;
    GrooveClick m_grooveClick;
};
