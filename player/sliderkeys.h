// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAbstractSlider;

// The arrow, page, Home and End keys on a slider count as a drag to the value they reach. The
// window listens to drags alone (sliderMoved), so without this a key would move the volume or
// position slider and change nothing; a click on the groove keeps moving the slider alone.
class SliderKeys : public QObject
{
    Q_OBJECT

public:
    // Watches the slider's key presses; the slider is the filter's parent.
    explicit SliderKeys(QAbstractSlider *slider);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractSlider *m_slider;
};
