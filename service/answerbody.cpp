// SPDX-License-Identifier: MIT
#include "service/answerbody.h"

#include "service/bodydecoder.h"
#include "service/networksetup.h"

#include <QNetworkReply>

#include <memory>

namespace {
// What the HTTP client holds of a reply before it waits for us to read: the compressed side of
// an answer stays this small however fast it comes.
constexpr qint64 ReadBufferBytes = 1 << 20;

class AnswerCollector : public QObject
{
    Q_OBJECT

public:
    AnswerCollector(QNetworkReply *reply, qint64 maxBytes)
        : QObject(reply)
        , m_reply(reply)
        , m_maxBytes(maxBytes)
    {
        connect(reply, &QNetworkReply::readyRead, this, &AnswerCollector::take);
    }

    std::optional<QByteArray> body()
    {
        take();
        if (m_cutOff)
            return std::nullopt;
        return decoder().finish();
    }

    bool cutOff() const
    {
        return m_cutOff;
    }

private:
    void take()
    {
        if (m_cutOff || m_reply->bytesAvailable() <= 0)
            return;
        const QByteArray bytes = m_reply->readAll();
        m_received += bytes.size();
        // A stream of compressed bytes that decodes to little is bounded as well.
        if (m_received > m_maxBytes || !decoder().feed(bytes)) {
            m_cutOff = true;
            m_reply->abort();
        }
    }

    // Made at the first bytes, once the headers are in.
    BodyDecoder &decoder()
    {
        if (!m_decoder)
            m_decoder = std::make_unique<BodyDecoder>(m_reply->rawHeader("Content-Encoding"), m_maxBytes,
                                                      qMin(m_maxBytes, MaxInflatedAnswerBytes));
        return *m_decoder;
    }

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    qint64 m_received = 0;
    bool m_cutOff = false;
    std::unique_ptr<BodyDecoder> m_decoder;
};
} // namespace

void collectAnswer(QNetworkReply *reply, qint64 maxBytes)
{
    limitAnswerSize(reply, maxBytes);
    keepCertificateFaults(reply);
    reply->setReadBufferSize(ReadBufferBytes);
    new AnswerCollector(reply, maxBytes);
}

namespace {
AnswerCollector *collectorOf(QNetworkReply *reply)
{
    return reply->findChild<AnswerCollector *>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

std::optional<QByteArray> answerBody(QNetworkReply *reply)
{
    AnswerCollector *collector = collectorOf(reply);
    return collector ? collector->body() : std::nullopt;
}

bool answerCutOff(QNetworkReply *reply)
{
    const AnswerCollector *collector = collectorOf(reply);
    return collector && collector->cutOff();
}

#include "answerbody.moc"
