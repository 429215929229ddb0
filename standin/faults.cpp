// SPDX-License-Identifier: MIT
// Fault modes: what a reserved id or keyword selects, the broken bodies, and sending an
// answer with the transport faults (delay, stall, reset, chunked, drip, unannounced).
#include "serverimpl.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto StallCap = std::chrono::seconds(120);
constexpr int DefaultDelayMs = 1000;
constexpr int DefaultDripPiece = 256;
constexpr int DefaultSplitPiece = 2;
// Long enough for a client busy with the start of its transfer to read the first piece alone.
constexpr int SplitPauseMs = 300;
constexpr int DripPauseMs = 20;
constexpr int PollMs = 50;
// Past any bound a client sets for a JSON answer, which real answers stay far below.
constexpr std::size_t OversizedBytes = std::size_t(65) << 20;
constexpr std::size_t DefaultBombMiB = 1024;
constexpr std::size_t BombPadding = std::size_t(1) << 20;

// Raw deflate of data ended by a full flush: byte-aligned blocks that refer to nothing before
// them, so the same blocks can follow one another any number of times.
std::string fullyFlushed(const std::string &data)
{
    // Window bits of -15 ask zlib for raw deflate with no header or checksum of its own, since
    // gzipBomb writes the gzip wrapper itself. There is no Z_FINISH, so the result holds no final
    // block and the caller has to append one.
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The output has room for the worst case plus the flush marker, so a single deflate call takes
    // in all of the data.
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FULL_FLUSH);
    // avail_out is the space left over, so this trims the string to the bytes produced.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

void appendLittleEndian32(std::string *out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out += static_cast<char>((value >> shift) & 0xff);
}

// A gzip member that inflates to the answer and then white space, 1 MiB at a time, up to about
// totalBytes: a thousandth of that on the wire. Made without compressing it all.
std::string gzipBomb(const std::string &answer, std::size_t totalBytes)
{
    const std::string padding(BombPadding, ' ');
    const std::string paddingBlocks = fullyFlushed(padding);
    // Whole MiB that still fit after the answer. For 1024 MiB and a 500-byte answer this is 1023,
    // so the total stays just under the request; N = 1 gives 0 and no padding. An answer already
    // at or above the total also gives 0, which avoids an unsigned underflow.
    const std::size_t repeats = totalBytes > answer.size() ? (totalBytes - answer.size()) / BombPadding : 0;
    // The explicit length of 10 is needed because the header contains zero bytes, which would
    // otherwise end the string early.
    std::string out("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    out += fullyFlushed(answer);
    out.reserve(out.size() + repeats * paddingBlocks.size() + 16);
    // The gzip trailer needs the checksum of the inflated data, not of the compressed blocks.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(answer.data()), static_cast<uInt>(answer.size()));
    const uLong paddingCrc = crc32(0, reinterpret_cast<const Bytef *>(padding.data()), static_cast<uInt>(padding.size()));
    for (std::size_t i = 0; i < repeats; ++i) {
        out += paddingBlocks;
        // Derives the checksum of everything so far followed by one more padding from the two
        // known checksums, without reading the padding again.
        crc = crc32_combine(crc, paddingCrc, static_cast<z_off_t>(BombPadding));
    }
    out += std::string("\x03\x00", 2); // the last block: empty, fixed codes
    // A gzip member ends with the checksum and then the inflated length, both little-endian. The
    // length is defined modulo 2^32, which the cast provides: N can reach 9999 MiB, well past 4
    // GiB.
    appendLittleEndian32(&out, static_cast<std::uint32_t>(crc));
    appendLittleEndian32(&out, static_cast<std::uint32_t>(answer.size() + repeats * BombPadding));
    return out;
}

const std::vector<std::pair<Fault, const char *>> &faultNames()
{
    static const std::vector<std::pair<Fault, const char *>> names = {
        {Fault::Http500, "500"},         {Fault::NotJson, "notjson"},
        {Fault::Empty, "empty"},         {Fault::Mistyped, "mistyped"},
        {Fault::Delay, "delay"},         {Fault::Stall, "stall"},
        {Fault::Reset, "reset"},         {Fault::Chunked, "chunked"},
        {Fault::Drip, "drip"},           {Fault::Unannounced, "unannounced"},
        {Fault::Huge, "huge"},           {Fault::BadUtf8, "badutf8"},
        {Fault::FileLocation, "file"},   {Fault::PipelineLocation, "pipeline"},
        {Fault::NoLocation, "nolocation"}, {Fault::NoUrl, "nourl"},
        {Fault::Gzip, "gzip"},           {Fault::Oversized, "oversized"},
        {Fault::Unavailable, "503"},     {Fault::TooManyRequests, "429"},
        {Fault::Dropped, "dropped"},     {Fault::Cut, "cut"},
        {Fault::CutNoRanges, "cutnoranges"},
        {Fault::Bomb, "bomb"},           {Fault::Split, "split"},
        {Fault::Offset, "offset"},       {Fault::Grows, "grows"},
        {Fault::Short206, "short206"},   {Fault::Overlong, "overlong"},
    };
    return names;
}

} // namespace

const char *faultName(Fault fault)
{
    for (const auto &entry : faultNames()) {
        if (entry.first == fault)
            return entry.second;
    }
    // Reached by Fault::None and by numbers without a table entry, since faultOfId casts the
    // number it finds without looking it up.
    return "none";
}

// Inverse of faultOfKeyword: Stall with 10 becomes "fault-stall-10". An N of 0 is left out, and
// parsing a keyword without a number yields 0 again.
std::string faultKeyword(Fault fault, int n)
{
    std::string keyword = std::string("fault-") + faultName(fault);
    if (n > 0)
        keyword += "-" + std::to_string(n);
    return keyword;
}

FaultChoice faultOfId(std::int64_t id, std::int64_t base)
{
    // The distance from the base holds the mode in its upper digits and N in the lower four: 30010
    // means mode 3 with N = 10. Distances below 10000 would be mode 0, so they count as no fault,
    // and 1000000 ends the range.
    const std::int64_t rel = id - base;
    if (rel < 10000 || rel >= 100 * 10000)
        return {};
    return {static_cast<Fault>(rel / 10000), static_cast<int>(rel % 10000)};
}

FaultChoice faultOfKeyword(const std::string &keyword)
{
    const std::string prefix = "fault-";
    // Keywords shorter than the prefix also compare unequal, so the substr below stays in range.
    if (keyword.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string rest = keyword.substr(prefix.size());
    int n = 0;
    const auto dash = rest.find('-');
    if (dash != std::string::npos) {
        std::int64_t value = 0;
        // One malformed number voids the whole keyword instead of falling back to N = 0. The limit
        // of 9999 matches the four digits an id can carry.
        if (!parseInt(rest.substr(dash + 1), &value) || value < 0 || value > 9999)
            return {};
        n = static_cast<int>(value);
        rest = rest.substr(0, dash);
    }
    for (const auto &entry : faultNames()) {
        if (rest == entry.second)
            return {entry.first, n};
    }
    return {};
}

// Valid JSON with the wrong types. Variants 1 to 3 break the outer structure: a string for the
// result, an object for the list, an array at the top. Any other variant keeps the structure and
// breaks the entries; playlist only selects the member names.
std::string mistypedReply(bool playlist, int variant)
{
    const std::string list = playlist ? "tracks" : "songs";
    const std::string count = playlist ? "trackCount" : "songCount";
    switch (variant) {
    case 1:
        return "{\"result\":\"not an object\",\"code\":200}";
    case 2:
        return "{\"result\":{\"" + list + "\":{\"0\":{\"id\":1,\"name\":\"in an object\"}},\""
            + count + "\":1},\"code\":200}";
    case 3:
        return "[{\"result\":{\"" + list + "\":[]}}]";
    default:
        break;
    }
    // Nine entries, of which the last is well formed, so a client that skips bad entries one by
    // one still has a song to show. The count and code are strings here as well.
    return "{\"result\":{\"" + list + "\":["
        "{\"id\":\"186001\",\"name\":\"String id\",\"artists\":[{\"id\":\"1\",\"name\":\"A\"}],"
        "\"album\":{\"id\":\"1\",\"name\":\"String members\"},\"duration\":\"245000\"},"
        "{\"id\":1.5,\"name\":\"Fractional id\",\"artists\":[{\"name\":\"B\"}],"
        "\"album\":{\"name\":\"Fractions\"},\"duration\":2450.5},"
        "{\"id\":4294967296,\"name\":\"Id beyond 32 bits\",\"artists\":[{\"name\":\"C\"}],"
        "\"album\":{\"name\":\"Big\"},\"duration\":99999999999},"
        "{\"id\":-7,\"name\":\"Negative id\",\"artists\":[],\"album\":{\"name\":\"Negative\"},"
        "\"duration\":-1000},"
        "{\"name\":\"No id, artists, album or duration\"},"
        "{\"id\":186003,\"name\":12345,\"artists\":\"not an array\",\"album\":\"not an object\","
        "\"duration\":null},"
        "{\"id\":186004,\"name\":\"Artists not objects\",\"artists\":[7,null,{\"name\":5},"
        "{\"name\":\"Real\"}],\"album\":{\"name\":null},\"duration\":true},"
        "\"a song that is a string\","
        "{\"id\":186005,\"name\":\"Fine song\",\"artists\":[{\"id\":1,\"name\":\"Fine\"}],"
        "\"album\":{\"id\":1,\"name\":\"Fine album\"},\"duration\":125000}"
        "],\"" + count + "\":\"nine\"},\"code\":\"200\"}";
}

std::string badUtf8(std::string body)
{
    // The match is literal, so a body with a space after the colon, or with no such member, comes
    // back unchanged.
    const std::string marker = "\"name\":\"";
    const auto at = body.find(marker);
    // Puts three kinds of invalid sequence into the first name: bytes that UTF-8 never uses, a
    // lead byte without its continuation, and an encoded surrogate. The JSON around them stays
    // intact.
    if (at != std::string::npos)
        body.insert(at + marker.size(), "Bad \xff\xfe bytes \xc3\x28 \xed\xa0\x80 ");
    return body;
}

FaultChoice StandInServer::Impl::searchFault(const Request &req)
{
    return faultOfKeyword(req.get_param_value("s"));
}

FaultChoice StandInServer::Impl::playlistFault(const Request &req)
{
    std::int64_t id = 0;
    // An id that doesn't parse means no fault, so the request takes the ordinary path.
    return parseInt(req.get_param_value("id"), &id) ? faultOfId(id, PlaylistFaultBase) : FaultChoice{};
}

FaultChoice StandInServer::Impl::redirectFault(const Request &req)
{
    return faultOfId(redirectSongId(req), RedirectFaultBase);
}

FaultChoice StandInServer::Impl::audioFault(const Request &req)
{
    const std::int64_t id = audioSongId(req);
    if (isSplitSong(id))
        return {Fault::Split, DefaultSplitPiece};
    if (isSlowLosslessSong(id) || isNamesakeSong(id))
        return FaultChoice{Fault::Drip, 256};
    return id == ChangingSong ? FaultChoice{Fault::Cut, 50} : faultOfId(id, AudioFaultBase);
}

FaultChoice StandInServer::Impl::proxyFault(const Request &req)
{
    std::int64_t id = 0;
    return proxySongId(req, &id) ? faultOfId(id, ProxyFaultBase) : FaultChoice{};
}

// Returns true at once for modes other than Delay. For Delay it blocks the connection's thread for
// N ms, and false means the server began stopping meanwhile.
bool StandInServer::Impl::delayed(FaultChoice f)
{
    return f.fault != Fault::Delay || pause(f.n > 0 ? f.n : DefaultDelayMs);
}

FaultChoice StandInServer::Impl::counted(const char *listener, const Request &req, FaultChoice f)
{
    switch (f.fault) {
    case Fault::Unavailable:
    case Fault::TooManyRequests:
    case Fault::Dropped:
    case Fault::Cut:
    case Fault::CutNoRanges:
    case Fault::Offset:
    case Fault::Grows:
    case Fault::Short206:
    case Fault::Overlong: {
        std::lock_guard<std::mutex> lock(roundsMutex);
        f.round = ++rounds[std::string(listener) + ' ' + req.target + ' ' + req.body];
        return f;
    }
    default:
        return f;
    }
}

// Returns true when it has settled the response, and false when the caller should go on to answer
// normally, either because the mode is another one or because its failing rounds are over.
bool StandInServer::Impl::answeredByFault(Response &res, FaultChoice f)
{
    switch (f.fault) {
    case Fault::Unavailable:
        // With N = 2, rounds 1 and 2 get the 503 and round 3 passes. N = 0 never passes.
        if (f.n > 0 && f.round > f.n)
            return false;
        res.status = 503;
        res.set_content(htmlPage("503 Service Unavailable", "<h1>503 Service Unavailable</h1>\n"), HtmlType);
        return true;
    case Fault::TooManyRequests:
        // Only the first round is refused, because N is taken up by the Retry-After seconds.
        if (f.round > 1)
            return false;
        res.status = 429;
        res.set_header("Retry-After", std::to_string(f.n));
        res.set_content(htmlPage("429 Too Many Requests", "<h1>429 Too Many Requests</h1>\n"), HtmlType);
        return true;
    case Fault::Dropped:
        // N = 0 counts as 1, so at least the first round is dropped.
        if (f.round > std::max(f.n, 1))
            return false;
        // This only marks the connection; the reset comes when process_and_close_socket closes it
        // after the handler has returned.
        RecordingHttpServer::abortCurrentConnection();
        return true;
    default:
        return false;
    }
}

bool StandInServer::Impl::pause(int ms)
{
    return pauseUntil(Clock::now() + std::chrono::milliseconds(ms));
}

bool StandInServer::Impl::pauseUntil(Clock::time_point when)
{
    std::unique_lock<std::mutex> lock(waitMutex);
    return !waitCv.wait_until(lock, when, [this] { return stopping.load(); });
}

void StandInServer::Impl::stallConnection()
{
    const auto until = Clock::now() + StallCap;
    // Sliced into short pauses because the condition variable can't report that the client hung
    // up. The stall ends at a closed peer, at server stop or after StallCap, whichever comes
    // first.
    while (Clock::now() < until && !RecordingHttpServer::currentPeerClosed() && pause(PollMs))
        ;
    RecordingHttpServer::abortCurrentConnection();
}

void StandInServer::Impl::send(Response &res, std::string body, const std::string &type, FaultChoice f)
{
    if (f.fault == Fault::Bomb) {
        // Whatever the request accepts, as a server that compresses everything would.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(gzipBomb(body, (f.n > 0 ? std::size_t(f.n) : DefaultBombMiB) << 20), type);
        return;
    }
    if (f.fault == Fault::Oversized) {
        // Still a valid answer: white space may follow the JSON value.
        if (body.size() < OversizedBytes)
            body.append(OversizedBytes - body.size(), ' ');
        f = f.n == 1 ? FaultChoice {Fault::Chunked, 0} : FaultChoice {};
    }
    auto shared = std::make_shared<std::string>(std::move(body));
    const std::size_t size = shared->size();
    switch (f.fault) {
    case Fault::Http500:
        res.status = 500;
        res.set_content(htmlPage("500 Internal Server Error", "<h1>500 Internal Server Error</h1>\n"),
                        HtmlType);
        return;
    case Fault::NotJson:
        res.set_content(htmlPage("Busy", "<h1>The service is busy</h1>\n<p>Try later.</p>\n"), HtmlType);
        return;
    case Fault::Empty:
        res.set_content(std::string(), type);
        return;
    case Fault::Stall:
    case Fault::Reset: {
        const std::size_t before = std::min<std::size_t>(static_cast<std::size_t>(f.n), size);
        const bool stall = f.fault == Fault::Stall;
        res.set_content_provider(size, type,
            [this, shared, before, stall](size_t offset, size_t length, httplib::DataSink &sink) {
                // From where a range asks, so that a client that resumes gets the right bytes.
                const std::size_t piece = std::min(before, length);
                if (piece > 0 && !sink.write(shared->data() + offset, piece))
                    return false;
                if (stall) {
                    stallConnection();
                } else {
                    // A moment for the bytes to leave before the reset overtakes them.
                    pause(PollMs);
                    RecordingHttpServer::abortCurrentConnection();
                }
                return false;
            });
        return;
    }
    case Fault::Chunked:
        res.set_chunked_content_provider(type, [shared](size_t offset, httplib::DataSink &sink) {
            const std::size_t piece = std::min<std::size_t>(4096, shared->size() - offset);
            if (piece > 0 && !sink.write(shared->data() + offset, piece))
                return false;
            if (offset + piece >= shared->size())
                sink.done();
            return true;
        });
        return;
    case Fault::Drip: {
        const std::size_t pieceSize = f.n > 0 ? static_cast<std::size_t>(f.n) : DefaultDripPiece;
        res.set_content_provider(size, type,
            [this, shared, pieceSize](size_t offset, size_t length, httplib::DataSink &sink) {
                const std::size_t piece = std::min(pieceSize, length);
                if (!sink.write(shared->data() + offset, piece))
                    return false;
                return pause(DripPauseMs);
            });
        return;
    }
    case Fault::Split: {
        const std::size_t first = f.n > 0 ? static_cast<std::size_t>(f.n) : DefaultSplitPiece;
        auto firstSent = std::make_shared<bool>(false);
        res.set_content_provider(size, type,
            [this, shared, first, firstSent](size_t offset, size_t length, httplib::DataSink &sink) {
                const std::size_t piece = *firstSent ? length : std::min(first, length);
                if (!sink.write(shared->data() + offset, piece))
                    return false;
                if (*firstSent)
                    return true;
                *firstSent = true;
                return pause(SplitPauseMs);
            });
        return;
    }
    case Fault::Unannounced: {
        // N > 0 drips N-byte pieces, so a client sees a transfer run with no total.
        const std::size_t pieceSize = f.n > 0 ? static_cast<std::size_t>(f.n) : 4096;
        const int pauseMs = f.n > 0 ? DripPauseMs : 0;
        res.set_header("Connection", "close");
        RecordingHttpServer::closeCurrentConnectionAfterResponse();
        res.set_content_provider(type, [this, shared, pieceSize, pauseMs](size_t offset, httplib::DataSink &sink) {
            const std::size_t piece = std::min(pieceSize, shared->size() - offset);
            if (piece > 0 && !sink.write(shared->data() + offset, piece))
                return false;
            if (offset + piece >= shared->size())
                sink.done();
            return pauseMs == 0 || pause(pauseMs);
        });
        return;
    }
    default:
        break;
    }
    res.set_content(std::move(*shared), type);
}

} // namespace standin
