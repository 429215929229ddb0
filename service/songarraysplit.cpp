// SPDX-License-Identifier: MIT
#include "service/songarraysplit.h"

#include <cstring>

namespace {
// Far below the parser's own limit, and far above any answer's.
constexpr int MaxNesting = 512;

enum class Role : quint8 { Top, Result, Songs, Other };
enum class Expect : quint8 { KeyOrClose, Key, Colon, ValueOrClose, Value, CommaOrClose };

struct Frame
{
    bool object = false;
    Role role = Role::Other;
    Expect expect = Expect::Value;
    // Of the keys this frame's role cares for, the one the value now read belongs to.
    bool valueIsWanted = false;
    bool wantedSeen = false;
    // Where this container opened, for its parent once it closes.
    const char *opened = nullptr;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsScalar(char c)
{
    return isSpace(c) || c == ',' || c == ']' || c == '}' || c == ':' || c == '"' || c == '[' || c == '{';
}

// The closing quote of the string whose opening quote is at begin; end when there is none.
const char *closingQuote(const char *begin, const char *end)
{
    const char *from = begin + 1;
    while (from < end) {
        const auto *quote = static_cast<const char *>(std::memchr(from, '"', size_t(end - from)));
        if (!quote)
            return end;
        // Escaped when an odd number of backslashes stand right before it.
        const char *back = quote;
        while (back > begin + 1 && back[-1] == '\\')
            --back;
        if ((quote - back) % 2 == 0)
            return quote;
        from = quote + 1;
    }
    return end;
}
} // namespace

std::optional<SongArraySplit> splitSongArray(const QByteArray &body, QLatin1String member)
{
    const char *const start = body.constData();
    const char *const end = start + body.size();
    if (std::memchr(start, '\0', size_t(body.size())))
        return std::nullopt;

    SongArraySplit split;
    bool arrayFound = false;
    bool topDone = false;
    QVector<Frame> stack;
    stack.reserve(16);

    // A value of the frame on top has been read whole: a scalar, a string or a closed container.
    const auto valueRead = [&](const char *begin, const char *past) {
        Frame &frame = stack.last();
        if (frame.role == Role::Songs) {
            split.elementBegins.append(int(begin - start));
            split.elementEnds.append(int(past - start));
        }
        frame.expect = Expect::CommaOrClose;
        frame.valueIsWanted = false;
    };

    const char *p = start;
    while (p < end) {
        const char c = *p;
        if (isSpace(c)) {
            ++p;
            continue;
        }
        if (topDone)
            return std::nullopt;
        if (stack.isEmpty()) {
            if (c != '{')
                return std::nullopt;
            stack.append({true, Role::Top, Expect::KeyOrClose, false, false});
            ++p;
            continue;
        }
        Frame &frame = stack.last();
        switch (c) {
        case '"': {
            const char *quote = closingQuote(p, end);
            if (quote == end)
                return std::nullopt;
            if (frame.expect == Expect::KeyOrClose || frame.expect == Expect::Key) {
                if (frame.role == Role::Top || frame.role == Role::Result) {
                    const QLatin1String wanted = frame.role == Role::Top ? QLatin1String("result") : member;
                    const char *key = p + 1;
                    const int length = int(quote - key);
                    // An escape could spell the wanted key another way.
                    if (std::memchr(key, '\\', size_t(length)))
                        return std::nullopt;
                    frame.valueIsWanted = length == wanted.size() && std::memcmp(key, wanted.data(), size_t(length)) == 0;
                    if (frame.valueIsWanted) {
                        if (frame.wantedSeen)
                            return std::nullopt;
                        frame.wantedSeen = true;
                    }
                }
                frame.expect = Expect::Colon;
            } else if (frame.expect == Expect::Value || frame.expect == Expect::ValueOrClose) {
                valueRead(p, quote + 1);
            } else {
                return std::nullopt;
            }
            p = quote + 1;
            break;
        }
        case ':':
            if (frame.expect != Expect::Colon)
                return std::nullopt;
            frame.expect = Expect::Value;
            ++p;
            break;
        case ',':
            if (frame.expect != Expect::CommaOrClose)
                return std::nullopt;
            frame.expect = frame.object ? Expect::Key : Expect::Value;
            ++p;
            break;
        case '{':
        case '[': {
            if (frame.expect != Expect::Value && frame.expect != Expect::ValueOrClose)
                return std::nullopt;
            if (stack.size() >= MaxNesting)
                return std::nullopt;
            const bool object = c == '{';
            Role role = Role::Other;
            if (frame.valueIsWanted && frame.role == Role::Top && object)
                role = Role::Result;
            else if (frame.valueIsWanted && frame.role == Role::Result && !object)
                role = Role::Songs;
            if (role == Role::Songs) {
                arrayFound = true;
                split.arrayBegin = int(p - start);
            }
            stack.append({object, role, object ? Expect::KeyOrClose : Expect::ValueOrClose, false, false, p});
            ++p;
            break;
        }
        case '}':
        case ']': {
            const bool object = c == '}';
            if (frame.object != object)
                return std::nullopt;
            if (frame.expect != Expect::CommaOrClose
                && frame.expect != (object ? Expect::KeyOrClose : Expect::ValueOrClose))
                return std::nullopt;
            if (frame.role == Role::Songs)
                split.arrayEnd = int(p + 1 - start);
            const char *opened = frame.opened;
            stack.removeLast();
            ++p;
            if (stack.isEmpty())
                topDone = true;
            else
                valueRead(opened, p);
            break;
        }
        default: {
            if (frame.expect != Expect::Value && frame.expect != Expect::ValueOrClose)
                return std::nullopt;
            const char *scalar = p;
            while (p < end && !endsScalar(*p))
                ++p;
            valueRead(scalar, p);
            break;
        }
        }
    }
    if (!topDone || !arrayFound)
        return std::nullopt;
    return split;
}

QByteArray bodyWithoutSongArray(const QByteArray &body, const SongArraySplit &split)
{
    QByteArray rest;
    rest.reserve(body.size() - (split.arrayEnd - split.arrayBegin) + 2);
    rest.append(body.constData(), split.arrayBegin);
    rest.append("[]", 2);
    rest.append(body.constData() + split.arrayEnd, body.size() - split.arrayEnd);
    return rest;
}

QByteArray songArrayPiece(const QByteArray &body, const SongArraySplit &split, int first, int last)
{
    QByteArray piece;
    piece.reserve(2 + (first < last ? split.elementEnds.at(last - 1) - split.elementBegins.at(first) : 0));
    piece.append('[');
    if (first < last) {
        const int from = split.elementBegins.at(first);
        piece.append(body.constData() + from, split.elementEnds.at(last - 1) - from);
    }
    piece.append(']');
    return piece;
}
