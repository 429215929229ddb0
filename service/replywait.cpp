// SPDX-License-Identifier: MIT
#include "service/replywait.h"

#include <QEventLoop>
#include <QNetworkReply>

#include <utility>

namespace {
// Exit codes of the wait's loop. Neither is 0: quitting the application ends every running
// loop with 0 (and a loop started after it with -1), before the answer came.
constexpr int LoopAnswered = 1;
constexpr int LoopAbandoned = 2;
} // namespace

WaitedReply::WaitedReply(const QPointer<QNetworkReply> &reply, WaitEnd end) : m_reply(reply), m_end(end) {}

WaitedReply::~WaitedReply()
{
    if (m_reply)
        m_reply->deleteLater();
}

WaitedReply::WaitedReply(WaitedReply &&other) noexcept
    : m_reply(std::exchange(other.m_reply, nullptr)), m_end(other.m_end)
{
}

WaitEnd WaitedReply::end() const
{
    return m_end;
}

bool WaitedReply::answered() const
{
    return m_end == WaitEnd::Answered && m_reply;
}

QNetworkReply *WaitedReply::reply() const
{
    return m_reply;
}

WaitedReply waitForReply(QNetworkReply *reply)
{
    const QPointer<QNetworkReply> guarded(reply);
    if (reply->isFinished())
        return WaitedReply(guarded, WaitEnd::Answered);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&loop] { loop.exit(LoopAnswered); });
    // A reply deleted under the wait (its manager went) never sends finished().
    QObject::connect(reply, &QObject::destroyed, &loop, [&loop] { loop.exit(LoopAbandoned); });
    const int code = loop.exec();
    return WaitedReply(guarded, code == LoopAnswered ? WaitEnd::Answered : WaitEnd::Abandoned);
}
