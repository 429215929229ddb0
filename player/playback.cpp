// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "player/httpstreaming.h"
#include "player/mediacontrols.h"
#include "player/playbackmath.h"
#include "service/mediaredirect.h"
#include "service/replywait.h"
#include "service/serviceaddress.h"
#include "songlist/itemdata.h"

#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTimer>

namespace {
constexpr int PositionTickMs = 500;

QIcon pauseGlyph()
{
    return QIcon(QStringLiteral("://IMg/btn_stop.png"));
}

QIcon playGlyph()
{
    return QIcon(QStringLiteral("://IMg/btn_play.png"));
}

// The glyph and the name a screen reader announces change together.
void showPlayButton(QPushButton *button, bool playing)
{
    button->setIcon(playing ? pauseGlyph() : playGlyph());
    button->setAccessibleName(playButtonName(playing));
}
} // namespace

void MainWindow::connectMediaStatusHandler()
{
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus) {
        if (m_player->state() == QMediaPlayer::PlayingState)
            m_positionTimer->start(PositionTickMs);
    });
}

void MainWindow::onPlayerMiusc(QModelIndex index)
{
    // A second double-click inside the wait below would nest another wait.
    if (m_resolvingPlayLink)
        return;
    const QScopedValueRollback<bool> resolving(m_resolvingPlayLink, true);

    m_positionTimer->stop();
    m_playing = true;
    const ItemData record = m_songs.value(index.row());
    const QStringList artistNames = index.data(ArtistNamesRole).toStringList();

    QNetworkAccessManager manager;
    const WaitedReply head = waitForReply(manager.head(mediaRedirectRequest(record.mediaUrl)));
    if (!head.answered())
        return;
    const MediaRedirectVerdict verdict = mediaRedirectVerdict(head.reply());
    if (verdict.kind == MediaRedirect::NetworkError)
        return;
    const QString location = verdict.address;

    if (verdict.kind != MediaRedirect::Audio) {
        qDebug() << location << "address error!";
        ui->label_errorTip->setText(QStringLiteral("获取播放链接失败"));
        return;
    }

    // Loading the library costs milliseconds, so it waits for the first song rather than start-up.
    preferLibsoup2ForStreaming();
    m_mediaControls->setSong(record, artistNames);
    m_player->setMedia(QMediaContent(serviceUrl(location)));
    m_player->setVolume(ui->verticalSlider->value());
    m_player->play();
    showPlayButton(ui->btn_play, true);
    ui->currentPlayName->setText(record.name + QStringLiteral(" - ") + record.artists);
    ui->label_errorTip->setText(QStringLiteral(" "));
}

void MainWindow::on_btn_play_clicked()
{
    if (m_player->state() == QMediaPlayer::StoppedState) {
        m_player->play();
        m_player->setPosition(0);
        showPlayButton(ui->btn_play, true);
    } else if (m_playing) {
        m_player->pause();
        showPlayButton(ui->btn_play, false);
        m_playing = false;
    } else {
        m_player->play();
        showPlayButton(ui->btn_play, true);
        m_playing = true;
    }
}

void MainWindow::onPlayDuration()
{
    const auto duration = quint32(m_player->duration());
    const auto position = quint32(m_player->position());
    ui->label_total->setText(playTimeText(duration));
    ui->label_current->setText(playTimeText(position));

    const std::optional<quint32> percent = playedPercent(position, duration);
    if (!percent)
        return;
    ui->Slider->setValue(int(*percent));
    if (songIsOver(*percent))
        stopPlayback();
}

void MainWindow::stopPlayback()
{
    showPlayButton(ui->btn_play, false);
    m_player->stop();
    ui->Slider->setValue(0);
    m_positionTimer->stop();
}

void MainWindow::on_verticalSlider_sliderMoved(int position)
{
    // The slider announces a move before taking the new value, so value() would lag one step behind.
    m_player->setVolume(position);
}

void MainWindow::on_Slider_sliderMoved(int position)
{
    m_player->setPosition(seekTargetMs(m_player->duration(), position));
}
