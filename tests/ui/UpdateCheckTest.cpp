/*
 * Checks the update check from its pure parts up to real fetches. Tables cover version comparison,
 * feed parsing and the daily marker; after that the Checks fixture points the feed at LocalServer,
 * runs checks from a window and reads the dialog that results. A check fetches on its own thread
 * and reports through the message loop, so tests start it, run the loop in waitForResult, then
 * press a button with answer. The server override, page opener and default look are process-wide,
 * so the fixture sets them and takes them back. The last groups cover hostile answers, shutdown
 * and program end.
 */
#include "ui/common/UpdateCheck.h"
#include "library/Settings.h"
#include "library/VersionFeedFetch.h"
#include "support/LibraryServiceFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/UserFoldersSandbox.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/NoticeDialog.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <future>
#include <limits>
#include <optional>
#include <thread>

namespace zizivedi
{
namespace
{

//==================================================================================================
// Pure tables

TEST (UpdateCheck, CompareVersions)
{
    // expected is compared exactly, so the result has to be -1, 0 or 1 and not just carry the
    // right sign.
    struct Case
    {
        const char *a, *b;
        int expected;
    };
    // Pieces compare as numbers, so 10 beats 2 where text order would say otherwise, and missing
    // pieces count as 0, which makes 1.0.2 equal 1.0.2.0. Characters after a piece's digits are
    // ignored. "v1.2" reads as 0.2 and is therefore older than 1.0.2.
    const Case cases[] {
        { "1.0.10", "1.0.2", 1 },     { "1.0.2", "1.0.10", -1 },
        { "1.0.2", "1.0.2.0", 0 },    { "2", "1.9.9", 1 },
        { "  1.1 \t", "1.1", 0 },     { "v1.2", "1.0.2", -1 }, // a first piece without a leading number reads 0
        { "1.0.3", "1.0.2", 1 },      { "1..2", "1.0.2", 0 },  // an empty piece is 0
        { "1.0.2-beta", "1.0.2", 0 }, { "", "0", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " against " << c.b;
}

TEST (UpdateCheck, ParseFeed)
{
    const auto page = UpdateFeed::defaultDownloadPage();
    EXPECT_TRUE (page.startsWith ("https://"));
    EXPECT_TRUE (page.endsWith ("/download"));

    // A failed parse must leave version and page empty as well, so no caller can pick up half a
    // result.
    struct Case
    {
        const char* what;
        const char* feed;
        bool ok, newer;
        juce::String version, page;
    };
    const Case cases[] {
        { "newer", R"({"releases":{"linux":{"version":"1.0.3","download_page":"https://example.com/get"}}})", true, true, "1.0.3",
          "https://example.com/get" },
        { "same, trimmed", R"({"releases":{"linux":{"version":" 1.0.2 ","download_page":" https://example.com/x "}}})", true, false,
          "1.0.2", "https://example.com/x" },
        { "older", R"({"releases":{"linux":{"version":"0.9","download_page":"https://example.com/x"}}})", true, false, "0.9",
          "https://example.com/x" },
        { "numeric version", R"({"releases":{"linux":{"version":2,"download_page":"https://example.com/x"}}})", true, true, "2",
          "https://example.com/x" },
        { "plain http page", R"({"releases":{"linux":{"version":"1.0.3","download_page":"http://example.com/x"}}})", true, true, "1.0.3",
          page },
        { "upper-case scheme", R"({"releases":{"linux":{"version":"1.0.3","download_page":"HTTPS://example.com/x"}}})", true, true, "1.0.3",
          page },
        { "no page", R"({"releases":{"linux":{"version":"1.0.3"}}})", true, true, "1.0.3", page },
        { "empty version", R"({"releases":{"linux":{"version":"","download_page":"https://example.com/x"}}})", false, false, "", "" },
        { "no version", R"({"releases":{"linux":{"download_page":"https://example.com/x"}}})", false, false, "", "" },
        { "only windows", R"({"releases":{"windows":{"version":"1.0.3","download_page":"https://example.com/x"}}})", false, false, "", "" },
        { "linux not an object", R"({"releases":{"linux":"1.0.3"}})", false, false, "", "" },
        { "releases not an object", R"({"releases":[1,2]})", false, false, "", "" },
        { "bad JSON", R"({"releases":{"linux":{"version":"1.0.3")", false, false, "", "" },
        { "an error page", "<html><body>404 Not Found</body></html>", false, false, "", "" },
        { "empty", "", false, false, "", "" },
    };

    for (const auto& c : cases)
    {
        const auto info = parseUpdateFeed (c.feed, "1.0.2");
        EXPECT_EQ (info.ok, c.ok) << c.what;
        EXPECT_EQ (info.newer, c.newer) << c.what;
        EXPECT_EQ (info.version, c.version) << c.what;
        EXPECT_EQ (info.downloadPage, c.page) << c.what;
    }
}

TEST (UpdateCheck, OnlyAShortDottedNumberIsAVersion)
{
    // Inserts the version as raw JSON, so a row supplies its own quotes and can also pass a
    // number, a literal, an array or an object.
    const auto feedWith = [] (const std::string& versionJson)
    { return R"({"releases":{"linux":{"version":)" + versionJson + R"(,"download_page":"https://example.com/x"}}})"; };

    struct Case
    {
        const char* what;
        std::string body;
        bool ok;
    };
    // The feed is stricter than compareVersions, which reads "1..2" as 1.0.2 and tolerates
    // suffixes. The longest accepted text has 9 + 9 + 6 + 1 + 1 + 1 digits and five dots, 32
    // characters, and a piece may have nine digits at most. 9223372036854775808 is one more than a
    // signed 64-bit integer holds. The 30 K bracket pairs make 60,000 bytes, less than 64 KiB, so
    // they have to fail on their content and not on their size.
    const std::vector<Case> cases {
        { "dotted", feedWith (R"("1.0.3")"), true },
        { "the longest", feedWith (R"("123456789.123456789.123456.1.2.3")"), true },
        { "33 characters", feedWith (R"("123456789.123456789.123456.1.2.34")"), false },
        { "a piece of ten digits", feedWith (R"("1234567890.0")"), false },
        { "20 nines as text", feedWith (R"("99999999999999999999")"), false },
        { "20 nines as a number", feedWith ("99999999999999999999"), false },
        { "19 digits as a number", feedWith ("9223372036854775808"), false },
        { "a number", feedWith ("3"), true },
        { "a fraction", feedWith ("1.5"), true },
        { "an empty piece", feedWith (R"("1..2")"), false },
        { "a trailing dot", feedWith (R"("1.2.")"), false },
        { "a leading dot", feedWith (R"(".2")"), false },
        { "a letter", feedWith (R"("v1.2")"), false },
        { "a suffix", feedWith (R"("1.0.3-beta")"), false },
        { "a blank inside", feedWith (R"("1. 2")"), false },
        { "true", feedWith ("true"), false },
        { "an array", feedWith ("[1]"), false },
        { "an object", feedWith (R"({"a":1})"), false },
        { "null", feedWith ("null"), false },
        { "a control character", feedWith (R"("1.0\n")"), true }, // trimmed away
        { "a 50 MB version", feedWith ("\"" + std::string (50u << 20, '1') + "\""), false },
        { "5 M nested brackets", std::string (5'000'000, '['), false },
        { "30 K nested brackets", std::string (30'000, '[') + std::string (30'000, ']'), false },
        { "a body one byte over 64 KiB", feedWith (R"("1.0.3")") + std::string (UpdateFeed::maxBodyBytes, ' '), false },
    };

    for (const auto& c : cases)
    {
        // The size is passed separately because the bytes come from outside and need no
        // terminating zero.
        const auto info = readUpdateFeed (c.body.data(), c.body.size(), "1.0.2");
        EXPECT_EQ (info.ok, c.ok) << c.what;
        // The length limit is checked on refused bodies too, so a huge version cannot leak into
        // the result of a failed parse.
        EXPECT_LE (info.version.length(), UpdateFeed::maxVersionLength) << c.what;
        // The byte and the text entry point must agree on every body within the cap. Beyond it the
        // text version has to refuse as well, whatever the body says.
        if (c.body.size() <= UpdateFeed::maxBodyBytes)
            EXPECT_EQ (parseUpdateFeed (juce::String::fromUTF8 (c.body.data(), (int) c.body.size()), "1.0.2").ok, c.ok) << c.what;
        else
            EXPECT_FALSE (parseUpdateFeed (juce::String::fromUTF8 (c.body.data(), (int) c.body.size()), "1.0.2").ok) << c.what;
    }
}

juce::String readMarker (const juce::File& marker)
{
    return marker.loadFileAsString();
}

TEST (UpdateCheck, DailyCheckAtGivenTimes)
{
    const test::TempFolder temp;
    const auto marker = (temp / "settings").getChildFile (".update-check");
    // The last argument makes this UTC, so the expected milliseconds do not depend on the time
    // zone of the machine.
    const auto start = juce::Time (2026, 5, 1, 12, 0, 0, 0, false);
    const auto hours = [start] (double h) { return start + juce::RelativeTime::hours (h); };

    // Missing: runs, and the folder and marker are made.
    ASSERT_TRUE (shouldRunDailyCheck (marker, start));
    EXPECT_EQ (readMarker (marker), juce::String (start.toMilliseconds()));

    struct Case
    {
        double hoursAfter;
        bool runs;
    };
    // The limit is 20 hours and belongs to the side that runs: 19.99 h is still too early, 20.0 h
    // is enough.
    const Case cases[] { { 0.0, false }, { 19.0, false }, { 19.99, false }, { 20.0, true } };
    for (const auto& c : cases)
    {
        // Each row starts again from a marker holding the start time, because a row that runs
        // overwrites it.
        ASSERT_TRUE (marker.replaceWithText (juce::String (start.toMilliseconds())));
        EXPECT_EQ (shouldRunDailyCheck (marker, hours (c.hoursAfter)), c.runs) << c.hoursAfter << " h";
        // A refused check leaves the old time in place. Otherwise every program start within the
        // 20 hours would push the next check further away.
        const auto expected = c.runs ? hours (c.hoursAfter) : start;
        EXPECT_EQ (readMarker (marker), juce::String (expected.toMilliseconds())) << c.hoursAfter << " h";
    }

    // A marker two days in the future (the clock was set back): runs at once and is rewritten.
    ASSERT_TRUE (marker.replaceWithText (juce::String (hours (48).toMilliseconds())));
    EXPECT_TRUE (shouldRunDailyCheck (marker, start));
    EXPECT_EQ (readMarker (marker), juce::String (start.toMilliseconds()));

    // No line end, nothing but the digits.
    EXPECT_FALSE (readMarker (marker).containsAnyOf ("\r\n "));

    // Text without a leading number counts as time 0.
    ASSERT_TRUE (marker.replaceWithText ("soon"));
    // Time 0 lies far more than 20 hours back, so a damaged marker leads to a check instead of
    // blocking checks for good.
    EXPECT_TRUE (shouldRunDailyCheck (marker, start));

    // Unreadable: a named pipe is never read (nor waited on); the check runs and a file replaces it.
    ASSERT_TRUE (marker.deleteFile());
    // Opening a pipe for reading blocks until somebody writes to it, so a marker read without
    // looking at the file's type would hang here.
    ASSERT_EQ (::mkfifo (marker.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (shouldRunDailyCheck (marker, start));
    EXPECT_EQ (readMarker (marker), juce::String (start.toMilliseconds()));
}

TEST (UpdateCheck, TheMarkerLiesBesideTheSettings)
{
    const test::UserFoldersSandbox sandbox;
    EXPECT_EQ (updateCheckMarker(), Settings::file().getSiblingFile (".update-check"));
}

//==================================================================================================
// NoticeDialog's modal filter

TEST (NoticeDialog, OnlyItsOwnTopLevelComponentGetsEventsAndOnlyWithPassThrough)
{
    juce::Component window, child, grandChild, stranger;
    window.setBounds (0, 0, 600, 400);
    window.addAndMakeVisible (child);
    child.addAndMakeVisible (grandChild);

    // Not deleted by the test: once shown, the dialog deletes itself when it is dismissed.
    auto* dialog = new NoticeDialog ("Title", "Message", juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addButton ("OK", 0);

    // Not modal yet: nothing passes.
    setAllowModalPassThrough (true);
    EXPECT_FALSE (dialog->canModalEventBeSentToComponent (&window));

    dialog->showModal (&grandChild, nullptr);
    ASSERT_TRUE (dialog->isCurrentlyModal());
    // Shown for a grandchild, the dialog still lands in the top-level window, and that window is
    // what the filter below compares with.
    EXPECT_EQ (dialog->getParentComponent(), &window);

    struct Case
    {
        const char* what;
        const juce::Component* target;
        bool passThrough, passes;
    };
    // Only one of the rows passes: the exact top-level component with the switch on. Its children
    // stay blocked even then, among them the component the dialog was shown for.
    const Case cases[] {
        { "top level, allowed", &window, true, true },
        { "top level, not allowed", &window, false, false },
        { "a child of the top level", &child, true, false },
        { "the dialog's parent", &grandChild, true, false },
        { "the dialog itself", dialog, true, false },
        { "another component", &stranger, true, false },
        { "no component", nullptr, true, false },
    };
    for (const auto& c : cases)
    {
        setAllowModalPassThrough (c.passThrough);
        EXPECT_EQ (dialog->canModalEventBeSentToComponent (c.target), c.passes) << c.what;
    }

    setAllowModalPassThrough (false);
    dialog->exitModalState (0);
    // Dismissal completes through the message loop. Without this run the dialog would still be a
    // child of window when the local components are destroyed.
    test::runLoopFor (50); // deleted when dismissed
}

//==================================================================================================
// Against a local server

/** A small HTTP server on 127.0.0.1 on its own thread. Every request gets the same answer:
    a status and a body, after a delay, or, when silent, nothing at all (the connection is held
    open until the server stops). */
class LocalServer : private juce::Thread
{
public:
    LocalServer()
        : juce::Thread ("test HTTP server")
    {
        if (! listener.createListener (0, "127.0.0.1"))
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        startThread();
    }

    ~LocalServer() override
    {
        // The thread must be gone before the members it uses are destroyed. Its waits last 50 ms
        // or less and writers are told to poll stopping, so it ends long before the 5 seconds are
        // up.
        signalThreadShouldExit();
        stopThread (5000);
    }

    int port() const { return listener.getBoundPort(); }
    juce::String base() const { return "http://127.0.0.1:" + juce::String (port()); }

    // Applies from the next request read. It also ends silence, but it leaves a writer in place,
    // and run prefers a writer to this status and body.
    void answer (int newStatus, const juce::String& newBody, int newDelayMs = 0)
    {
        const juce::ScopedLock sl (lock);
        status = newStatus;
        body = newBody;
        delayMs = newDelayMs;
        silent = false;
    }

    void beSilent()
    {
        const juce::ScopedLock sl (lock);
        silent = true;
    }

    /** Whatever the writer sends answers each request instead; it gets the connection and a
        test of whether the server is stopping. */
    using Writer = std::function<void (juce::StreamingSocket&, const std::function<bool()>& stopping)>;

    void answerWith (Writer newWriter)
    {
        const juce::ScopedLock sl (lock);
        writer = std::move (newWriter);
        silent = false;
    }

    // Counted after the request line was stored, so a test that sees the count rise can read the
    // matching line.
    int requests() const { return requestCount; }
    juce::String lastRequestLine() const
    {
        const juce::ScopedLock sl (lock);
        return requestLine;
    }

private:
    // Serves one connection after another, so a slow answer holds up the next client. A connection
    // closes when its pointer goes out of scope at the end of a round, except for the silent ones.
    void run() override
    {
        // Keeps silent connections open until the thread ends. Dropping them would close the
        // socket, and the client would see an early end instead of a wait.
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;

        while (! threadShouldExit())
        {
            // 1 means a client is waiting; 0 is a timeout and -1 an error. The short timeout lets
            // the loop notice a stop request.
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            if (connection == nullptr)
                continue;

            const auto request = readRequest (*connection);
            int s = 0, d = 0;
            juce::String b;
            bool quiet = false;
            Writer w;
            {
                // Everything needed for the answer is copied under the lock and used after it is
                // released. A long delay or an endless writer would otherwise block a test that
                // calls answer or lastRequestLine.
                const juce::ScopedLock sl (lock);
                w = writer;
                requestLine = request.upToFirstOccurrenceOf ("\r\n", false, false);
                s = status;
                b = body;
                d = delayMs;
                quiet = silent;
            }
            ++requestCount;

            if (quiet)
            {
                held.push_back (std::move (connection));
                continue;
            }

            if (w != nullptr)
            {
                w (*connection, [this] { return threadShouldExit(); });
                continue;
            }

            for (int waited = 0; waited < d && ! threadShouldExit(); waited += 10)
                juce::Thread::sleep (10);

            // Content-Length counts bytes, so the body is converted to UTF-8 before it is
            // measured; the number of characters would be too small for non-ASCII text.
            const auto utf8 = b.toStdString();
            const auto head = "HTTP/1.1 " + juce::String (s) + (s == 200 ? " OK" : " Not Found")
                              + "\r\nContent-Type: application/json\r\nContent-Length: " + juce::String ((int) utf8.size())
                              + "\r\nConnection: close\r\n\r\n";
            const auto whole = head.toStdString() + utf8;
            connection->write (whole.data(), (int) whole.size());
        }
    }

    // Reads up to the blank line that ends the headers and ignores any request body, which a GET
    // does not have. It also stops when the peer closes, after 64 KiB or when the server shuts
    // down, and then returns what has arrived so far.
    juce::String readRequest (juce::StreamingSocket& connection)
    {
        juce::MemoryBlock data;
        char buffer[1024];

        while (! threadShouldExit() && data.getSize() < 65536)
        {
            if (connection.waitUntilReady (true, 50) != 1)
                continue;
            // The last argument makes read return whatever is there instead of waiting to fill the
            // buffer; a request is shorter than that as a rule and the client is waiting for its
            // answer.
            const auto n = connection.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                break;
            data.append (buffer, (size_t) n);
            if (data.toString().contains ("\r\n\r\n"))
                break;
        }
        return data.toString();
    }

    juce::StreamingSocket listener;
    // Guards the answer settings, the writer and requestLine, which the test thread and the server
    // thread share. requestCount is atomic and needs no lock.
    juce::CriticalSection lock;
    int status = 200;
    juce::String body, requestLine;
    int delayMs = 0;
    bool silent = false;
    Writer writer;
    std::atomic<int> requestCount { 0 };
};

/** Sends all of text unless the peer goes or the server stops; false then. Never raises SIGPIPE. */
bool sendAll (juce::StreamingSocket& connection, const std::string& text, const std::function<bool()>& stopping)
{
    for (size_t sent = 0; sent < text.size();)
    {
        if (stopping())
            return false;

        // MSG_DONTWAIT makes a full send buffer return EAGAIN instead of blocking, so a client
        // that stopped reading cannot keep the server from ending. The loop then waits up to 20 ms
        // for room and looks at stopping again. A partial send advances sent, and the rest follows
        // in the next round.
        const auto n = ::send (connection.getRawSocketHandle(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (n > 0)
            sent += (size_t) n;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            connection.waitUntilReady (false, 20);
        else
            return false;
    }
    return true;
}

/** Headers, then a body of text repeated without end (or until `total` bytes), in chunks when
    chunked; `pauseMs` between pieces. */
LocalServer::Writer bodyWriter (const std::string& headers, const std::string& start, const std::string& piece, bool chunked,
                                int pauseMs = 0, std::uint64_t total = std::numeric_limits<std::uint64_t>::max())
{
    // Everything is captured by copy, because the writer runs later on the server's thread, when
    // the arguments of this call are gone.
    return [=] (juce::StreamingSocket& connection, const std::function<bool()>& stopping)
    {
        // A chunk is its size in hexadecimal, a line end, the data and another line end: 16384
        // bytes are announced as 4000.
        const auto framed = [chunked] (const std::string& text)
        {
            if (! chunked)
                return text;
            char size[32];
            std::snprintf (size, sizeof (size), "%zx\r\n", text.size());
            return size + text + "\r\n";
        };

        if (! sendAll (connection, headers, stopping) || ! sendAll (connection, framed (start), stopping))
            return;

        // total includes start, and the loop goes in whole pieces, so the body can run past total
        // by part of a piece. With an empty piece sent does not grow, so such callers pass a total
        // no larger than start and the loop is skipped.
        for (std::uint64_t sent = start.size(); sent < total; sent += piece.size())
        {
            if (! sendAll (connection, framed (piece), stopping))
                return;
            // The pause is slept in 5 ms slices so that stopping the server does not have to wait
            // for a long one.
            for (int waited = 0; waited < pauseMs && ! stopping(); waited += 5)
                juce::Thread::sleep (5);
        }

        // A chunk of size zero marks the proper end of a chunked body; a plain body ends by its
        // length or by the closing connection.
        if (chunked)
            sendAll (connection, "0\r\n\r\n", stopping);
    };
}

// extra holds complete header lines, each with its own line end. When it is empty, neither a
// length nor chunking is announced, and the client has to read until the connection closes.
std::string okHeaders (const std::string& extra)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extra + "Connection: close\r\n\r\n";
}

/** A program running in the background while it lives, its output discarded; started with
    posix_spawn, since juce::ChildProcess closes a pipe twice and may close another thread's file. */
class BackgroundProgram
{
public:
    explicit BackgroundProgram (const juce::StringArray& args) { pid = test::spawnProcess (args, juce::File ("/dev/null"), false, 0); }

    ~BackgroundProgram()
    {
        // The test for a positive pid matters: kill with -1 would signal every process the user
        // may signal. Waiting afterwards collects the child, so no zombie remains, and ensures it
        // is gone before the test cleans up its files.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const noexcept { return pid > 0; }

private:
    pid_t pid = -1;
    JUCE_DECLARE_NON_COPYABLE (BackgroundProgram)
};

// Both arguments go into the JSON as they are, so a quote inside them must arrive already escaped.
// The Windows entry carries a higher version as a decoy: a reader that took the wrong platform
// would report 9.9.9.
juce::String feed (const juce::String& version, const juce::String& page = "https://example.com/zizivedi")
{
    return R"({"releases":{"windows":{"version":"9.9.9"},"linux":{"version":")" + version + R"(","download_page":")" + page + R"("}}})";
}

/** The threads of this process. */
int threadCount()
{
    // Linux lists one folder per thread there, which also counts threads that the tests did not
    // start themselves. Tests therefore compare two counts and do not expect a fixed number.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** The dialog's message, as the window gives it to screen readers (after the title). */
juce::String messageOf (juce::Component& dialog)
{
    // The label's text is the dialog's name, a full stop, a space and the message; the part after
    // that prefix is returned. Without a label, or without the prefix, the result is empty and the
    // comparison in the test fails.
    for (auto* child : dialog.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText().fromFirstOccurrenceOf (dialog.getName() + ". ", false, false);
    return {};
}

/** A window on the (virtual) display with the product's look, holding the component that asks. */
class Checks : public ::testing::Test
{
protected:
    Checks()
    {
        // The local server only, never through a proxy.
        for (const auto* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
            environment.set (name, std::nullopt);
        environment.set ("no_proxy", juce::String ("127.0.0.1"));
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        window.setLookAndFeel (&look);
        window.setBounds (100, 100, 800, 600);
        window.addAndMakeVisible (parent);
        parent.setBounds (40, 40, 300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        // The server member was built before this body runs, so its port is known.
        UpdateFeed::setServerOverride (server.base());
        UpdateFeed::setPageOpener ([this] (const juce::String& page) { opened.add (page); });
    }

    ~Checks() override
    {
        // The order counts. Checks stop first, so no result can open another dialog; then open
        // dialogs are dismissed, and the loop runs so that they are deleted while window and look
        // still exist. The page opener captures this and has to be withdrawn before the fixture
        // goes.
        stopUpdateChecks();
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        test::runLoopFor (20);
        UpdateFeed::setServerOverride ({});
        UpdateFeed::setPageOpener (nullptr);
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Null when nothing is modal, and also when the modal component is of another type.
    static NoticeDialog* dialog() { return dynamic_cast<NoticeDialog*> (juce::Component::getCurrentlyModalComponent()); }

    /** Waits for the check to report back; the dialog it shows, or null. */
    NoticeDialog* waitForResult (int timeoutMs = 10000)
    {
        // The running flag can drop shortly before the dialog is up, so the loop runs a little
        // longer before dialog() is read. The same pause gives an unwanted dialog time to appear
        // in tests that expect null.
        test::runLoopUntil ([] { return ! isUpdateCheckRunning(); }, timeoutMs);
        EXPECT_FALSE (isUpdateCheckRunning());
        test::runLoopFor (30);
        return dialog();
    }

    // The click is posted, so the loop runs until the dialog is gone. A missing button ends this
    // helper but not the calling test, because the assertion returns only from here.
    void answer (NoticeDialog& d, const juce::String& button)
    {
        auto* b = findDialogButton (d, button);
        ASSERT_NE (b, nullptr) << button.toStdString();
        b->triggerClick();
        test::runLoopUntil ([] { return dialog() == nullptr; }, 2000);
        EXPECT_EQ (dialog(), nullptr);
    }

    test::ScopedEnvironment environment;
    // Declared before window and parent, so the look outlives the components using it. The server
    // comes before them too and is stopped after they are gone.
    ZizivediLookAndFeel look;
    LocalServer server;
    juce::Component window, parent;
    juce::StringArray opened;
};

TEST_F (Checks, ANewerVersionOffersTheDownload)
{
    server.answer (200, feed ("1.0.3"));
    // The last argument says whether the user asked. With false, an up-to-date version and
    // failures stay silent, but a newer version is still offered, as this test shows.
    runUpdateCheck (&parent, "1.0.2", false);
    EXPECT_TRUE (isUpdateCheckRunning());

    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getName(), "Zizivedi 1.0.3 is available");
    EXPECT_EQ (messageOf (*d), "You have version 1.0.2. Download the new version from the Vantrell website.");
    EXPECT_EQ (d->getNumButtons(), 2);
    EXPECT_NE (findDialogButton (*d, "Cancel"), nullptr);
    EXPECT_NE (findDialogButton (*d, "Download"), nullptr);
    EXPECT_EQ (d->getParentComponent(), &window); // inside the asking component's window
    EXPECT_EQ (server.lastRequestLine(), "GET /updates/zizivedi_latest.json HTTP/1.1");

    answer (*d, "Download");
    EXPECT_EQ (opened, juce::StringArray ("https://example.com/zizivedi"));
}

TEST_F (Checks, CancelOpensNothing)
{
    server.answer (200, feed ("1.0.3"));
    checkForUpdatesNow (&parent, "1.0.2");
    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    answer (*d, "Cancel");
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (Checks, TheSameVersionIsReportedOnlyWhenAsked)
{
    server.answer (200, feed ("1.0.2"));
    checkForUpdatesNow (&parent, "1.0.2");
    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getName(), "Zizivedi is up to date");
    EXPECT_EQ (messageOf (*d), "You have the latest version (1.0.2).");
    EXPECT_EQ (d->getNumButtons(), 1);
    answer (*d, "OK");

    runUpdateCheck (&parent, "1.0.2", false);
    // No dialog alone could also mean that no check took place; the second request shows that one
    // did and kept quiet.
    EXPECT_EQ (waitForResult(), nullptr);
    EXPECT_EQ (server.requests(), 2);
}

TEST_F (Checks, FailuresSayCouldNotCheck)
{
    // Binding and then closing a socket yields a port on which nothing listens, so a connection to
    // it is refused at once.
    juce::StreamingSocket closed;
    ASSERT_TRUE (closed.createListener (0, "127.0.0.1"));
    const auto refusedBase = "http://127.0.0.1:" + juce::String (closed.getBoundPort());
    closed.close();

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        double minSeconds, maxSeconds;
    };
    // The rows depend on their order: the second points the feed at the dead port, so the third
    // has to point it back at the server before silencing it. The silent row also has a lower
    // limit, which shows that the fetch really waited for its timeout and did not fail for some
    // quicker reason.
    const std::vector<Case> cases {
        { "a 404 page", [&] { server.answer (404, "<html>Not here</html>"); }, 0.0, 4.0 },
        { "a refused connection", [&] { UpdateFeed::setServerOverride (refusedBase); }, 0.0, 4.0 },
        { "a server that never answers",
          [&]
          {
              UpdateFeed::setServerOverride (server.base());
              server.beSilent();
          },
          4.0, 9.0 },
    };

    for (const auto& c : cases)
    {
        c.arrange();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        checkForUpdatesNow (&parent, "1.0.2");
        auto* d = waitForResult (15000);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        EXPECT_FALSE (isUpdateCheckRunning()) << c.what;
        ASSERT_NE (d, nullptr) << c.what;
        EXPECT_EQ (d->getName(), "Couldn't check for updates") << c.what;
        EXPECT_EQ (messageOf (*d), "Check your internet connection and try again later.") << c.what;
        EXPECT_GE (seconds, c.minSeconds) << c.what;
        EXPECT_LE (seconds, c.maxSeconds) << c.what;
        answer (*d, "OK");

        // The automatic check says nothing about it.
        runUpdateCheck (&parent, "1.0.2", false);
        EXPECT_EQ (waitForResult (15000), nullptr) << c.what;
    }
}

TEST_F (Checks, HostileFeedsEndPromptlyWithoutAVersion)
{
    const std::string feedStart = R"({"releases":{"linux":{"version":")";
    const auto validFeed = feed ("1.0.3").toStdString();

    struct Case
    {
        const char* what;
        LocalServer::Writer writer;
        bool ok;
        double maxSeconds;
    };
    // The first row is valid and shows that the chunked writer itself works. 4294967296 is 2 to
    // the power of 32, which becomes 0 if a length is cut to 32 bits. The dripping body sends one
    // byte per 5 ms, at most 200 a second, so 65,536 bytes would take over five minutes; only the
    // overall deadline can end it, hence the different limit.
    const std::vector<Case> cases {
        { "a small chunked feed", bodyWriter (okHeaders ("Transfer-Encoding: chunked\r\n"), validFeed, "", true, 0, validFeed.size()), true,
          3.0 },
        { "an endless chunked body", bodyWriter (okHeaders ("Transfer-Encoding: chunked\r\n"), "", std::string (16384, '['), true), false,
          3.0 },
        { "a 4 GiB Content-Length", bodyWriter (okHeaders ("Content-Length: 4294967296\r\n"), feedStart, std::string (16384, '9'), false),
          false, 3.0 },
        { "a 50 MB version",
          bodyWriter (okHeaders ("Content-Length: 52428800\r\n"), feedStart, std::string (16384, '1'), false, 0, 50u << 20), false, 3.0 },
        { "a chunked 50 MB version",
          bodyWriter (okHeaders ("Transfer-Encoding: chunked\r\n"), feedStart, std::string (16384, '1'), true, 0, 50u << 20), false, 3.0 },
        { "20 nines", bodyWriter (okHeaders (""), R"({"releases":{"linux":{"version":99999999999999999999}}})", "", false, 0, 1), false,
          3.0 },
        // Fast enough for the stream's low-speed rule, too slow to reach the body's cap for minutes.
        { "a body that drips for ever", bodyWriter (okHeaders (""), feedStart, "1", false, 5), false,
          UpdateFeed::deadlineMs / 1000.0 + 3.0 },
        { "headers that drip for ever", bodyWriter ("HTTP/1.1 200 OK\r\nX-Padding: ", "", "x", false, 5), false,
          UpdateFeed::deadlineMs / 1000.0 + 3.0 },
    };

    for (const auto& c : cases)
    {
        server.answerWith (c.writer);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Fetching on another thread lets the test watch the clock. The future's get would
        // otherwise block for as long as an endless answer lasts.
        auto fetched = std::async (std::launch::async, [] { return fetchUpdateFeed ("1.0.2"); });
        const auto finished = fetched.wait_for (std::chrono::milliseconds ((int) (c.maxSeconds * 1000.0))) == std::future_status::ready;
        EXPECT_TRUE (finished) << c.what;

        // Without this a fetch that ignores its limits would hang the whole run at get instead of
        // failing one row.
        if (! finished)
            UpdateFeed::cancelFetches(); // cancels the stream, so the fetch ends

        const auto info = fetched.get();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        EXPECT_EQ (info.ok, c.ok) << c.what;
        EXPECT_EQ (info.version, c.ok ? "1.0.3" : "") << c.what;
        EXPECT_LE (seconds, c.maxSeconds) << c.what;
    }
}

TEST_F (Checks, ASecondClickDuringACheckShowsNothingMore)
{
    // The 400 ms delay keeps the first check running while the other two calls are made, and those
    // must be dropped, not queued.
    server.answer (200, feed ("1.0.2"), 400);
    checkForUpdatesNow (&parent, "1.0.2");
    checkForUpdatesNow (&parent, "1.0.2");
    runUpdateCheck (&parent, "1.0.2", false);

    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    answer (*d, "OK");
    // Longer than the server's delay, so a check that had been queued would have fetched its
    // answer and shown a dialog by now.
    test::runLoopFor (800);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (Checks, ClosingTheParentMidFetchDropsTheResult)
{
    server.answer (200, feed ("1.0.3"), 400);
    auto asking = std::make_unique<juce::Component>();
    window.addAndMakeVisible (*asking);
    runUpdateCheck (asking.get(), "1.0.2", true);
    // The component dies while the server is still holding back its answer, so the result finds
    // its parent gone. The user did ask here and a newer version exists; the missing parent is the
    // one reason for silence.
    asking.reset();

    EXPECT_EQ (waitForResult(), nullptr);
    EXPECT_EQ (server.requests(), 1);

    // And a check without a parent shows nothing either.
    runUpdateCheck (nullptr, "1.0.2", true);
    EXPECT_EQ (waitForResult(), nullptr);
}

TEST_F (Checks, ASelfSignedCertificateIsRefused)
{
    if (! test::haveProgram ("openssl"))
        GTEST_SKIP() << "openssl is not installed";

    const test::TempFolder temp;
    const auto key = temp / "key.pem", cert = temp / "cert.pem";
    const auto made = test::runCommand ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.getFullPathName(),
                                          "-out", cert.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    // openssl -WWW serves files relative to its working folder.
    ASSERT_TRUE ((temp / "updates").createDirectory());
    ASSERT_TRUE ((temp / "updates").getChildFile ("zizivedi_latest.json").replaceWithText (feed ("1.0.3")));

    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto port = probe.getBoundPort();
    probe.close();

    // exec replaces the shell with openssl, so the process id kept by BackgroundProgram is the
    // server's own and its signal reaches the right process. The quotes keep paths with spaces
    // together.
    const juce::String script = "cd '" + temp.get().getFullPathName() + "' && exec openssl s_server -quiet -WWW -accept 127.0.0.1:"
                                + juce::String (port) + " -cert '" + cert.getFullPathName() + "' -key '" + key.getFullPathName() + "'";
    // Declared after temp, so the server is stopped before its folder is removed.
    const BackgroundProgram tls ({ "/bin/sh", "-c", script });
    ASSERT_TRUE (tls.started());

    // Ready when it accepts connections.
    ASSERT_TRUE (test::runLoopUntil (
        [port]
        {
            juce::StreamingSocket s;
            return s.connect ("127.0.0.1", port, 100);
        },
        5000));

    // The server works: a client that skips the check reads the feed.
    if (test::haveProgram ("curl"))
    {
        // Separates the two reasons for failure: if this read works, the dialog below comes from
        // the refused certificate and not from a broken server.
        const auto insecure = test::runCommand (
            { "curl", "-sk", "https://127.0.0.1:" + juce::String (port) + "/updates/zizivedi_latest.json" }, 10000);
        EXPECT_TRUE (insecure.output.contains ("1.0.3")) << insecure.output;
    }

    UpdateFeed::setServerOverride ("https://127.0.0.1:" + juce::String (port));
    checkForUpdatesNow (&parent, "1.0.2");
    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getName(), "Couldn't check for updates");
    answer (*d, "OK");
}

TEST_F (Checks, ShutdownDuringASilentFetchIsPromptAndLeavesNoThreadThreaded)
{
    server.beSilent();
    test::runLoopFor (50);
    // Taken after the loop has run for a moment and with the server's own thread included, so the
    // later differences come from the check alone.
    const auto before = threadCount();

    checkForUpdatesNow (&parent, "1.0.2");
    // Stopping before the request has reached the server would test a fetch that had not started
    // to wait.
    ASSERT_TRUE (test::runLoopUntil ([this] { return server.requests() == 1; },
                                     5000)); // the fetch is waiting
    EXPECT_EQ (threadCount(), before + 2);   // the check and the watch over its deadline

    const auto started = juce::Time::getMillisecondCounterHiRes();
    stopUpdateChecks();
    const auto ms = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_LT (ms, 4000.0) << "well before the fetch would give up by itself (about 5 s)";
    // The count is read straight after stopUpdateChecks, so the threads must have ended by the
    // time it returns, not just have been told to.
    EXPECT_EQ (threadCount(), before);
    EXPECT_FALSE (isUpdateCheckRunning());

    test::runLoopFor (200);
    EXPECT_EQ (dialog(), nullptr); // nothing arrives afterwards

    // A check may run again.
    server.answer (200, feed ("1.0.2"));
    checkForUpdatesNow (&parent, "1.0.2");
    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getName(), "Zizivedi is up to date");
    answer (*d, "OK");
}

/** Run by the next test in a process of its own: starts a check against a silent server and
    leaves it running when the program ends. */
TEST (UpdateCheckExit, LeavesACheckRunning)
{
    const auto base = juce::SystemStats::getEnvironmentVariable ("ZIZIVEDI_TEST_SILENT_FEED", {});
    if (base.isEmpty())
        GTEST_SKIP() << "runs only inside ProgramEndDuringACheckIsPromptAndClean";

    UpdateFeed::setServerOverride (base);
    // No parent is needed, as no result is expected; the test returns with the fetch still open,
    // and the end of the program has to deal with it.
    checkForUpdatesNow (nullptr, "1.0.2");
    ASSERT_TRUE (isUpdateCheckRunning());
    juce::Thread::sleep (300); // the fetch is waiting for an answer that never comes
}

TEST (UpdateCheckExit, ProgramEndDuringACheckIsPromptAndClean)
{
    LocalServer server;
    server.beSilent();

    test::ScopedEnvironment environment;
    // The child process inherits the environment, which is how it learns the address. In an
    // ordinary run the variable is missing and the test above skips itself.
    environment.set ("ZIZIVEDI_TEST_SILENT_FEED", server.base());
    environment.set ("no_proxy", juce::String ("127.0.0.1"));

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Through a shell that prints the status, so that a death by a signal (an abort for a thread
    // left joinable) shows too.
    const auto result = test::runCommand (
        { "/bin/sh", "-c", "\"$0\" \"$1\"; echo \"status=$?\"", self, "--gtest_filter=UpdateCheckExit.LeavesACheckRunning" }, 20000);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    EXPECT_TRUE (result.finished);
    EXPECT_TRUE (result.output.contains ("status=0")) << result.output;
    // A skipped test also exits with 0, but it is not counted as passed, so this line and the
    // request count make sure that the child really started its check.
    EXPECT_TRUE (result.output.contains ("[  PASSED  ] 1 test")) << result.output;
    EXPECT_EQ (server.requests(), 1) << result.output;
    // The fetch would give up after about 5 seconds, so a program that waits for it at exit cannot
    // stay under 3.
    EXPECT_LT (seconds, 3.0) << "the program waited for the fetch to time out";
}

TEST_F (Checks, TheDailyCheckWritesItsMarkerBeforeFetching)
{
    const test::UserFoldersSandbox sandbox;
    const auto marker = updateCheckMarker();
    ASSERT_FALSE (marker.exists());

    // The delay keeps the feed on its way while the marker is examined.
    server.answer (200, feed ("1.0.3"), 500);
    const auto before = juce::Time::currentTimeMillis();
    checkForUpdatesDaily (&parent, "1.0.2");
    ASSERT_TRUE (isUpdateCheckRunning());
    ASSERT_TRUE (marker.existsAsFile()); // already, while the feed is still on its way
    const auto stored = marker.loadFileAsString().getLargeIntValue();
    // The stored time must lie between the clock readings taken before the call and after it,
    // which also shows that it is in milliseconds.
    EXPECT_GE (stored, before);
    EXPECT_LE (stored, juce::Time::currentTimeMillis());

    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    answer (*d, "Cancel");

    // Within 20 hours nothing more happens.
    checkForUpdatesDaily (&parent, "1.0.2");
    // The marker written a moment ago blocks this call before a thread is started, so there is
    // nothing to wait for.
    EXPECT_FALSE (isUpdateCheckRunning());
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (Checks, AHostileDownloadPageReachesTheLauncherAsOneTextAndRunsNothing)
{
    const test::TempFolder temp;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // A shell command hidden in the address would create its file in the working folder, so that
    // is moved to the temporary folder. The test looks for the file there and in the previous
    // folder.
    ASSERT_TRUE (temp.get().setAsCurrentWorkingDirectory());

    const juce::String page = R"z(https://example.invalid/a b"$(touch pwned)";x)z";
    server.answer (200, feed ("1.0.3", R"z(https://example.invalid/a b\"$(touch pwned)\";x)z"));
    checkForUpdatesNow (&parent, "1.0.2");
    auto* d = waitForResult();
    ASSERT_NE (d, nullptr);
    answer (*d, "Download");
    // The opener receives a single string with blank, quotes and all; splitting or unescaping it
    // anywhere on the way would change this list.
    EXPECT_EQ (opened, juce::StringArray (page));

    // The real opener refuses it: it is not a valid address, and nothing reaches a shell. No
    // program is registered for web addresses here, should it ever get that far.
    const test::UserFoldersSandbox sandbox;
    test::ScopedEnvironment noHandlers;
    noHandlers.set ("XDG_DATA_DIRS", (temp / "no-handlers").getFullPathName());
    // Removes the recording opener, so this time the button goes to the real one.
    UpdateFeed::setPageOpener (nullptr);
    checkForUpdatesNow (&parent, "1.0.2");
    d = waitForResult();
    ASSERT_NE (d, nullptr);
    answer (*d, "Download");
    // Gives a program that was started by mistake time to create its file before the test looks
    // for it.
    test::runLoopFor (500);

    EXPECT_FALSE ((temp / "pwned").exists());
    EXPECT_FALSE (previous.getChildFile ("pwned").exists());
    // Goes back before temp is destroyed at the end of the test, so the process is not left in a
    // deleted folder.
    previous.setAsCurrentWorkingDirectory();
}

} // namespace
} // namespace zizivedi
