// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "player/mediacontrols.h"
#include "player/playbackmath.h"

#include <QMediaPlayer>
#include <QSlider>

// The desktop's commands go through the same slots as the window's own widgets.
void MainWindow::connectMediaControls()
{
    m_mediaControls = new MediaControls(m_player, ui->verticalSlider, this);
    connect(m_mediaControls, &MediaControls::playPauseRequested, this, &MainWindow::on_btn_play_clicked);
    connect(m_mediaControls, &MediaControls::stopRequested, this, &MainWindow::stopPlayback);
    connect(m_mediaControls, &MediaControls::volumeRequested, this, [this](int percent) {
        ui->verticalSlider->setValue(percent);
        on_verticalSlider_sliderMoved(percent);
    });
    connect(m_mediaControls, &MediaControls::raiseRequested, this, [this] {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    });
    // Queued, so the answer to Quit leaves before the event loop ends.
    connect(m_mediaControls, &MediaControls::quitRequested, this, &QWidget::close, Qt::QueuedConnection);
    connect(ui->Slider, &QSlider::sliderMoved, m_mediaControls, [this](int value) {
        m_mediaControls->announceSeek(seekTargetMs(m_player->duration(), value));
    });
}

bool MainWindow::publishMediaControls(const QDBusConnection &bus)
{
    return m_mediaControls->publish(bus);
}
