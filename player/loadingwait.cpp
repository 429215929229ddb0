// SPDX-License-Identifier: MIT
#include "player/loadingwait.h"

#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>

namespace {
// Not 0: quitting the application ends every running loop with 0.
constexpr int LoopSettled = 1;
constexpr int LoopTimedOut = 2;
} // namespace

// Other events are handled while the nested loop runs, so state the caller read before the call
// may have changed when it returns.
LoadingWait waitWhileLoading(QMediaPlayer *player, int limitMs)
{
    if (player->mediaStatus() != QMediaPlayer::LoadingMedia)
        return LoadingWait::Settled;
    QEventLoop loop;
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &loop, [&loop](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::LoadingMedia)
            loop.exit(LoopSettled);
    });
    // The loop is the timer's context, so a timer still pending when this returns dies with it.
    QTimer::singleShot(limitMs, &loop, [&loop] { loop.exit(LoopTimedOut); });
    switch (loop.exec()) {
    case LoopSettled:
        return LoadingWait::Settled;
    case LoopTimedOut:
        return LoadingWait::TimedOut;
    // The 0 of a quitting application lands here.
    default:
        return LoadingWait::Quitting;
    }
}
