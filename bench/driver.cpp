// SPDX-License-Identifier: MIT
// quavel-bench: starts the stand-in, runs every benchmark program against it, after a
// warm-up, several times, and prints the median and spread of each figure and ratio.
#include "benchclock.h"
#include "standin/standinserver.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Plan {
    // When set, the loops that repeat a program begin at run -1 and throw that round's figures
    // away, so 20 start-up runs mean 21 rounds. The list fill, the paced batches and the idle
    // pairs have no such round.
    bool warmUp = true;
    int startupRuns = 20;
    int listFillRounds = 10;
    int listFillTracks = 10000;
    // Counts the rounds of the plain downloads and of the TLS ones; downloadMib is likewise shared
    // by both.
    int downloadRuns = 5;
    int downloadMib = 200;
    int savedBatchRuns = 5;
    // Batches fetched side by side: songs from a source paced per connection, short songs, and
    // big songs from memory at the widest parallel setting.
    int pacedSongs = 30;
    // Together with the count and the pace this sets the expected time: 30 songs of 2 MiB at 2
    // MiB/s take 30 s over one connection and 10 s over three.
    int pacedMib = 2;
    int pacedMibPerSecond = 2;
    int shortSongs = 150;
    int shortKib = 64;
    int shortRuns = 3;
    int wideSongs = 16;
    int wideMib = 20;
    int wideRuns = 3;
    // Below 10,000 songs savedBatch still prints its times but gives the window's cases no time
    // limit, since their references were measured at that size.
    int savedSongs = 10000;
    // Pairs for each of two variants, and a pair is two processes, so 3 pairs put 12 players side
    // by side.
    int idlePairs = 3;
    double idleSeconds = 60;
    double idleSettle = 3;
    int journalRuns = 5;
    int journalSongs = 10000;
    // A batch whose songs come with covers and lyrics, against the same with both off.
    int extrasSongs = 150;
    int extrasMib = 3;
    int extrasKib = 64;
    int extrasRuns = 3;
};

// [download] cover and lyrics of a batch; the batches of audio alone measure without them, as before.
// Returns once what the cases before wrote is on the disk.
void waitForWriteBack()
{
    // Blocks until the command has exited. Its result is not looked at, so where it cannot be
    // started the benchmarks go on without the wait.
    QProcess::execute(QStringLiteral("sync"), {});
}

// Passed to quavelBatch, which turns the two flags into the --cover and --lyrics arguments. Both
// default to off, so a batch started without this argument measures audio alone.
struct Extras {
    bool cover = false;
    bool lyrics = false;
};

// The total time of each list case at 10,000 songs (the search 9,999) on the code that filled
// the list in one event: a QStandardItem a song, the answer parsed on the GUI thread. Medians of
// quavel-bench --only listfill on 2027-01-02 at commit f6771a8 (15 CPUs, load 1.6 to 2.8).
struct ListCaseTimes {
    // The constants below fill these fields by position, so a new or moved field has to be matched
    // in both of them.
    double importMs;
    double searchMs;
    double pageMs;
    double scrollMs;
    double replaceMs;
};
// For the list whose songs are not saved. listFillCases allows 1.2 times each value: 83.6 ms for
// the import gives a limit of 100.3 ms.
constexpr ListCaseTimes ListReference {83.6, 101, 0.308, 503, 77.6};
// The same cases for the run with --saved; here the import's limit is 1.2 × 81.8, about 98.2 ms.
constexpr ListCaseTimes SavedListReference {81.8, 98.6, 0.317, 500, 79.3};

// Starts from the defaults in Plan and overrides what the shorter modes change. A mode that is
// neither quick nor smoke, such as the "full" that main passes by default, keeps the defaults as
// they are.
Plan planFor(const QString &mode)
{
    Plan plan;
    if (mode == QLatin1String("quick")) {
        // The song and track counts of the list fill and the saved batch stay at their full size
        // in this mode, so the reference times remain comparable; it is mainly the repetitions
        // that shrink.
        plan.startupRuns = 4;
        plan.listFillRounds = 3;
        plan.downloadRuns = 2;
        plan.savedBatchRuns = 2;
        plan.pacedSongs = 15;
        plan.shortRuns = 1;
        plan.wideRuns = 1;
        plan.idlePairs = 1;
        plan.idleSeconds = 30;
        plan.journalRuns = 2;
        plan.extrasRuns = 1;
    } else if (mode == QLatin1String("smoke")) {
        // One run of each program on tiny inputs: proves they build and work, measures nothing.
        plan.warmUp = false;
        plan.startupRuns = 1;
        plan.listFillRounds = 1;
        plan.listFillTracks = 100;
        plan.downloadRuns = 1;
        plan.downloadMib = 1;
        plan.savedBatchRuns = 1;
        plan.savedSongs = 100;
        plan.pacedSongs = 3;
        plan.pacedMib = 1;
        // Three songs of 1 MiB at this pace over three connections should take about 0.11 s, which
        // keeps the pace check in parallelPaced alive without a long wait.
        plan.pacedMibPerSecond = 9;
        plan.shortSongs = 10;
        plan.shortRuns = 1;
        plan.wideSongs = 4;
        plan.wideMib = 1;
        plan.wideRuns = 1;
        plan.idlePairs = 1;
        plan.idleSeconds = 1;
        plan.idleSettle = 0.2;
        plan.journalRuns = 1;
        plan.journalSongs = 100;
        plan.extrasSongs = 5;
        plan.extrasMib = 1;
        plan.extrasRuns = 1;
    }
    return plan;
}

// Takes its vector by value, so sorting leaves the caller's run order alone; ratios depends on
// that order to pair runs. An even count gives the mean of the middle two: 4, 1, 3, 2 becomes 2.5.
// There must be at least one value, which Table::add makes sure of for its rows.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Keeps the first three fields, the averages over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/977 4321"
// becomes "0.52 0.58 0.59". Where the file cannot be opened the text is a question mark, and the
// run goes on.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Thrown rather than exiting, so that unwinding stops the stand-in and every child.
struct Failure {
    QString message;
};

// Marked noreturn because callers rely on control not coming back: the code after a failed check
// uses the value that was checked.
[[noreturn]] void fail(const QString &message)
{
    throw Failure {message};
}

// What one run of a benchmark program printed ("result NAME VALUE" lines).
struct Output {
    // A list for each name, because a program that repeats its work inside one process prints the
    // same name once a repetition, as the list fill does with --reps.
    QHash<QString, QVector<double>> values;
    // Set by run, just before the process is launched. It stays 0 for output collected with start
    // and finish directly, as the idle pairs are.
    qint64 startNs = 0;
    // Read as soon as the process is seen to have ended, before its output is parsed.
    qint64 endNs = 0;

    // For figures that must appear exactly once in a run. A name that was not printed gives an
    // empty vector and so fails with "got 0"; a repeated one fails too, rather than having one of
    // its values picked silently.
    double one(const QString &name) const
    {
        const QVector<double> all = values.value(name);
        if (all.size() != 1)
            fail(QStringLiteral("expected one figure %1, got %2").arg(name).arg(all.size()));
        return all.first();
    }
};

// Collects the rows of the whole run. A row is printed when it is added, so a run that fails later
// has still shown what it measured, and printAll repeats all rows under one heading as a Markdown
// table.
class Table
{
public:
    // A figure: its runs, the unit it is shown in, and an optional target on the median.
    void add(const QString &benchmark, const QString &figure, const QVector<double> &values,
             const QString &unit, const QString &target = QString(),
             const std::function<bool(double)> &meets = nullptr)
    {
        // The median and the minimum and maximum need at least one value. This is also where a
        // misspelt or unprinted figure surfaces when it was looked up with values.value(), which
        // returns an empty vector for an unknown name.
        if (values.isEmpty())
            fail(QStringLiteral("no values for %1").arg(figure));
        Row row {benchmark, figure, unit, values, target, meets};
        print(row);
        m_rows.append(row);
    }

    void printAll() const
    {
        std::printf("\n| benchmark | figure | median | min | max | spread | runs | target |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---|\n");
        for (const Row &row : m_rows)
            print(row);
    }

    // Judges the median and not the single runs, so one slow run among five does not miss a target
    // by itself. Rows without a test count as met, and so does a table without rows.
    bool allMet() const
    {
        return std::all_of(m_rows.begin(), m_rows.end(),
                           [](const Row &row) { return !row.meets || row.meets(median(row.values)); });
    }

private:
    // The braces in add fill this by position, so the order of the members matters.
    struct Row {
        QString benchmark, figure, unit;
        QVector<double> values;
        QString target;
        // Empty for figures that are shown for the record; those get no verdict and cannot change
        // the exit status.
        std::function<bool(double)> meets;
    };

    // Prints one table line. Both add and printAll use it, so the line seen during the run and the
    // one in the final table are the same.
    static void print(const Row &row)
    {
        const double mid = median(row.values);
        const auto [low, high] = std::minmax_element(row.values.begin(), row.values.end());
        // The whole range relative to the median: runs of 90, 100 and 110 give 20.0%. A median of
        // 0 would divide by zero and shows a dash instead.
        const QString spread = mid != 0 ? QString::number((*high - *low) / mid * 100, 'f', 1) + QLatin1Char('%')
                                        : QStringLiteral("-");
        // A copy, since the verdict is appended for display and the stored target text must stay
        // as it was for the second printing. The test is the one allMet applies to the same
        // median.
        QString target = row.target;
        if (row.meets)
            target += row.meets(mid) ? QStringLiteral(" (met)") : QStringLiteral(" (MISSED)");
        const auto number = [&row](double value) {
            // Fewer decimals for larger values: 123.4 prints as 123, 12.34 as 12.3 and 1.234 as
            // 1.234, each followed directly by the unit, which is why units carry their own
            // leading space.
            return QString::number(value, 'f', qAbs(value) >= 100 ? 0 : qAbs(value) >= 10 ? 1 : 3) + row.unit;
        };
        std::printf("| %s | %s | %s | %s | %s | %s | %d | %s |\n", qPrintable(row.benchmark),
                    qPrintable(row.figure), qPrintable(number(mid)), qPrintable(number(*low)),
                    qPrintable(number(*high)), qPrintable(spread), int(row.values.size()), qPrintable(target));
        // Output sent to a pipe or a file is buffered in blocks; without the flush the rows would
        // show up long after they were measured.
        std::fflush(stdout);
    }

    QVector<Row> m_rows;
};

// Divides run by run, so the row shows the median of the ratios and not the ratio of the medians:
// 2 and 3 s against 1 and 2 s give 2.0 and 1.5. Both vectors must therefore be in the order of the
// runs. Values without a partner in the shorter vector are dropped.
QVector<double> ratios(const QVector<double> &numerators, const QVector<double> &denominators)
{
    QVector<double> out;
    for (int i = 0; i < qMin(numerators.size(), denominators.size()); ++i)
        out.append(numerators[i] / denominators[i]);
    return out;
}

// Turns the time of each run into a rate for a fixed amount: 200 MiB in 4 s is 50 MiB/s.
QVector<double> rates(double amount, const QVector<double> &seconds)
{
    QVector<double> out;
    for (double s : seconds)
        out.append(amount / s);
    return out;
}

class Bench
{
public:
    explicit Bench(const Plan &plan)
        : m_plan(plan)
    {
        if (!m_dir.isValid())
            fail(QStringLiteral("no temporary directory"));
        QDir().mkpath(logDir());
        const QString css = QStringLiteral(QUAVEL_SOURCE_DIR "/resources/progress.css");
        // The programs run with m_dir as their working directory, so the copy can be found there
        // by its bare name. QFile::copy does not overwrite, which is fine in a folder that was
        // just made.
        if (!QFile::copy(css, m_dir.filePath(QStringLiteral("progress.css"))))
            fail(QStringLiteral("cannot copy %1").arg(css));
        // The settings below are laid over the user's own environment; insert replaces a variable
        // that is already there.
        m_environment = QProcessEnvironment::systemEnvironment();
        // The test runs' environment: headless, and fakeaudiosink, which unlike fakesink keeps to
        // the clock, so a song plays in real time; the idle benchmark checks that the position
        // advanced as fast as the wall clock.
        for (const char *text : QuavelTestEnvironment) {
            const QString setting = QString::fromUtf8(text);
            // Splits at the first equals sign, so a value may contain more of them: "A=b=c" sets A
            // to "b=c".
            const int equals = setting.indexOf(QLatin1Char('='));
            m_environment.insert(setting.left(equals), setting.mid(equals + 1));
        }
    }

    ~Bench() { stopStandIn(); }

    void startStandIn()
    {
        m_standIn.setProgram(QStringLiteral(QUAVEL_STANDIN_PROGRAM));
        // As many requests a connection as a client sends, so that the connections counted are
        // the client's choice, not the stand-in's.
        m_standIn.setArguments({QStringLiteral("--service-port"), QStringLiteral("0"),
                                QStringLiteral("--proxy-port"), QStringLiteral("0"),
                                QStringLiteral("--keep-alive-requests"), QStringLiteral("100000")});
        m_standIn.setStandardErrorFile(logDir() + QStringLiteral("/standin.log"));
        m_standIn.start();
        // Ten seconds, written in nanoseconds to match the clock.
        const qint64 deadline = bench::monotonicNs() + 10'000'000'000;
        while (m_serviceHost.isEmpty() || m_proxyHost.isEmpty()) {
            // Checking the state as well ends the wait at once when the program could not be
            // started or has already exited, instead of using up the ten seconds.
            if (bench::monotonicNs() > deadline || m_standIn.state() == QProcess::NotRunning)
                fail(QStringLiteral("the stand-in did not report its ports"));
            // Both lines may arrive in one piece, and then no further data would come to wait for,
            // so buffered lines are taken first. The blocking wait is needed because no event loop
            // runs here to deliver the output; its 200 ms let the loop look at the deadline again.
            if (!m_standIn.canReadLine() && !m_standIn.waitForReadyRead(200))
                continue;
            const QString line = QString::fromUtf8(m_standIn.readLine()).trimmed();
            if (line.startsWith(QLatin1String("service ")))
                m_serviceHost = line.mid(8);
            else if (line.startsWith(QLatin1String("proxy ")))
                m_proxyHost = line.mid(6);
        }
        std::printf("stand-in: service %s, proxy %s\n", qPrintable(m_serviceHost), qPrintable(m_proxyHost));
    }

    // Times three programs from launch to first frame. They take turns within a round, so the
    // values that ratios pairs up were measured close together and a slow change in the machine's
    // load touches all three.
    void startUp(Table &table)
    {
        QVector<double> quavel, bare, barePlayer;
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.startupRuns; ++run) {
            const double q = firstFrameMs(QStringLiteral("bench-startup-quavel"));
            const double b = firstFrameMs(QStringLiteral("bench-startup-bare"));
            const double p = firstFrameMs(QStringLiteral("bench-startup-bareplayer"));
            // The warm-up round has run the programs like any other, but its times are not kept.
            if (run >= 0) {
                quavel.append(q);
                bare.append(b);
                barePlayer.append(p);
            }
        }
        const QString name = QStringLiteral("start-up (offscreen)");
        table.add(name, QStringLiteral("Quavel to first frame"), quavel, QStringLiteral(" ms"));
        table.add(name, QStringLiteral("bare QMainWindow to first frame"), bare, QStringLiteral(" ms"));
        table.add(name, QStringLiteral("ratio Quavel / bare"), ratios(quavel, bare), QString());
        // The window makes its QMediaPlayer once the first frame is shown; the bare window with a
        // player that it builds before showing is the floor the target is set against.
        table.add(name, QStringLiteral("bare QMainWindow with a QMediaPlayer to first frame"), barePlayer, QStringLiteral(" ms"));
        table.add(name, QStringLiteral("ratio Quavel / bare with player"), ratios(quavel, barePlayer), QString(),
                  QStringLiteral("≤ 1.1"), [](double r) { return r <= 1.1; });
    }

    void listFill(Table &table)
    {
        listFillOf(table, false);
        listFillOf(table, true);
    }

    // saved: a playlist of different songs, every one saved in the download folder before.
    void listFillOf(Table &table, bool saved)
    {
        // One process does all the rounds through --reps, so the figures come as one vector a name
        // and no warm-up round is made here.
        QStringList arguments = hostArguments() + QStringList {QStringLiteral("--tracks"), QString::number(m_plan.listFillTracks),
                                                               QStringLiteral("--reps"), QString::number(m_plan.listFillRounds)};
        if (saved)
            arguments.append(QStringLiteral("--saved"));
        // The two variants log under different names, so the second does not replace the log of
        // the first. They may take up to ten minutes.
        const Output out = run(QStringLiteral("bench-listfill"), arguments,
                               saved ? QStringLiteral("listfill-saved") : QStringLiteral("listfill"), 600000);
        const QString name = saved ? QStringLiteral("list fill (%1 tracks, all saved in the folder)").arg(m_plan.listFillTracks)
                                   : QStringLiteral("list fill (%1 tracks)").arg(m_plan.listFillTracks);
        // Both vectors come from the same process in the order it printed them, so the ratio below
        // compares fill and parse by their position in the output.
        const QVector<double> fill = out.values.value(QStringLiteral("fill_ms"));
        const QVector<double> parse = out.values.value(QStringLiteral("parse_ms"));
        table.add(name, QStringLiteral("reply to published model"), fill, QStringLiteral(" ms"));
        table.add(name, QStringLiteral("reference: QJsonDocument parse and walk"), parse, QStringLiteral(" ms"));
        // The saved variant gets its own tighter ratio and references and stops here; the memory
        // and painting rows below belong to the plain list alone.
        if (saved) {
            table.add(name, QStringLiteral("ratio fill / parse"), ratios(fill, parse), QString(), QStringLiteral("≤ 1.6"),
                      [](double r) { return r <= 1.6; });
            listFillCases(table, name, out, SavedListReference);
            return;
        }
        table.add(name, QStringLiteral("ratio fill / parse"), ratios(fill, parse), QString(), QStringLiteral("≤ 3"),
                  [](double r) { return r <= 3; });
        listFillCases(table, name, out, ListReference);
        // Memory is measured once a process, since a list is the first one only once, hence one()
        // here instead of the vector of the repetitions.
        table.add(name, QStringLiteral("resident memory added by the first list"),
                  {out.one(QStringLiteral("list_rss_kb")) / 1024}, QStringLiteral(" MiB"));
        table.add(name, QStringLiteral("the same after malloc_trim (what the list holds)"),
                  {out.one(QStringLiteral("list_rss_trimmed_kb")) / 1024}, QStringLiteral(" MiB"));
        table.add(name, QStringLiteral("per song: anonymous memory after malloc_trim, from a list of one song"),
                  {out.one(QStringLiteral("list_bytes_per_song"))},
                  QStringLiteral(" B"), QStringLiteral("≤ 1024 B"), [](double bytes) { return bytes <= 1024; });
        table.add(name, QStringLiteral("reply body"), {out.one(QStringLiteral("body_kb")) / 1024}, QStringLiteral(" MiB"));
        table.add(name, QStringLiteral("published to first screen painted"),
                  out.values.value(QStringLiteral("first_paint_ms")), QStringLiteral(" ms"));
        table.add(name, QStringLiteral("full scroll: paint time per visible row"),
                  out.values.value(QStringLiteral("row_paint_us")), QStringLiteral(" µs"), QStringLiteral("< 1000 µs"),
                  [](double us) { return us < 1000; });
        table.add(name, QStringLiteral("full scroll: slowest step, per row"),
                  out.values.value(QStringLiteral("worst_row_paint_us")), QStringLiteral(" µs"));
    }

    // Each case of the list: the longest hold of the event loop, and its total time against the
    // one measured on the code before the list was filled in slices.
    void listFillCases(Table &table, const QString &name, const Output &out, const ListCaseTimes &reference)
    {
        // Each case names the two figures to look up in the output and its reference time. The
        // first total is fill_ms, the same figure that the ratio to the parse uses.
        const struct {
            const char *figure;
            const char *hold;
            const char *total;
            double referenceMs;
        } cases[] = {
            {"playlist import, reply to all rows", "import_hold_ms", "fill_ms", reference.importMs},
            {"keyword search, reply to all rows", "search_hold_ms", "search_ms", reference.searchMs},
            {"a later page of a search", "page_hold_ms", "page_ms", reference.pageMs},
            {"scroll through the whole list, a step an event", "scroll_hold_ms", "scroll_ms", reference.scrollMs},
            {"another list replacing it", "replace_hold_ms", "replace_ms", reference.replaceMs},
        };
        for (const auto &one : cases) {
            const QString figure = QString::fromUtf8(one.figure);
            table.add(name, figure + QStringLiteral(": longest hold"), out.values.value(QString::fromUtf8(one.hold)),
                      QStringLiteral(" ms"), QStringLiteral("≤ 16 ms"), [](double ms) { return ms <= 16; });
            // Smoke runs list too few songs to compare.
            const double limit = 1.2 * one.referenceMs;
            // The limit is captured by value because the table keeps the test and calls it again
            // in allMet, long after this loop variable is gone. The target text shows one decimal:
            // a reference of 101 ms reads "≤ 121.2 ms (1.2 × 101)".
            table.add(name, figure + QStringLiteral(": total"), out.values.value(QString::fromUtf8(one.total)),
                      QStringLiteral(" ms"), QStringLiteral("≤ %1 ms (1.2 × %2)").arg(limit, 0, 'f', 1).arg(one.referenceMs),
                      [limit](double ms) { return ms <= limit; });
        }
    }

    // Four downloads, each source with and without an MPEG body, and then the batch of saved
    // songs. That batch has no name of its own for --only; it comes with "download".
    void download(Table &table)
    {
        // The paced source makes the song piece by piece, at about the speed a client stores
        // it; the fast one sends it from memory in one write, so whatever the client does not
        // hold back piles up in its memory.
        // A body that is no MPEG audio, tags on, must cost no more than a song.
        for (const bool text : {false, true}) {
            downloadFrom(table, QStringLiteral("paced"), standin::BigSongBase, text);
            downloadFrom(table, QStringLiteral("fast"), standin::FastSongBase, text);
        }
        savedBatch(table);
    }

    void savedBatch(Table &table)
    {
        // These hold one value for each measured process, as do the totals and holds in the cases
        // below.
        QVector<double> firstLook, laterLook, batch;
        // Each case of the window: its time and the longest hold of the event loop meanwhile.
        struct WindowCase {
            // The stem of the names in the output: "_ms" is added for the time and "_hold_ms" for
            // the longest hold.
            const char *figure;
            QString what;
            // The case's time on the code before the folder was watched and read off the GUI
            // thread (f6771a8, 2027-01-02, 15 cores, load 8), median of three runs of 10,000 songs.
            double referenceMs;
            // Start empty and grow by one value a round, so the cases are declared outside the
            // loop over the runs.
            QVector<double> totals, holds;
        };
        QVector<WindowCase> cases {
            {"start_look", QStringLiteral("first look when the window is up"), 189.0, {}, {}},
            {"folder_change_look", QStringLiteral("first look after a folder change"), 200.6, {}, {}},
            {"batch_start_look", QStringLiteral("later look at a batch start (one song), nothing changed"), 33.8, {}, {}},
            {"play_start_look", QStringLiteral("later look at a play start, nothing changed"), 25.4, {}, {}},
            {"saved_batch", QStringLiteral("batch of all songs, all saved"), 216.5, {}, {}},
            {"batch_end", QStringLiteral("that batch's end with its playlist file"), 36.0, {}, {}},
            {"unsaved_batch", QStringLiteral("batch of all songs, none saved, to the first saved"), 81.5, {}, {}},
        };
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.savedBatchRuns; ++run) {
            // Written with this-> because the loop variable is also called run and hides the
            // member function.
            const Output out = this->run(QStringLiteral("bench-savedbatch"),
                                         hostArguments() + QStringList {QStringLiteral("--songs"), QString::number(m_plan.savedSongs)},
                                         QStringLiteral("savedbatch"), 600000);
            if (run < 0)
                continue;
            firstLook.append(out.one(QStringLiteral("first_look_ms")));
            laterLook.append(out.one(QStringLiteral("later_look_ms")));
            batch.append(out.one(QStringLiteral("batch_s")));
            for (WindowCase &windowCase : cases) {
                const QString stem = QString::fromLatin1(windowCase.figure);
                // This case has no time of its own in the output; it is the batch figure converted
                // from seconds, so 0.2165 s becomes 216.5 ms. It relies on batch having been
                // appended to just before.
                windowCase.totals.append(stem == QLatin1String("saved_batch") ? batch.last() * 1000
                                                                               : out.one(stem + QStringLiteral("_ms")));
                windowCase.holds.append(out.one(stem + QStringLiteral("_hold_ms")));
            }
        }
        const QString name = QStringLiteral("all-saved batch (%1 songs, as many saved)").arg(m_plan.savedSongs);
        table.add(name, QStringLiteral("first look at the folder, every tag read"), firstLook, QStringLiteral(" ms"),
                  QStringLiteral("≤ 1000 ms"), [](double ms) { return ms <= 1000; });
        table.add(name, QStringLiteral("later look, nothing changed"), laterLook, QStringLiteral(" ms"));
        table.add(name, QStringLiteral("click to \"下载\" again"), batch, QStringLiteral(" s"), QStringLiteral("< 2 s"),
                  [](double s) { return s < 2; });
        // The work moves off the GUI thread or into slices; it does not grow.
        const bool measured = m_plan.savedSongs >= 10000;
        for (const WindowCase &windowCase : cases) {
            // The limit on the hold applies at every list size, smoke runs included, while the
            // limit on the time below depends on measured.
            table.add(name, windowCase.what + QStringLiteral(": longest hold of the event loop"), windowCase.holds,
                      QStringLiteral(" ms"), QStringLiteral("≤ 16 ms"), [](double ms) { return ms <= 16; });
            // The text rounds to whole milliseconds but the test does not: a reference of 189 ms
            // shows "≤ 227 ms" and is compared with 226.8.
            const double limit = 1.2 * windowCase.referenceMs;
            table.add(name, windowCase.what + QStringLiteral(": time"), windowCase.totals, QStringLiteral(" ms"),
                      measured ? QStringLiteral("≤ %1 ms (1.2 × %2)").arg(limit, 0, 'f', 0).arg(windowCase.referenceMs) : QString(),
                      measured ? std::function<bool(double)>([limit](double ms) { return ms <= limit; }) : nullptr);
        }
    }

    // Downloads one song with the window and with curl in every round and compares them pair by
    // pair. base selects the source, and text selects the body that is not MPEG audio.
    void downloadFrom(Table &table, const QString &source, qint64 base, bool text)
    {
        // The size is part of the song's number: base plus 200 is the 200 MiB song of that source,
        // and the offset moves to the variant with the other body. curl is given this number in
        // its address, while the window's program gets size, source and body as arguments.
        const qint64 songId = base + (text ? standin::NotMpegBigSongOffset : 0) + m_plan.downloadMib;
        const QString address = QStringLiteral("http://%1/audio/%2.mp3").arg(m_serviceHost).arg(songId);
        QVector<double> quavel, curl, idle, peak, tagHold;
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.downloadRuns; ++run) {
            // Alternate the order, so neither side always follows the other's page-cache writes.
            Output q;
            double c = 0;
            // In C++ -1 % 2 is -1, which counts as true, so the warm-up round begins with curl,
            // run 0 with Quavel and run 1 with curl again.
            if (run % 2) {
                c = curlSeconds(address);
                q = quavelDownload(source, text);
            } else {
                q = quavelDownload(source, text);
                c = curlSeconds(address);
            }
            if (run < 0)
                continue;
            quavel.append(q.one(QStringLiteral("seconds")));
            curl.append(c);
            idle.append(q.one(QStringLiteral("idle_kb")) / 1024);
            // The growth over the idle window, in MiB: a peak of 110,592 KiB over an idle 102,400
            // KiB counts as 8 MiB.
            peak.append((q.one(QStringLiteral("peak_kb")) - q.one(QStringLiteral("idle_kb"))) / 1024);
            tagHold.append(q.one(QStringLiteral("tag_hold_ms")));
        }
        const double mib = m_plan.downloadMib;
        const QString name = QStringLiteral("download (%1 MiB%2, %3 source)")
                                 .arg(m_plan.downloadMib)
                                 .arg(text ? QStringLiteral(" of Ogg pages, no MPEG") : QString())
                                 .arg(source);
        table.add(name, QStringLiteral("Quavel, click to \"下载\" again"), quavel, QStringLiteral(" s"));
        table.add(name, QStringLiteral("curl -o, same audio address"), curl, QStringLiteral(" s"));
        table.add(name, QStringLiteral("ratio Quavel / curl"), ratios(quavel, curl), QString(), QStringLiteral("≤ 1.1"),
                  [](double r) { return r <= 1.1; });
        table.add(name, QStringLiteral("Quavel throughput"), rates(mib, quavel),
                  QStringLiteral(" MiB/s"));
        table.add(name, QStringLiteral("curl throughput"), rates(mib, curl),
                  QStringLiteral(" MiB/s"));
        table.add(name, QStringLiteral("Quavel idle resident memory"), idle, QStringLiteral(" MiB"));
        table.add(name, QStringLiteral("Quavel peak resident memory above idle"), peak, QStringLiteral(" MiB"),
                  QStringLiteral("≤ 16 MiB"), [](double m) { return m <= 16; });
        // A negative figure fails the test too, so a value below zero cannot pass as a quick step.
        table.add(name, QStringLiteral("tag step and rename: event loop held"), tagHold, QStringLiteral(" ms"),
                  QStringLiteral("≤ 20 ms"), [](double ms) { return ms >= 0 && ms <= 20; });
    }

    // Batches fetched side by side ([download] parallel in the window's service.ini).
    void parallel(Table &table)
    {
        parallelPaced(table);
        // The paced batches' 120 MiB are still going to the disk, and the short songs' syncs
        // would wait behind them, as each case's would behind the case before it.
        waitForWriteBack();
        parallelShort(table);
        waitForWriteBack();
        parallelWide(table);
    }

    // A source that gives each connection its own rate: a window that fetches three at once
    // should take a third of the time, as curl does with three connections.
    void parallelPaced(Table &table)
    {
        const int songs = m_plan.pacedSongs;
        const qint64 bytes = qint64(m_plan.pacedMib) << 20;
        QStringList ids;
        // The songs are numbered from 1, and curl is given every one of them by address.
        for (int k = 1; k <= songs; ++k)
            ids << QString::number(standin::pacedSongId(m_plan.pacedMibPerSecond, m_plan.pacedMib, k));
        // The playlist is named by the number of its last song: it is built by the same call as
        // the id of song k when k equals songs. The count itself goes to the program separately.
        const qint64 playlist = standin::pacedSongId(m_plan.pacedMibPerSecond, m_plan.pacedMib, songs);
        // One run each: the source's pace, not the machine, sets these times.
        const Batch one = quavelBatch(playlist, songs, bytes, 1);
        // The same batch with three downloads at once; both times are needed for the ratio that
        // shows what the parallel setting gains.
        const Batch three = quavelBatch(playlist, songs, bytes, 3);
        const Batch curl = curlBatch(ids, bytes, 3);
        // Three connections at the source's pace each take a third of the songs' time: faster,
        // and the source was not paced, which would make every figure below meaningless.
        const double paceSeconds = double(songs) * m_plan.pacedMib / m_plan.pacedMibPerSecond / 3;
        // With the default plan the batch is paced to take 30 × 2 / 2 / 3 = 10 s, so curl
        // finishing in under 9.5 s stops the run. The 5% leaves room for small inaccuracies in the
        // pacing.
        if (curl.seconds < paceSeconds * 0.95)
            fail(QStringLiteral("curl took %1 s for a batch paced to take %2 s").arg(curl.seconds).arg(paceSeconds));
        const QString name = QStringLiteral("parallel download (%1 songs of %2 MiB, paced %3 MiB/s a connection)")
                                 .arg(songs)
                                 .arg(m_plan.pacedMib)
                                 .arg(m_plan.pacedMibPerSecond);
        const double mib = double(songs) * m_plan.pacedMib;
        // The label uses the parallel value that the program reported, not the one it was asked
        // for, so the row tells what was really in force. A single value makes median, minimum and
        // maximum equal.
        table.add(name, QStringLiteral("Quavel at parallel %1, click to \"下载\" again").arg(one.parallel), {one.seconds},
                  QStringLiteral(" s"));
        table.add(name, QStringLiteral("Quavel at parallel %1, click to \"下载\" again").arg(three.parallel), {three.seconds},
                  QStringLiteral(" s"));
        table.add(name, QStringLiteral("curl --parallel --parallel-max 3, same audio addresses"), {curl.seconds},
                  QStringLiteral(" s"));
        // Three connections would ideally give 0.33; the limit leaves the rest for work that does
        // not run side by side.
        table.add(name, QStringLiteral("ratio parallel %1 / parallel %2").arg(three.parallel).arg(one.parallel),
                  {three.seconds / one.seconds}, QString(), QStringLiteral("≤ 0.4"), [](double r) { return r <= 0.4; });
        table.add(name, QStringLiteral("ratio Quavel at parallel %1 / curl").arg(three.parallel), {three.seconds / curl.seconds},
                  QString(), QStringLiteral("≤ 1.2"), [](double r) { return r <= 1.2; });
        table.add(name, QStringLiteral("Quavel throughput at parallel %1").arg(three.parallel), {mib / three.seconds},
                  QStringLiteral(" MiB/s"));
        table.add(name, QStringLiteral("curl throughput"), {mib / curl.seconds}, QStringLiteral(" MiB/s"));
        addConnections(table, name, one);
        addConnections(table, name, three);
        table.add(name, QStringLiteral("TCP connections curl opened"), {double(curl.connections)}, QString());
    }

    // Short songs from memory: what each song costs beyond its bytes (the media redirect, the
    // file's start and end), and how many connections the window opens for them.
    void parallelShort(Table &table)
    {
        const int songs = m_plan.shortSongs;
        const qint64 bytes = qint64(m_plan.shortKib) << 10;
        // What the window, curl and the bare client are all asked for. The lower-case variable
        // below holds what the window reports back, and the rows about Quavel are labelled with
        // that.
        constexpr int Parallel = 3;
        QStringList ids;
        for (int k = 1; k <= songs; ++k)
            ids << QString::number(standin::sizedSongId(m_plan.shortKib, k));
        QVector<double> quavel, curl, bare, quavelConnections, curlConnections, guiCpu;
        int parallel = 0;
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.shortRuns; ++run) {
            // The three clients fetch the same songs within a round, so the ratios compare
            // neighbouring runs.
            const Batch q = quavelBatch(standin::sizedSongId(m_plan.shortKib, songs), songs, bytes, Parallel);
            const Batch c = curlBatch(ids, bytes, Parallel);
            const double b = bareBatchSeconds(ids, Parallel);
            if (run < 0)
                continue;
            parallel = q.parallel;
            quavel.append(q.seconds);
            curl.append(c.seconds);
            bare.append(b);
            quavelConnections.append(q.connections);
            curlConnections.append(c.connections);
            // Spread over the songs of the batch: 300 ms for 150 songs is 2 ms a song.
            guiCpu.append(q.guiCpuMs / songs);
        }
        const QString name = QStringLiteral("parallel download (%1 songs of %2 KiB)").arg(songs).arg(m_plan.shortKib);
        table.add(name, QStringLiteral("Quavel at parallel %1, click to \"下载\" again").arg(parallel), quavel, QStringLiteral(" s"));
        table.add(name, QStringLiteral("curl --parallel --parallel-max %1, same audio addresses").arg(Parallel), curl,
                  QStringLiteral(" s"));
        table.add(name, QStringLiteral("ratio Quavel / curl"), ratios(quavel, curl), QString(), QStringLiteral("≤ 2"),
                  [](double r) { return r <= 2; });
        // What Qt's HTTP client alone costs on one thread, HEAD and GET of each song, for comparison.
        table.add(name, QStringLiteral("bare QNetworkAccessManager, HEAD + GET of each, parallel %1").arg(Parallel), bare,
                  QStringLiteral(" s"));
        table.add(name, QStringLiteral("ratio bare QNetworkAccessManager / curl"), ratios(bare, curl), QString());
        table.add(name, QStringLiteral("Quavel's GUI thread CPU a song"), guiCpu, QStringLiteral(" ms"));
        // Follows the setting the window reported: at parallel 3 the run may open 5 connections.
        // The test below copies the number, because the table keeps it beyond this function.
        const int most = parallel + 2;
        table.add(name, QStringLiteral("TCP connections the stand-in accepted during Quavel's run"), quavelConnections,
                  QString(), QStringLiteral("≤ %1").arg(most), [most](double n) { return n <= most; });
        table.add(name, QStringLiteral("TCP connections curl opened"), curlConnections, QString());
    }

    // The widest parallel setting from a source faster than the window stores: every transfer's
    // read buffer at once, and no more.
    void parallelWide(Table &table)
    {
        constexpr int Parallel = 8;
        const int songs = m_plan.wideSongs;
        const qint64 bytes = qint64(m_plan.wideMib) << 20;
        QVector<double> seconds, idle, peak;
        int parallel = 0;
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.wideRuns; ++run) {
            // A pace of 0 in the song's number stands for the source that the row name calls fast.
            // With the default plan a batch is 16 songs of 20 MiB, 320 MiB in all.
            const Batch q = quavelBatch(standin::pacedSongId(0, m_plan.wideMib, songs), songs, bytes, Parallel);
            if (run < 0)
                continue;
            parallel = q.parallel;
            seconds.append(q.seconds);
            idle.append(q.idleKb / 1024);
            // Measured for the whole process, so the 16 MiB below is shared by all transfers: with
            // eight at once that is 2 MiB each on average.
            peak.append((q.peakKb - q.idleKb) / 1024);
        }
        const QString name = QStringLiteral("parallel download (%1 songs of %2 MiB, fast source, parallel %3)")
                                 .arg(songs)
                                 .arg(m_plan.wideMib)
                                 .arg(parallel);
        table.add(name, QStringLiteral("Quavel, click to \"下载\" again"), seconds, QStringLiteral(" s"));
        table.add(name, QStringLiteral("Quavel throughput"), rates(double(songs) * m_plan.wideMib, seconds), QStringLiteral(" MiB/s"));
        table.add(name, QStringLiteral("Quavel idle resident memory"), idle, QStringLiteral(" MiB"));
        table.add(name, QStringLiteral("Quavel peak resident memory above idle"), peak, QStringLiteral(" MiB"),
                  QStringLiteral("≤ 16 MiB"), [](double m) { return m <= 16; });
    }

    // The album's cover and the lyrics beside each song of a batch, against the same batch with
    // both off; each on its own for the longest hold of the event loop, which bounds its step's.
    void extras(Table &table)
    {
        // The first batch has songs of several MiB and carries the target; the second, of some
        // KiB, does not. The shifts turn MiB and KiB into the byte size that is checked for each
        // song.
        extrasBatch(table, standin::dressedMibSongId(m_plan.extrasMib, m_plan.extrasSongs), qint64(m_plan.extrasMib) << 20,
                    QStringLiteral("%1 MiB").arg(m_plan.extrasMib), true);
        extrasBatch(table, standin::dressedKibSongId(m_plan.extrasKib, m_plan.extrasSongs), qint64(m_plan.extrasKib) << 10,
                    QStringLiteral("%1 KiB").arg(m_plan.extrasKib), false);
    }

    // songs of songSize with their covers and lyrics: the ratio's target holds for songs of a
    // song's size; short ones show what the parts cost each song, for the record.
    void extrasBatch(Table &table, qint64 playlist, qint64 bytes, const QString &songSize, bool targeted)
    {
        constexpr int Parallel = 3;
        const int songs = m_plan.extrasSongs;
        QVector<double> off, on, coverOn, lyricsOn, offHold, coverHold, lyricsHold, onHold, peak, offPeak;
        // A round is four batches of the same playlist, so that each part can be told apart from
        // the two together. The ratio pairs the first two, which run directly after one another.
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.extrasRuns; ++run) {
            const Batch plain = quavelBatch(playlist, songs, bytes, Parallel, {false, false});
            const Batch both = quavelBatch(playlist, songs, bytes, Parallel, {true, true});
            const Batch covers = quavelBatch(playlist, songs, bytes, Parallel, {true, false});
            const Batch lyrics = quavelBatch(playlist, songs, bytes, Parallel, {false, true});
            // Every song has lyrics; most covers are embedded (a PNG past 8 MiB is none).
            if (plain.covers != 0 || plain.lyricsFiles != 0 || both.lyricsFiles != songs || lyrics.lyricsFiles != songs
                || both.covers == 0 || covers.covers != both.covers || lyrics.covers != 0)
                fail(QStringLiteral("covers %1/%2/%3/%4 and .lrc files %5/%6/%7/%8 of %9 songs, off/both/covers/lyrics")
                         .arg(plain.covers).arg(both.covers).arg(covers.covers).arg(lyrics.covers)
                         .arg(plain.lyricsFiles).arg(both.lyricsFiles).arg(covers.lyricsFiles).arg(lyrics.lyricsFiles)
                         .arg(songs));
            // Comes after the check of the counts, so a warm-up round that produced the wrong
            // covers or lyrics ends the benchmark as well.
            if (run < 0)
                continue;
            off.append(plain.seconds);
            on.append(both.seconds);
            coverOn.append(covers.seconds);
            lyricsOn.append(lyrics.seconds);
            offHold.append(plain.holdMs);
            onHold.append(both.holdMs);
            coverHold.append(covers.holdMs);
            lyricsHold.append(lyrics.holdMs);
            peak.append((both.peakKb - both.idleKb) / 1024);
            offPeak.append((plain.peakKb - plain.idleKb) / 1024);
        }
        const QString name =
            QStringLiteral("covers and lyrics (%1 songs of %2, parallel %3)").arg(songs).arg(songSize).arg(Parallel);
        table.add(name, QStringLiteral("Quavel, cover and lyrics off"), off, QStringLiteral(" s"));
        table.add(name, QStringLiteral("Quavel, cover and lyrics on"), on, QStringLiteral(" s"));
        table.add(name, QStringLiteral("Quavel, cover alone on"), coverOn, QStringLiteral(" s"));
        table.add(name, QStringLiteral("Quavel, lyrics alone on"), lyricsOn, QStringLiteral(" s"));
        // The ratio is shown for both song sizes, but only the larger songs can miss a target with
        // it.
        if (targeted)
            table.add(name, QStringLiteral("ratio on / off"), ratios(on, off), QString(), QStringLiteral("≤ 1.3"),
                      [](double r) { return r <= 1.3; });
        else
            table.add(name, QStringLiteral("ratio on / off"), ratios(on, off), QString());
        table.add(name, QStringLiteral("event loop held, cover alone on"), coverHold, QStringLiteral(" ms"),
                  QStringLiteral("≤ 20 ms"), [](double ms) { return ms >= 0 && ms <= 20; });
        table.add(name, QStringLiteral("event loop held, lyrics alone on"), lyricsHold, QStringLiteral(" ms"),
                  QStringLiteral("≤ 20 ms"), [](double ms) { return ms >= 0 && ms <= 20; });
        // Without a limit: the targets are on the two parts measured alone, in the rows above.
        table.add(name, QStringLiteral("event loop held, both on"), onHold, QStringLiteral(" ms"));
        table.add(name, QStringLiteral("event loop held, both off"), offHold, QStringLiteral(" ms"));
        // For the record: the batch keeps each cover it fetched, once per address, until it ends,
        // and the songs being saved hold theirs in their tags meanwhile.
        table.add(name, QStringLiteral("Quavel peak resident memory above idle, both on"), peak, QStringLiteral(" MiB"));
        table.add(name, QStringLiteral("Quavel peak resident memory above idle, both off"), offPeak, QStringLiteral(" MiB"));
    }

    // Compares the CPU time of the window while it plays with that of a bare player on the same
    // songs, once with one long song and once with a list of short ones. All processes are started
    // first and waited for afterwards, so the playing overlaps.
    void idle(Table &table)
    {
        // A 1 MiB song lasts about 260 s at 32 kbit/s, longer than any measurement here; the
        // list is of the stand-in's 2.56 s songs, enough of them to last the measurement.
        const QStringList longSong {QString::number(standin::BigSongBase + 1)};
        QStringList shortSongs;
        // One page of the search: 30 songs last 77 s.
        const int listLength = qMin(30, int((m_plan.idleSeconds + m_plan.idleSettle) / 2.56) + 8);
        for (int n = 1; n <= listLength; ++n)
            shortSongs << QString::number(standin::ShortSongBase + n);
        const QStringList timing {QStringLiteral("--seconds"), QString::number(m_plan.idleSeconds),
                                  QStringLiteral("--settle"), QString::number(m_plan.idleSettle)};
        struct Variant
        {
            QString name;
            QStringList songIds;
            // Owning pointers, in std::vector because QVector cannot hold types that only move. If
            // a Failure leaves this function early, destroying the QProcess objects kills the
            // players still running.
            std::vector<std::unique_ptr<QProcess>> quavelRuns, bareRuns;
        };
        Variant variants[] = {{QStringLiteral("idle while playing (%1 s)").arg(m_plan.idleSeconds), longSong, {}, {}},
                              {QStringLiteral("idle while playing through a list (%1 s, %2 songs of 2.56 s)")
                                   .arg(m_plan.idleSeconds)
                                   .arg(listLength),
                               shortSongs, {}, {}}};
        // The pairs play side by side: each is measured by its own CPU time, and the
        // processes are nearly idle, so running them together saves minutes of wall time.
        for (Variant &variant : variants) {
            QStringList addresses;
            for (const QString &id : variant.songIds)
                addresses << QStringLiteral("http://%1/audio/%2.mp3").arg(m_serviceHost, id);
            for (int pair = 0; pair < m_plan.idlePairs; ++pair) {
                // Gives every process a log of its own, such as "idle-quavel-list-2", which
                // matters because they write at the same time.
                const QString log = QStringLiteral("%1-%2").arg(variant.songIds.size() > 1 ? QStringLiteral("list") : QStringLiteral("song")).arg(pair);
                variant.quavelRuns.push_back(start(QStringLiteral("bench-idle-quavel"),
                                                   hostArguments() + QStringList {QStringLiteral("--songs"), variant.songIds.join(QLatin1Char(','))} + timing,
                                                   QStringLiteral("idle-quavel-") + log));
                variant.bareRuns.push_back(start(QStringLiteral("bench-idle-bare"),
                                                 QStringList {QStringLiteral("--urls"), addresses.join(QLatin1Char(','))} + timing,
                                                 QStringLiteral("idle-bare-") + log));
            }
        }
        // The planned playing time plus a minute for starting and stopping: 63 s becomes 123,000
        // ms. The limit counts anew for each process that is waited for.
        const int timeoutMs = int((m_plan.idleSeconds + m_plan.idleSettle) * 1000) + 60000;
        for (Variant &variant : variants) {
            QVector<double> quavel, bare, pace;
            for (int pair = 0; pair < m_plan.idlePairs; ++pair) {
                // Processes with the same index were started one after the other, so the ratio of
                // their CPU times compares players that ran under the same load.
                const Output q = finish(variant.quavelRuns[pair].get(), timeoutMs);
                const Output b = finish(variant.bareRuns[pair].get(), timeoutMs);
                quavel.append(q.one(QStringLiteral("cpu_s")));
                bare.append(b.one(QStringLiteral("cpu_s")));
                // Both players of a pair go into one vector, so three pairs give six values. A
                // value near 1 shows that the song advanced with the clock, which the CPU times
                // need to be comparable.
                for (const Output &out : {q, b})
                    pace.append(out.one(QStringLiteral("played_s")) / out.one(QStringLiteral("wall_s")));
            }
            table.add(variant.name, QStringLiteral("Quavel CPU time"), quavel, QStringLiteral(" s"));
            table.add(variant.name, QStringLiteral("bare QMediaPlayer CPU time"), bare, QStringLiteral(" s"));
            table.add(variant.name, QStringLiteral("ratio Quavel / bare"), ratios(quavel, bare), QString(), QStringLiteral("≤ 1.2"),
                      [](double r) { return r <= 1.2; });
            table.add(variant.name, QStringLiteral("played / wall time (1 = real time)"), pace, QString());
        }
    }

    // The 200 MiB song over TLS, each run its own process with its own TLS stand-in.
    void tls(Table &table)
    {
        // The ratio is taken from the program and not computed here; with --runs 1 its medians are
        // single values, so it is that run's own pair.
        QVector<double> quavel, curl, ratio, peak;
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.downloadRuns; ++run) {
            const Output out = this->run(QStringLiteral("bench-download-tls"),
                                         {QStringLiteral("--mib"), QString::number(m_plan.downloadMib),
                                          QStringLiteral("--runs"), QStringLiteral("1")},
                                         QStringLiteral("download-tls"), 600000);
            if (run < 0)
                continue;
            quavel.append(out.one(QStringLiteral("seconds")));
            curl.append(out.one(QStringLiteral("curl_seconds")));
            ratio.append(out.one(QStringLiteral("ratio")));
            peak.append(out.one(QStringLiteral("peak_above_idle_kb")) / 1024);
        }
        const QString name = QStringLiteral("download over TLS (%1 MiB)").arg(m_plan.downloadMib);
        table.add(name, QStringLiteral("Quavel, click to \"下载\" again"), quavel, QStringLiteral(" s"));
        table.add(name, QStringLiteral("curl --cacert, same audio address"), curl, QStringLiteral(" s"));
        table.add(name, QStringLiteral("ratio Quavel / curl"), ratio, QString(), QStringLiteral("≤ 1.2"),
                  [](double r) { return r <= 1.2; });
        table.add(name, QStringLiteral("Quavel peak resident memory above idle, the stand-in included"), peak,
                  QStringLiteral(" MiB"), QStringLiteral("≤ 16 MiB"), [](double mib) { return mib <= 16; });
    }

    void journal(Table &table)
    {
        QVector<double> request, change, bytes, restart;
        for (int run = m_plan.warmUp ? -1 : 0; run < m_plan.journalRuns; ++run) {
            const Output out = this->run(QStringLiteral("bench-queuejournal"), {QString::number(m_plan.journalSongs)},
                                         QStringLiteral("queuejournal"), 600000);
            if (run < 0)
                continue;
            request.append(out.one(QStringLiteral("request_of_all_ms")));
            change.append(out.one(QStringLiteral("longest_entry_change_ms")));
            // Decimal megabytes, unlike the MiB of the other rows, to match the unit and the 10 MB
            // limit below.
            bytes.append(out.one(QStringLiteral("bytes_written")) / 1e6);
            restart.append(out.one(QStringLiteral("restart_compaction_ms")));
        }
        const QString name = QStringLiteral("queue journal (%1 songs)").arg(m_plan.journalSongs);
        table.add(name, QStringLiteral("request of all songs: event loop held"), request, QStringLiteral(" ms"),
                  QStringLiteral("≤ 5 ms"), [](double ms) { return ms <= 5; });
        table.add(name, QStringLiteral("an entry's start or end, the longest: event loop held"), change, QStringLiteral(" ms"),
                  QStringLiteral("≤ 5 ms"), [](double ms) { return ms <= 5; });
        table.add(name, QStringLiteral("bytes written in all"), bytes, QStringLiteral(" MB"), QStringLiteral("≤ 10 MB"),
                  [](double mb) { return mb <= 10; });
        table.add(name, QStringLiteral("restart halfway: read and compaction"), restart, QStringLiteral(" ms"));
    }

private:
    QString logDir() const { return m_dir.filePath(QStringLiteral("logs")); }

    // Meaningful once startStandIn has filled both hosts; before that they are empty strings.
    QStringList hostArguments() const
    {
        return {QStringLiteral("--service"), m_serviceHost, QStringLiteral("--proxy"), m_proxyHost};
    }

    // Launches a benchmark program in the shared folder and environment and hands the running
    // process to the caller, who owns it and has to pass it to finish for its results. QProcess
    // empties an existing error file when it opens it, so of several runs under one log name the
    // last one's output remains.
    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments, const QString &logName)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(QUAVEL_BENCH_BIN_DIR "/") + program);
        process->setArguments(arguments);
        process->setWorkingDirectory(m_dir.path());
        process->setProcessEnvironment(m_environment);
        // The program's trace lines go to a file, as a desktop session keeps them.
        process->setStandardErrorFile(logDir() + QLatin1Char('/') + logName + QStringLiteral(".log"));
        // Remembers the log's name on the process itself, so that failWithLog can find the file
        // later from the process alone.
        process->setObjectName(logName);
        process->start();
        // No event loop reports a failed start here, so a missing program is caught by waiting for
        // it.
        if (!process->waitForStarted())
            fail(QStringLiteral("%1 did not start").arg(program));
        return process;
    }

    // Waits for a process from start, checks how it ended and collects its figures. A timeout, a
    // crash or an exit code other than 0 ends the whole run with the tail of the log.
    Output finish(QProcess *process, int timeoutMs)
    {
        Output out;
        if (!process->waitForFinished(timeoutMs)) {
            process->kill();
            // Waits once more after the kill, so the process is gone before its log is read.
            process->waitForFinished();
            failWithLog(process, QStringLiteral("timed out"));
        }
        out.endNs = bench::monotonicNs();
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
            failWithLog(process, QStringLiteral("failed"));
        // Lines of exactly three words beginning with "result" count: "result seconds 1.25"
        // appends 1.25 to "seconds". Other output is passed over, so programs may print messages
        // of their own.
        for (const QByteArray &line : process->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words[0] == "result")
                out.values[QString::fromLatin1(words[1])].append(words[2].toDouble());
        }
        return out;
    }

    // The folder with the logs is removed when Bench is destroyed, so the last 2000 bytes are
    // copied to standard error before the Failure is thrown.
    [[noreturn]] void failWithLog(QProcess *process, const QString &what)
    {
        QFile log(logDir() + QLatin1Char('/') + process->objectName() + QStringLiteral(".log"));
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray text = log.readAll();
            std::fprintf(stderr, "%s\n", text.right(2000).constData());
        }
        fail(QStringLiteral("%1 %2").arg(process->program(), what));
    }

    // Start and finish in one step, for programs that run alone.
    Output run(const QString &program, const QStringList &arguments, const QString &logName, int timeoutMs)
    {
        // Read before the launch, so a time counted from here includes creating the process and
        // loading the program.
        const qint64 startNs = bench::monotonicNs();
        std::unique_ptr<QProcess> process = start(program, arguments, logName);
        Output out = finish(process.get(), timeoutMs);
        // Filled in last because finish builds a fresh Output of its own.
        out.startNs = startNs;
        return out;
    }

    // The program prints a clock reading and not a duration, so it has to read the same clock as
    // bench::monotonicNs here. A launch at 5,000,000,000 and a frame at 5,120,000,000 make 120 ms.
    double firstFrameMs(const QString &program)
    {
        const Output out = run(program, {}, program, 60000);
        return (out.one(QStringLiteral("first_frame_ns")) - double(out.startNs)) / 1e6;
    }

    // One process for one download. The source and the body are part of the log's name, so the
    // four combinations keep separate logs.
    Output quavelDownload(const QString &source, bool text)
    {
        const QString body = text ? QStringLiteral("text") : QStringLiteral("mpeg");
        return run(QStringLiteral("bench-download"),
                   hostArguments() + QStringList {QStringLiteral("--mib"), QString::number(m_plan.downloadMib),
                                                  QStringLiteral("--source"), source, QStringLiteral("--body"), body},
                   QStringLiteral("download-%1-%2").arg(source, body), 600000);
    }

    // One batch, by the window or by curl: its time and the connections the stand-in accepted.
    struct Batch {
        double seconds = 0;
        qint64 connections = 0;
        int parallel = 0;
        // This and the fields below come from the window's program; curlBatch leaves them at 0.
        double idleKb = 0;
        double peakKb = 0;
        double holdMs = 0;
        double guiCpuMs = 0;
        int covers = 0;
        int lyricsFiles = 0;
    };

    Batch quavelBatch(qint64 playlist, int songs, qint64 bytes, int parallel, Extras extras = {})
    {
        // Includes the connection of this very request. If it returns 10, the batch opens 4 and
        // the later request adds its own, the second count is 15, and 15 - 10 - 1 gives the 4.
        const qint64 before = acceptedConnections();
        const auto onOff = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        const Output out = run(QStringLiteral("bench-parallel"),
                               hostArguments() + QStringList {QStringLiteral("--playlist"), QString::number(playlist),
                                                              QStringLiteral("--songs"), QString::number(songs),
                                                              QStringLiteral("--bytes"), QString::number(bytes),
                                                              QStringLiteral("--parallel"), QString::number(parallel),
                                                              QStringLiteral("--cover"), onOff(extras.cover),
                                                              QStringLiteral("--lyrics"), onOff(extras.lyrics)},
                               QStringLiteral("parallel-%1").arg(parallel), 600000);
        Batch batch;
        // The count's own request is a connection of its own.
        batch.connections = acceptedConnections() - before - 1;
        batch.seconds = out.one(QStringLiteral("seconds"));
        batch.parallel = int(out.one(QStringLiteral("parallel")));
        batch.idleKb = out.one(QStringLiteral("idle_kb"));
        batch.peakKb = out.one(QStringLiteral("peak_kb"));
        batch.holdMs = out.one(QStringLiteral("hold_ms"));
        batch.guiCpuMs = out.one(QStringLiteral("gui_cpu_ms"));
        batch.covers = int(out.one(QStringLiteral("covers")));
        batch.lyricsFiles = int(out.one(QStringLiteral("lyrics_files")));
        return batch;
    }

    // Qt's HTTP client alone asking the media redirect and fetching the audio of each song.
    double bareBatchSeconds(const QStringList &songIds, int parallel)
    {
        // The time is the one the program prints for itself, so its start-up is counted only as
        // far as the program does so; the time of curl covers the whole process.
        const Output out = run(QStringLiteral("bench-parallel-bare"),
                               {QStringLiteral("--service"), m_serviceHost, QStringLiteral("--ids"),
                                songIds.join(QLatin1Char(',')), QStringLiteral("--parallel"), QString::number(parallel)},
                               QStringLiteral("parallel-bare"), 600000);
        return out.one(QStringLiteral("seconds"));
    }

    // curl fetching the audio addresses the media redirect gives, at most parallel at once.
    Batch curlBatch(const QStringList &songIds, qint64 bytes, int parallel)
    {
        QDir folder(m_dir.filePath(QStringLiteral("curl-batch")));
        folder.mkpath(QStringLiteral("."));
        QStringList arguments {QStringLiteral("-sS"), QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                               QString::number(parallel)};
        // curl matches each -o with an address in the order they are given, so every song needs
        // its own pair.
        for (const QString &id : songIds)
            arguments << QStringLiteral("-o") << folder.filePath(id + QStringLiteral(".mp3"))
                      << QStringLiteral("http://%1/audio/%2.mp3").arg(m_serviceHost, id);
        const qint64 before = acceptedConnections();
        Batch batch;
        batch.seconds = curlRun(arguments);
        // Has to come right after the run; the two counts differ by the batch's connections and by
        // the one this request opens.
        batch.connections = acceptedConnections() - before - 1;
        batch.parallel = parallel;
        const QFileInfoList files = folder.entryInfoList(QDir::Files);
        // Checked before the folder is removed. curl ends with 0 even for an HTTP error page
        // unless told otherwise, so the number and the exact size of the files show whether the
        // songs really arrived.
        const bool whole = files.size() == songIds.size()
            && std::all_of(files.begin(), files.end(), [bytes](const QFileInfo &file) { return file.size() == bytes; });
        // Done before the failure is raised as well as on success, so the next batch finds an
        // empty folder and its file count is right.
        folder.removeRecursively();
        if (!whole)
            fail(QStringLiteral("curl wrote %1 files, %2 of %3 bytes expected").arg(files.size()).arg(songIds.size()).arg(bytes));
        return batch;
    }

    // The TCP connections the stand-in's service listener accepted so far, this request's included.
    qint64 acceptedConnections()
    {
        // A new curl process cannot reuse an earlier connection, so each count costs exactly one,
        // which is what the callers subtract.
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("http://%1/stand-in/connections").arg(m_serviceHost)});
        if (!curl.waitForFinished(10000) || curl.exitCode() != 0)
            fail(QStringLiteral("the stand-in's connection count was not answered"));
        const QJsonObject counts = QJsonDocument::fromJson(curl.readAllStandardOutput()).object();
        // An answer that is not JSON parses to an empty object, and a missing value would read as
        // 0 connections; this check turns both into a failure.
        if (!counts.contains(QStringLiteral("service")))
            fail(QStringLiteral("the stand-in's connection count is not readable"));
        return qint64(counts.value(QStringLiteral("service")).toDouble());
    }

    // For the record, without a target; the paced batches at both parallel settings use it.
    void addConnections(Table &table, const QString &name, const Batch &batch)
    {
        table.add(name, QStringLiteral("TCP connections the stand-in accepted during Quavel's run at parallel %1").arg(batch.parallel),
                  {double(batch.connections)}, QString());
    }

    // Seconds of a whole curl process.
    double curlRun(const QStringList &arguments)
    {
        QProcess curl;
        const qint64 startNs = bench::monotonicNs();
        curl.start(QStringLiteral("curl"), arguments);
        // A curl that could not be started ends up here too; the message then has the reason from
        // errorString and no error output.
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
            fail(QStringLiteral("curl failed: %1 %2").arg(curl.errorString(), QString::fromLocal8Bit(curl.readAllStandardError())));
        return double(bench::monotonicNs() - startNs) / 1e9;
    }

    // Times curl on one song of the planned size and removes the file again, so the runs do not
    // fill the disk.
    double curlSeconds(const QString &address)
    {
        const QString target = m_dir.filePath(QStringLiteral("curl.mp3"));
        const double seconds = curlRun({QStringLiteral("-sS"), QStringLiteral("-o"), target, address});
        const qint64 size = QFileInfo(target).size();
        QFile::remove(target);
        // For 200 MiB the file has to be 209,715,200 bytes. A short answer, an error page for
        // instance, would otherwise pass as a very fast download.
        if (size != qint64(m_plan.downloadMib) << 20)
            fail(QStringLiteral("curl wrote %1 bytes").arg(size));
        return seconds;
    }

    void stopStandIn()
    {
        if (m_standIn.state() == QProcess::NotRunning)
            return;
        m_standIn.terminate();
        if (!m_standIn.waitForFinished(5000))
            m_standIn.kill();
        m_standIn.waitForFinished();
    }

    Plan m_plan;
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_standIn;
    // Host and port as they stand in an http address. Empty until startStandIn has read it, and
    // its loop uses the emptiness to tell that the line has not come yet.
    QString m_serviceHost;
    QString m_proxyHost;
};

} // namespace

// Reads the options, runs the chosen benchmarks and turns the outcome into the exit status.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QString mode = QStringLiteral("full");
    // The default selects everything. The order here does not matter; the list of benchmarks
    // further down sets the order in which they run.
    QStringList only {QStringLiteral("startup"), QStringLiteral("listfill"), QStringLiteral("download"),
                      QStringLiteral("parallel"), QStringLiteral("extras"), QStringLiteral("tls"), QStringLiteral("idle"),
                      QStringLiteral("journal")};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        if (option == QLatin1String("--quick") || option == QLatin1String("--smoke")) {
            // Dropping the two dashes gives the name that planFor compares with. If both modes are
            // given, the later one counts.
            mode = option.mid(2);
        } else if (option == QLatin1String("--only") && i + 1 < arguments.size()) {
            // Takes the next argument as a comma-separated list and steps over it. Without a
            // following argument the option falls through to the usage message.
            only = arguments.at(++i).split(QLatin1Char(','));
        } else {
            std::fprintf(stderr, "usage: quavel-bench [--quick | --smoke] [--only startup,listfill,download,parallel,extras,tls,idle,journal]\n");
            return 1;
        }
    }

    const qint64 began = bench::monotonicNs();
    std::printf("quavel-bench (%s) %s, %d logical CPUs, load %s\n", qPrintable(mode),
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), QThread::idealThreadCount(),
                qPrintable(loadAverage()));
    Table table;
    try {
        Bench bench(planFor(mode));
        bench.startStandIn();
        // Pairs the names accepted by --only with the members that do the work. They run in this
        // order, and a new benchmark needs an entry here as well as in the default list and the
        // usage text.
        const QVector<QPair<QString, void (Bench::*)(Table &)>> benchmarks {
            {QStringLiteral("startup"), &Bench::startUp},
            {QStringLiteral("listfill"), &Bench::listFill},
            {QStringLiteral("download"), &Bench::download},
            {QStringLiteral("parallel"), &Bench::parallel},
            {QStringLiteral("extras"), &Bench::extras},
            {QStringLiteral("tls"), &Bench::tls},
            {QStringLiteral("idle"), &Bench::idle},
            {QStringLiteral("journal"), &Bench::journal},
        };
        for (const auto &benchmark : benchmarks) {
            if (!only.contains(benchmark.first))
                continue;
            // The gigabytes an earlier case wrote are still going to the disk, and a case whose
            // songs are synced would wait behind them: each starts once they are written.
            waitForWriteBack();
            std::printf("-- %s (load %s)\n", qPrintable(benchmark.first), qPrintable(loadAverage()));
            std::fflush(stdout);
            (bench.*benchmark.second)(table);
        }
    } catch (const Failure &failure) {
        // By now unwinding has destroyed Bench. The rows measured so far were printed as they were
        // added, so the table is not repeated.
        std::fprintf(stderr, "quavel-bench: %s\n", qPrintable(failure.message));
        return 1;
    }
    table.printAll();
    std::printf("\nload %s at the end; %.0f s in all\n", qPrintable(loadAverage()),
                double(bench::monotonicNs() - began) / 1e9);
    // Smoke runs measure nothing, so only real runs report a missed target in the exit status.
    return mode == QLatin1String("smoke") || table.allMet() ? 0 : 2;
}
