/*
 * Drives an analytics client that emits each call as an output event and also appends it to a file
 * of JSON lines, from which records are posted in batches to an HTTP endpoint. A record stays in
 * that file until a collector acknowledges it or the cap pushes it out. A client without an
 * endpoint just stores, so tests fill the outbox with one and then open another to send. The first
 * has to be destroyed before that, because one client at a time holds the file. Uploads go on in
 * the background, so tests poll the statistics or the collector instead of expecting results at
 * once.
 */
#include "platform/analytics_outbox.h"

#include "LoopbackCollector.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

using test::ClosedPort;
using test::Collector;
using test::Eventually;

// A distinctive value, so that finding it in a log line, body or file can only mean the client
// wrote it there.
constexpr const char* Key = "K3y-s3cret-7781";

// Gives each test its own directory, event queue and log. Clients are locals of the tests, so they
// are gone before TearDown deletes the directory and before out_ and log_ are destroyed. A test
// that needs other timings changes tuning_ before it calls Client.
class OutboxAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs in parallel apart; the removal below clears what an
        // earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() /
               ("vesmara-outbox-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Copies each line, as the view need not outlive the call, and takes the lock so that a
        // line may arrive from another thread while a test reads.
        log_.AddListener([this](LogLevel, std::string_view line) {
            std::lock_guard lock(linesMutex_);
            lines_.emplace_back(line);
        });
        // Delays are cut to milliseconds so that retries happen within a test. With storeRetry at
        // zero, a client that couldn't write tries the file again on its next call.
        tuning_.flushDelay = 0ms;
        tuning_.firstRetry = 20ms;
        tuning_.maxRetry = 200ms;
        tuning_.requestTimeout = 3000ms;
        tuning_.storeRetry = 0ms;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<OutboxAnalytics> Client(const std::string& endpoint, size_t cap = 10000,
                                            fs::path path = {}) {
        DeploymentConfig config;
        config.analyticsEndpoint = endpoint;
        config.analyticsKey = Key;
        config.outboxCap = cap;
        // An empty path argument selects the fixture's own file.
        return std::make_unique<OutboxAnalytics>(out_, log_, path.empty() ? Path() : path, config,
                                                 tuning_);
    }
    fs::path Path() const { return dir_ / "outbox.jsonl"; }

    // Screens "<prefix>0".. reported by a client without an endpoint, which then goes.
    void Seed(int n, const std::string& prefix = "S") {
        // Leaving this function destroys the client and so releases the file for the next one.
        // Numbers restart at 0 with each call, so tests that seed twice tell the records apart by
        // prefix.
        auto client = Client("");
        for (int i = 0; i < n; ++i) client->SetCurrentScreen(prefix + std::to_string(i), "Main");
    }

    std::vector<std::string> Lines() {
        // Returns a copy made under the lock, so callers can loop over it while more lines arrive.
        std::lock_guard lock(linesMutex_);
        return lines_;
    }
    std::vector<std::string> LinesWith(const std::string& part) {
        std::vector<std::string> found;
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos) found.push_back(l);
        return found;
    }

    fs::path dir_;
    Outbox out_;
    Log log_;
    UploadTuning tuning_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

std::vector<std::string> Screens(const json& records) {
    std::vector<std::string> names;
    // at() throws when the field is missing, so a record without a screen fails the test.
    for (const json& r : records) names.push_back(r.at("screen").get<std::string>());
    return names;
}

// Joins the ids in order into one string, so a single comparison covers both their values and
// their sequence.
std::string Uids(const json& records) {
    std::string uids;
    for (const json& r : records) uids += r.at("uid").get<std::string>() + ' ';
    return uids;
}

TEST_F(OutboxAnalyticsTest, EachCallIsEmittedAndKeptInTheOutbox) {
    auto client = Client("");
    std::vector<DependencyStatus> answers;
    client->CheckAndFixDependencies(
        [&](DependencyStatus s, const std::string&) { answers.push_back(s); });
    client->LogAppOpen();
    client->SetCollectionEnabled(true);
    client->SetCurrentScreen("マップ画面(日)", "MainActivity");
    client->SetCurrentScreen(std::string("bad\xff"), "MainActivity");

    EXPECT_EQ(answers, std::vector<DependencyStatus>{DependencyStatus::Available});
    std::vector<json> events;
    // Drain takes the events out of the queue, and the filter leaves out those of other kinds.
    for (const OutputEvent& e : out_.Drain())
        if (e.kind == "analytics") events.push_back(e.data);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], json({{"call", "check"}}));
    EXPECT_EQ(events[1], json({{"call", "event"}, {"event", "app_open"}}));
    EXPECT_EQ(events[2], json({{"call", "collection"}, {"enabled", true}}));
    EXPECT_EQ(events[3],
              json({{"call", "screen"}, {"screen", "マップ画面(日)"}, {"class", "MainActivity"}}));

    // The file is listed while the client still has it open, so records have to be readable as
    // soon as the call returns.
    const std::vector<std::string> listed = ListOutbox(Path());
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_THAT(listed[0], HasSubstr(" check {} uid="));
    EXPECT_THAT(listed[1], HasSubstr(" event {\"event\":\"app_open\"} uid="));
    EXPECT_THAT(listed[2], HasSubstr(" collection {\"enabled\":true} uid="));
    // Keys come out in alphabetical order, whatever order they were set in, because the JSON
    // library sorts object keys by default.
    EXPECT_THAT(listed[3],
                HasSubstr(" screen {\"class\":\"MainActivity\",\"screen\":\"マップ画面(日)\"}"));
    // Invalid UTF-8 is kept as a replacement character rather than failing the call.
    EXPECT_THAT(listed[4], HasSubstr("\"screen\":\"bad\xEF\xBF\xBD\""));
    std::set<std::string> uids;
    // Takes the text from "uid=" to the end of the line. The set collapses duplicates, so equal
    // sizes below mean that all ids differ; a line without the field would make substr throw.
    for (const std::string& line : listed) uids.insert(line.substr(line.find("uid=")));
    EXPECT_EQ(uids.size(), listed.size()) << "every record has its own uid";
    EXPECT_EQ(client->Stats().stored, 5u);
}

TEST_F(OutboxAnalyticsTest, ANewClientSendsWhatTheLastOneLeftInBatchesInOrder) {
    Seed(10);
    Collector collector;
    // Ten records in batches of four make posts of 4, 4 and 2. The value has to be set before the
    // client is created.
    tuning_.batchSize = 4;
    auto client = Client(collector.Url());
    ASSERT_TRUE(Eventually([&] { return client->Stats().stored == 0; }))
        << client->Stats().stored << " left";

    // The loop reads three requests by index, so any other count has to stop the test first.
    ASSERT_EQ(collector.Count(), 3u);
    std::vector<std::string> screens;
    std::set<std::string> uids;
    int64_t lastSeq = 0;
    for (size_t i = 0; i < 3; ++i) {
        const json records = collector.Records(i);
        EXPECT_EQ(records.size(), i < 2 ? 4u : 2u) << "batch " << i;
        for (const json& r : records) {
            screens.push_back(r.at("screen"));
            // Sequence numbers must grow strictly, across batch borders too; starting from 0 also
            // requires the first to be positive.
            EXPECT_GT(r.at("seq").get<int64_t>(), lastSeq);
            lastSeq = r.at("seq");
            EXPECT_EQ(r.at("uid").get<std::string>().size(), 32u);
            uids.insert(r.at("uid").get<std::string>());
            EXPECT_TRUE(r.at("time").is_number_integer());
        }
        const std::string head = collector.Requests()[i].head;
        EXPECT_THAT(head, HasSubstr("POST /batch HTTP/1.1"));
        EXPECT_THAT(head, HasSubstr(std::string("Authorization: Bearer ") + Key));
        EXPECT_THAT(head, HasSubstr("Content-Type: application/json"));
    }
    EXPECT_EQ(screens, (std::vector<std::string>{"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7",
                                                 "S8", "S9"}));
    EXPECT_EQ(uids.size(), 10u);
    EXPECT_EQ(client->Stats().sent, 10u);
    EXPECT_TRUE(ListOutbox(Path()).empty());
}

TEST_F(OutboxAnalyticsTest, AcknowledgedRecordsAreNeverSentAgain) {
    Seed(3);
    Collector collector;
    {
        auto first = Client(collector.Url());
        // The client leaves its scope after this, so the acknowledgement has to be on disk for the
        // second client to see it.
        ASSERT_TRUE(Eventually([&] { return first->Stats().stored == 0; }));
    }
    ASSERT_EQ(collector.Count(), 1u);
    auto second = Client(collector.Url());
    second->SetCurrentScreen("After", "Main");
    // Both conditions are needed: the collector counts a request before the client has handled the
    // answer, so a count of 2 alone may come too early.
    ASSERT_TRUE(Eventually([&] { return collector.Count() == 2 && second->Stats().stored == 0; }));
    EXPECT_EQ(Screens(collector.Records(1)), std::vector<std::string>{"After"});
    // A request that must not come can't be waited for, so this leaves time for a stray one to
    // show up.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(collector.Count(), 2u);
}

TEST_F(OutboxAnalyticsTest, RetriesWithBackoffAndTheSameUidsUntilAcknowledged) {
    Seed(3);
    // The first two posts are answered with 500 and 503, later ones with 200.
    Collector collector({500, 503}, 200);
    auto client = Client(collector.Url());
    ASSERT_TRUE(Eventually([&] { return client->Stats().stored == 0; }));

    const std::vector<Collector::Request> requests = collector.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Whole records are compared, ids included, so a collector can recognise a repeated batch.
    EXPECT_EQ(collector.Records(0), collector.Records(1));
    EXPECT_EQ(collector.Records(1), collector.Records(2));
    EXPECT_EQ(Screens(collector.Records(2)), (std::vector<std::string>{"S0", "S1", "S2"}));
    // The waits are at least half of 20 ms and then of 40 ms.
    EXPECT_GE(requests[1].at - requests[0].at, 10ms);
    EXPECT_GE(requests[2].at - requests[1].at, 20ms);

    const OutboxStats stats = client->Stats();
    EXPECT_EQ(stats.failedPosts, 2u);
    EXPECT_EQ(stats.sent, 3u);
    client->Pump();
    // A streak of failures gives one line, for the first, and one more when sending works again.
    // The 503 that follows the 500 therefore adds to failedPosts but not to the log.
    EXPECT_EQ(LinesWith("failed (").size(), 1u);
    EXPECT_THAT(LinesWith("failed (").at(0), HasSubstr("HTTP 500"));
    EXPECT_EQ(LinesWith("resumed after 2 failed attempts").size(), 1u);
}

TEST_F(OutboxAnalyticsTest, RecordsOutliveAClientWhoseUploadsFailed) {
    Seed(3);
    std::string uids;
    {
        // With an empty list of answers, each request gets the 500.
        Collector down({}, 500);
        auto client = Client(down.Url());
        // Two attempts show that the records outlast a retry as well as the first failure.
        ASSERT_TRUE(Eventually([&] { return down.Count() >= 2; }));
        uids = Uids(down.Records(0));
        EXPECT_EQ(client->Stats().stored, 3u);
    }
    Collector up;
    auto client = Client(up.Url());
    ASSERT_TRUE(Eventually([&] { return client->Stats().stored == 0; }));
    ASSERT_EQ(up.Count(), 1u);
    // The ids are stored with the records rather than made when sending, so the next client posts
    // the same ones.
    EXPECT_EQ(Uids(up.Records(0)), uids);
}

TEST_F(OutboxAnalyticsTest, GoingAwayDoesNotWaitForAHangingCollector) {
    Seed(2);
    // Answer 0 makes the collector take the request and leave it unanswered.
    Collector hanging({0});
    // With a minute's timeout, a destructor that waited for the answer would miss the two-second
    // limit below by far.
    tuning_.requestTimeout = 60000ms;
    auto client = Client(hanging.Url());
    ASSERT_TRUE(Eventually([&] { return hanging.Count() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_EQ(ListOutbox(Path()).size(), 2u) << "the unanswered records stay";
}

TEST_F(OutboxAnalyticsTest, TheCapDropsTheOldestWithOneLinePerRun) {
    {
        auto client = Client("", 5);
        // Eight records against a cap of five: S0 to S2 are dropped, S3 to S7 stay.
        for (int i = 0; i < 8; ++i) client->SetCurrentScreen("S" + std::to_string(i), "Main");
        EXPECT_EQ(client->Stats().stored, 5u);
        EXPECT_EQ(client->Stats().dropped, 3u);
    }
    std::vector<std::string> listed = ListOutbox(Path());
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_THAT(listed.front(), HasSubstr("\"S3\""));
    EXPECT_THAT(listed.back(), HasSubstr("\"S7\""));
    // Three drops in one run give a single line.
    EXPECT_EQ(LinesWith("is full").size(), 1u);

    // A smaller cap on the next run trims at the first record.
    auto client = Client("", 2);
    // The file holds five records and the cap is now 2. Adding S8 makes six, so the four oldest go
    // and S7 and S8 remain, with one more log line for this run.
    client->SetCurrentScreen("S8", "Main");
    listed = ListOutbox(Path());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_THAT(listed[0], HasSubstr("\"S7\""));
    EXPECT_THAT(listed[1], HasSubstr("\"S8\""));
    EXPECT_EQ(LinesWith("is full").size(), 2u);
}

TEST_F(OutboxAnalyticsTest, AnUnwritableOutboxKeepsRecordsInMemoryAndSaysSoOnce) {
    // The parent directory doesn't exist yet, so the file can't be opened.
    const fs::path later = dir_ / "not-yet" / "outbox.jsonl";
    auto client = Client("", 10000, later);
    for (int i = 0; i < 3; ++i) client->SetCurrentScreen("S" + std::to_string(i), "Main");
    // held counts records waiting in memory, stored those in the file; here each record counts in
    // the first alone.
    EXPECT_EQ(client->Stats().held, 3u);
    EXPECT_EQ(client->Stats().stored, 0u);
    EXPECT_EQ(out_.Drain().size(), 3u) << "the events still go out";
    EXPECT_EQ(LinesWith("cannot write").size(), 1u);

    fs::create_directories(later.parent_path());
    // This call finds the directory and writes the held records before its own, so the file lists
    // S0 to S3 in call order.
    client->SetCurrentScreen("S3", "Main");
    EXPECT_EQ(client->Stats().held, 0u);
    const std::vector<std::string> listed = ListOutbox(later);
    ASSERT_EQ(listed.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_THAT(listed[i], HasSubstr("\"S" + std::to_string(i) + "\""));
    EXPECT_EQ(LinesWith("cannot write").size(), 1u);
}

TEST_F(OutboxAnalyticsTest, AFullDiskLosesNoCallAndSaysSoOnce) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
    auto client = Client("", 10000, "/dev/full");  // every write fails with ENOSPC
    for (int i = 0; i < 50; ++i) client->SetCurrentScreen("S" + std::to_string(i), "Main");
    // Opening /dev/full succeeds and the write fails, so a record must remain held although the
    // file was opened.
    EXPECT_EQ(client->Stats().held, 50u);
    EXPECT_EQ(out_.Drain().size(), 50u);
    // The next check reads element 0, so the line has to exist.
    ASSERT_EQ(LinesWith("cannot write").size(), 1u);
    EXPECT_THAT(LinesWith("cannot write")[0], HasSubstr("No space left on device"));
}

TEST_F(OutboxAnalyticsTest, HeldRecordsStayWithinTheCap) {
    auto client = Client("", 2, dir_ / "missing" / "outbox.jsonl");
    for (int i = 0; i < 5; ++i) client->SetCurrentScreen("S" + std::to_string(i), "Main");
    // The cap also bounds memory: of five records the newest two are held and three are dropped.
    EXPECT_EQ(client->Stats().held, 2u);
    EXPECT_EQ(client->Stats().dropped, 3u);
}

TEST_F(OutboxAnalyticsTest, NothingIsRecordedWhileCollectionIsOff) {
    auto client = Client("");
    client->SetCollectionEnabled(false);
    client->SetCurrentScreen("Hidden", "Main");
    client->SetCollectionEnabled(true);
    client->SetCurrentScreen("Shown", "Main");
    // All four calls are emitted as events, the hidden screen included; collection being off
    // affects the file alone.
    EXPECT_EQ(out_.Drain().size(), 4u);
    const std::vector<std::string> listed = ListOutbox(Path());
    // Neither the hidden screen nor the call that switched collection off is stored. The call that
    // switched it on is the first record.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_THAT(listed[0], HasSubstr(" collection {\"enabled\":true}"));
    EXPECT_THAT(listed[1], HasSubstr("\"Shown\""));
}

// Adds raw bytes behind the existing content; the stream closes on return, so the next client sees
// them.
void AppendText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator, so this reads to the end of the file.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OutboxAnalyticsTest, UnreadableLinesAreSkippedNotPosted) {
    Seed(1, "A");
    // Both bad lines end in a newline. Without it, the second would count as an incomplete last
    // line and be cut off instead of skipped.
    AppendText(Path(), "not json\n{\"seq\":7,\"uid\":\"x\",\"call\":\n");
    Seed(1, "B");

    Collector collector;
    auto client = Client(collector.Url());
    ASSERT_TRUE(Eventually([&] { return client->Stats().sent == 2; }));
    // The good records on either side of the bad lines still travel in one batch.
    ASSERT_EQ(collector.Count(), 1u);
    EXPECT_EQ(Screens(collector.Records(0)), (std::vector<std::string>{"A0", "B0"}));
    client->Pump();
    EXPECT_EQ(LinesWith("skipped 2 unreadable").size(), 1u);
}

TEST_F(OutboxAnalyticsTest, AnIncompleteLastLineIsCutOff) {
    Seed(2);
    AppendText(Path(), "{\"seq\":3,\"uid\":\"abc\",\"call\":\"scr");  // the app died here
    // Opening the file cuts the fragment off first, or T0 would be glued to it and both would be
    // unreadable.
    Seed(1, "T");
    const std::vector<std::string> listed = ListOutbox(Path());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_THAT(listed[0], HasSubstr("\"S0\""));
    EXPECT_THAT(listed[1], HasSubstr("\"S1\""));
    EXPECT_THAT(listed[2], HasSubstr("\"T0\""));
    // Numbering goes on from the last complete record: S0 is 1, S1 is 2, so the 3 of the lost
    // fragment is given out again.
    EXPECT_THAT(listed[2], StartsWith("#3 "));
    EXPECT_EQ(LinesWith("incomplete last line").size(), 1u);
}

TEST_F(OutboxAnalyticsTest, AFileThatIsNotAnOutboxIsLeftAlone) {
    AppendText(Path(), "precious notes\n");
    {
        // The client is destroyed before the file is compared, so anything written on the way out
        // would show as well.
        auto client = Client("");
        client->SetCurrentScreen("S", "Main");
        EXPECT_EQ(client->Stats().held, 1u);
    }
    EXPECT_EQ(ReadText(Path()), "precious notes\n");
    EXPECT_EQ(LinesWith("not an analytics outbox").size(), 1u);
    // Listing a foreign or a missing file throws, whereas an outbox with no records left gives an
    // empty list.
    EXPECT_THROW(ListOutbox(Path()), OutboxError);
    EXPECT_THROW(ListOutbox(dir_ / "nothing-here.jsonl"), OutboxError);
}

TEST_F(OutboxAnalyticsTest, ASecondClientOnTheSameOutboxWaitsForTheFirst) {
    auto first = Client("");
    auto second = Client("");
    // The second client reports first but doesn't own the file, so its record waits in memory.
    second->SetCurrentScreen("Second", "Main");
    first->SetCurrentScreen("First", "Main");
    EXPECT_EQ(second->Stats().held, 1u);
    EXPECT_EQ(LinesWith("in use by another client").size(), 1u);
    first.reset();
    // With the first client gone this call gets the file and writes the held record before its
    // own. The listing thus follows the order of writing, not of the calls.
    second->SetCurrentScreen("Second again", "Main");
    const std::vector<std::string> listed = ListOutbox(Path());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_THAT(listed[0], HasSubstr("\"First\""));
    EXPECT_THAT(listed[1], HasSubstr("\"Second\""));
    EXPECT_THAT(listed[2], HasSubstr("\"Second again\""));
}

TEST_F(OutboxAnalyticsTest, CompactionShrinksTheFileAndKeepsTheNumbering) {
    // Checks for compaction after each record and sets no real minimum size, so it happens within
    // the test.
    tuning_.compactCheckEvery = 1;
    tuning_.compactMinBytes = 1;
    {
        auto client = Client("", 5);
        for (int i = 0; i < 200; ++i) client->SetCurrentScreen("S" + std::to_string(i), "Main");
        // Each record carries an id of 32 characters, so 200 of them need more than 6400 bytes. A
        // file below 4000 must have been rewritten without the dropped ones.
        ASSERT_TRUE(Eventually([&] { return fs::file_size(Path()) < 4000; }))
            << fs::file_size(Path()) << " bytes";
    }
    std::vector<std::string> listed = ListOutbox(Path());
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_THAT(listed[0], HasSubstr("\"S195\""));
    EXPECT_THAT(listed[4], HasSubstr("\"S199\""));

    Collector collector;
    {
        auto client = Client(collector.Url());
        ASSERT_TRUE(Eventually([&] { return client->Stats().stored == 0; }));
        // The outbox now lists no record, which leaves the numbering below nothing in the list to
        // go on.
        ASSERT_TRUE(Eventually([&] { return ListOutbox(Path()).empty(); }));
    }
    Seed(1, "Next");
    listed = ListOutbox(Path());
    ASSERT_EQ(listed.size(), 1u);
    // 200 records were numbered before, so the next is 201. The last number has to survive
    // compaction, or two different records would share one.
    EXPECT_THAT(listed[0], StartsWith("#201 ")) << "numbers are not given twice";
    EXPECT_LT(fs::file_size(Path()), 1000u);
}

TEST_F(OutboxAnalyticsTest, TheKeyIsOnlyInTheAuthorizationHeader) {
    Seed(2);
    {
        // A refused connection, then a failing and a recovering collector.
        auto refused = Client("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/batch");
        // At least one failed attempt is needed, so that the error text for a refused connection
        // is among the lines searched below.
        ASSERT_TRUE(Eventually([&] { return refused->Stats().failedPosts >= 1; }));
    }
    // One failure, then success: this produces both a failure line and a line for the recovery.
    Collector collector({500});
    auto client = Client(collector.Url());
    ASSERT_TRUE(Eventually([&] { return client->Stats().stored == 0; }));
    client->Pump();
    {
        auto unwritable = Client("", 10, dir_ / "missing" / "outbox.jsonl");
        unwritable->SetCurrentScreen("S", "Main");
    }

    // Taken after the failing, recovering and unwritable clients have run, so the search below
    // covers their messages too.
    const std::vector<std::string> lines = Lines();
    // These counts prove that the error paths did log something; without them the search for the
    // key could pass on an empty log.
    EXPECT_EQ(LinesWith("failed (").size(), 2u) << "the refused and the failing upload";
    EXPECT_EQ(LinesWith("resumed").size(), 1u);
    EXPECT_EQ(LinesWith("cannot write").size(), 1u);
    for (const std::string& line : lines) EXPECT_THAT(line, Not(HasSubstr(Key)));
    for (const Collector::Request& r : collector.Requests()) {
        EXPECT_THAT(r.head, HasSubstr(Key));
        EXPECT_THAT(r.body, Not(HasSubstr(Key)));
    }
    for (const OutputEvent& e : out_.Drain()) EXPECT_THAT(e.data.dump(), Not(HasSubstr(Key)));
    std::string file;
    // Walks the whole directory, so a file left beside the outbox is searched as well.
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(dir_)) {
        std::ifstream in(f.path(), std::ios::binary);
        // assign replaces the previous file's content, so a hit is reported with the right path.
        file.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(file.find(Key), std::string::npos) << f.path();
    }
}

}  // namespace
}  // namespace vesmara
