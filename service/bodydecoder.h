// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

struct z_stream_s;

// An answer body decoded as its Content-Encoding says (none, "identity", gzip or deflate, the
// latter with or without its zlib wrapper) while it arrives, and never more than maxBytes of it,
// or maxInflatedBytes when it came compressed: a small compressed body can inflate without end.
class BodyDecoder
{
public:
    BodyDecoder(const QByteArray &contentEncoding, qint64 maxBytes, qint64 maxInflatedBytes);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    // False once the body cannot be decoded or decodes past maxBytes; the rest is not looked at.
    bool feed(const QByteArray &bytes);
    // The decoded body; none when feeding failed or a compressed stream did not reach its end.
    std::optional<QByteArray> finish();

private:
    bool begin();
    bool inflateSome(const char *data, qint64 size);

    enum class Coding { Identity, Compressed, Unknown };
    Coding m_coding;
    qint64 m_maxBytes;
    bool m_gzipOnly = true; // gzip: the zlib wrapper is taken as well, never the bare stream
    QByteArray m_head;      // the first bytes of a compressed body, until its wrapper can be told
    std::unique_ptr<z_stream_s> m_stream;
    bool m_streamEnded = false;
    bool m_failed = false;
    QByteArray m_body;
};

// A whole body decoded at once; none as for BodyDecoder::finish().
std::optional<QByteArray> decodedAnswer(const QByteArray &body, const QByteArray &contentEncoding, qint64 maxBytes);
