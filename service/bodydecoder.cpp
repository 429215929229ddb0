// SPDX-License-Identifier: MIT
#include "service/bodydecoder.h"

#include <zlib.h>

#include <utility>

namespace {
constexpr int InflateChunk = 1 << 20;

bool isCompressedCoding(const QByteArray &coding)
{
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate";
}

// Whether a deflate body begins with a zlib or gzip wrapper; some servers send it bare.
bool isWrapped(const QByteArray &head)
{
    const auto first = static_cast<unsigned char>(head.at(0));
    const auto second = static_cast<unsigned char>(head.at(1));
    const bool gzip = first == 0x1f && second == 0x8b;
    const bool zlib = (first & 0x0f) == Z_DEFLATED && (first * 256 + second) % 31 == 0;
    return gzip || zlib;
}
} // namespace

BodyDecoder::BodyDecoder(const QByteArray &contentEncoding, qint64 maxBytes, qint64 maxInflatedBytes)
{
    const QByteArray coding = contentEncoding.trimmed().toLower();
    m_coding = coding.isEmpty() || coding == "identity" ? Coding::Identity
        : isCompressedCoding(coding)                    ? Coding::Compressed
                                                        : Coding::Unknown;
    m_maxBytes = m_coding == Coding::Identity ? maxBytes : maxInflatedBytes;
    m_failed = m_coding == Coding::Unknown;
    m_gzipOnly = coding != "deflate";
}

BodyDecoder::~BodyDecoder()
{
    if (m_stream)
        inflateEnd(m_stream.get());
}

bool BodyDecoder::feed(const QByteArray &bytes)
{
    if (m_failed)
        return false;
    if (m_coding == Coding::Identity) {
        m_body += bytes;
        m_failed = m_body.size() > m_maxBytes;
        return !m_failed;
    }
    if (!m_stream) {
        m_head += bytes;
        if (m_head.size() < 2)
            return true;
        m_failed = !begin();
        const QByteArray head = std::exchange(m_head, QByteArray());
        return !m_failed && inflateSome(head.constData(), head.size());
    }
    return inflateSome(bytes.constData(), bytes.size());
}

std::optional<QByteArray> BodyDecoder::finish()
{
    if (!m_failed && m_coding == Coding::Compressed && !m_stream && !m_head.isEmpty())
        m_failed = true; // a single byte is no stream
    if (m_failed || (m_coding == Coding::Compressed && !m_streamEnded))
        return std::nullopt;
    return m_body;
}

bool BodyDecoder::begin()
{
    m_stream = std::make_unique<z_stream_s>();
    // 15 + 32: a zlib or gzip wrapper, told apart by the header; -15: the bare deflate stream.
    const int windowBits = m_gzipOnly || isWrapped(m_head) ? 15 + 32 : -15;
    if (inflateInit2(m_stream.get(), windowBits) == Z_OK)
        return true;
    m_stream.reset();
    return false;
}

bool BodyDecoder::inflateSome(const char *data, qint64 size)
{
    if (m_streamEnded)
        return true; // whatever follows the end of the stream is not the body
    z_stream_s &stream = *m_stream;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = static_cast<uInt>(size);
    do {
        // Straight into the body, with room for one more chunk: no copy on the way.
        const int before = m_body.size();
        m_body.resize(before + InflateChunk);
        stream.next_out = reinterpret_cast<Bytef *>(m_body.data() + before);
        stream.avail_out = InflateChunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        m_body.resize(before + InflateChunk - int(stream.avail_out));
        if (m_body.size() > m_maxBytes || (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)) {
            m_failed = true;
            m_body = QByteArray();
            return false;
        }
        m_streamEnded = status == Z_STREAM_END;
        if (status == Z_BUF_ERROR && stream.avail_out > 0)
            break; // all input taken: the rest of the stream is still to come
    } while (!m_streamEnded && (stream.avail_in > 0 || stream.avail_out == 0));
    return true;
}

std::optional<QByteArray> decodedAnswer(const QByteArray &body, const QByteArray &contentEncoding, qint64 maxBytes)
{
    BodyDecoder decoder(contentEncoding, maxBytes, maxBytes);
    decoder.feed(body);
    return decoder.finish();
}
