// The history database: rows and their filters, kept programs, retention, the schema version,
// and several writers on one file.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "dnc/history/HistoryDatabase.h"
#include "dnc/history/IsoTime.h"
#include "dnc/history/ServerLocation.h"
#include "dnc/history/Sha256.h"
#include "tests/history/StoreFixture.h"

namespace {

using namespace dnc::history;

// A filter made by `set`.
template <typename F>
HistoryFilter where(F set) {
    HistoryFilter filter;
    set(filter);
    return filter;
}

class Database : public StoreFolder {
public:
    static TransferRecord record(std::string name, std::string content, long seconds, int subNet) {
        return transfer(std::move(name), std::move(content), seconds, subNet);
    }

protected:
    std::vector<HistoryRow> rows(const HistoryFilter& filter = {}) {
        const auto readerStore = open(HistoryStore::Access::Read);
        HistoryStore& reader = *readerStore;
        EXPECT_TRUE(reader.ok()) << reader.error();
        auto result = reader.query(filter);
        EXPECT_TRUE(result) << reader.error();
        return result.value_or(std::vector<HistoryRow>{});
    }
};

// The same on either back end.
using Databases = OnEachStore<Database>;
INSTANTIATE_ON_EACH_STORE(Databases);

TEST(Sha256, MatchesTheKnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(isSha256Hex(sha256Hex("x")));
    EXPECT_FALSE(isSha256Hex("abc"));
}

TEST(IsoTime, StoredFormAndTheOperatorsDates) {
    EXPECT_EQ(
        isoUtc(std::chrono::system_clock::from_time_t(1772600767) + std::chrono::milliseconds(89)),
        "2026-03-04T05:06:07.089Z");
    const auto day = parseDate("2026-03-04");
    ASSERT_TRUE(day);
    EXPECT_EQ(day->first, "2026-03-04T00:00:00.000Z");
    EXPECT_EQ(day->last, "2026-03-04T23:59:59.999Z");
    const auto minute = parseDate("2026-03-04 05:06Z");
    ASSERT_TRUE(minute);
    EXPECT_EQ(minute->first, "2026-03-04T05:06:00.000Z");
    EXPECT_EQ(minute->last, "2026-03-04T05:06:59.999Z");
    EXPECT_EQ(parseDate("2026-03-04T05:06:07")->last, "2026-03-04T05:06:07.999Z");
    for (const char* bad : {"", "2026-3-4", "2026-02-30", "2026-03-04T25:00", "2026-03-04T05",
                            "2026-03-04T05:06:07.5", "yesterday", "2026-03-04x"}) {
        EXPECT_FALSE(parseDate(bad)) << bad;
    }
}

TEST_P(Databases, RowsComeBackNewestFirstWithSizeAndHash) {
    const auto writerStore = open(HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    ASSERT_TRUE(writer.ok()) << writer.error();
    TransferRecord failed = transfer("P2.WTX", "", 10);
    failed.content.reset();
    failed.outcome = Outcome::Failed;
    failed.error = "No such file or directory";
    failed.direction = Direction::FromUnit;
    failed.startedBy = StartedBy::Operator;
    ASSERT_TRUE(writer.add(prepare(transfer("P1.WTX", "G01 X1\r\n", 0)), false));
    ASSERT_TRUE(writer.add(prepare(failed), false));

    const auto all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "P2.WTX");
    EXPECT_EQ(all[0].time, "2026-03-04T05:06:17.000Z");
    EXPECT_FALSE(all[0].size);
    EXPECT_FALSE(all[0].sha256);
    EXPECT_EQ(all[0].outcome, Outcome::Failed);
    EXPECT_EQ(all[0].error, "No such file or directory");
    EXPECT_EQ(all[0].direction, Direction::FromUnit);
    EXPECT_EQ(all[0].startedBy, StartedBy::Operator);
    EXPECT_EQ(all[1].size, 8);
    EXPECT_EQ(all[1].sha256, sha256Hex("G01 X1\r\n"));
    EXPECT_EQ(all[1].caption, "Hall 1");
    EXPECT_EQ(all[1].path, "/srv/dnc/Ferix1/P1.WTX");
    EXPECT_FALSE(all[1].kept);
    EXPECT_EQ(all[1].site, "hall-a");
    if (backend == Backend::Postgres) {
        return;
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), kSchemaVersion);
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

TEST_P(Databases, FiltersBySubNetUnitNameAndTime) {
    const auto writerStore = open(HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    ASSERT_TRUE(writer.add(prepare(transfer("MILL1.WTX", "a", 0, 1, 1)), false));
    ASSERT_TRUE(writer.add(prepare(transfer("mill2.wtx", "b", 60, 1, 2)), false));
    ASSERT_TRUE(writer.add(prepare(transfer("LATHE.WTX", "c", 86400, 2, 2)), false));
    ASSERT_TRUE(writer.add(prepare(transfer("100%_A.WTX", "d", 86460, 2, 3)), false));

    const auto names = [&](const HistoryFilter& f) {
        std::vector<std::string> found;
        for (const auto& r : rows(f)) {
            found.push_back(r.name);
        }
        return found;
    };
    EXPECT_EQ(names(where([&](HistoryFilter& f) { f.subNet = 2; })),
              (std::vector<std::string>{"100%_A.WTX", "LATHE.WTX"}));
    EXPECT_EQ(names(where([&](HistoryFilter& f) {
                  f.subNet = 1;
                  f.unit = 2;
              })),
              (std::vector<std::string>{"mill2.wtx"}));
    EXPECT_EQ(names(where([&](HistoryFilter& f) { f.nameContains = "Mill"; })),
              (std::vector<std::string>{"mill2.wtx", "MILL1.WTX"}));
    EXPECT_EQ(names(where([&](HistoryFilter& f) { f.nameContains = "%_"; })),
              (std::vector<std::string>{"100%_A.WTX"}))
        << "no wildcards in a name";
    EXPECT_EQ(names(where([&](HistoryFilter& f) { f.since = parseDate("2026-03-05")->first; })),
              (std::vector<std::string>{"100%_A.WTX", "LATHE.WTX"}));
    EXPECT_EQ(names(where([&](HistoryFilter& f) { f.until = parseDate("2026-03-04")->last; })),
              (std::vector<std::string>{"mill2.wtx", "MILL1.WTX"}));
    EXPECT_EQ(names(where([&](HistoryFilter& f) {
                  f.since = "2026-03-04T05:07:07.000Z";
                  f.until = "2026-03-05T05:06:07.000Z";
              })),
              (std::vector<std::string>{"LATHE.WTX", "mill2.wtx"}));
    EXPECT_EQ(names(where([&](HistoryFilter& f) { f.limit = 1; })),
              (std::vector<std::string>{"100%_A.WTX"}));
}

TEST_P(Databases, AProgramIsKeptOnceByItsHashAndFoundByAPrefix) {
    const auto writerStore = open(HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    const std::string text = std::string("%\r\nO1000\r\nG01 X1\r\n\0\xFF M30\r\n", 24);
    ASSERT_TRUE(writer.add(prepare(transfer("P1.WTX", text, 0, 1, 1)), true));
    ASSERT_TRUE(writer.add(prepare(transfer("P1.WTX", text, 5, 1, 2)), true));
    EXPECT_EQ(writer.keptBytes(), 24);
    const auto all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].kept);
    EXPECT_TRUE(all[1].kept);

    const auto readerStore = open(HistoryStore::Access::Read);

    HistoryStore& reader = *readerStore;
    EXPECT_EQ(reader.program(sha256Hex(text)), text);
    std::string upper = sha256Hex(text).substr(0, 10);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(reader.program(upper), text);
    EXPECT_FALSE(reader.program(sha256Hex("other")));
    EXPECT_NE(reader.error().find("no program kept"), std::string::npos);
    EXPECT_FALSE(reader.program("abc"));
    EXPECT_FALSE(reader.program("zzzzzzzzzz"));
}

TEST_P(Databases, RetentionByDaysAndByMegabytes) {
    const auto writerStore = open(HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    const std::string mebibyte(1024 * 1024, 'x');
    ASSERT_TRUE(writer.add(prepare(transfer("OLD", mebibyte + "1", 0)), true));
    ASSERT_TRUE(writer.add(prepare(transfer("MID", mebibyte + "2", 10 * 86400)), true));
    ASSERT_TRUE(writer.add(prepare(transfer("NEW", mebibyte + "3", 20 * 86400)), true));
    // Sent again later: the old program is then recent.
    ASSERT_TRUE(writer.add(prepare(transfer("OLD", mebibyte + "1", 21 * 86400)), true));

    ASSERT_TRUE(writer.applyRetention(Retention{5, 0}, at(22 * 86400)));
    const auto readerStore = open(HistoryStore::Access::Read);
    HistoryStore& reader = *readerStore;
    EXPECT_TRUE(reader.program(sha256Hex(mebibyte + "1")));
    EXPECT_FALSE(reader.program(sha256Hex(mebibyte + "2")));
    EXPECT_TRUE(reader.program(sha256Hex(mebibyte + "3")));

    ASSERT_TRUE(writer.applyRetention(Retention{0, 2}, at(22 * 86400)));
    EXPECT_TRUE(reader.program(sha256Hex(mebibyte + "1"))) << "the one sent last stays";
    EXPECT_FALSE(reader.program(sha256Hex(mebibyte + "3")));
    EXPECT_EQ(rows().size(), 4u) << "the transfers stay recorded";
    ASSERT_TRUE(writer.applyRetention({}, at(99 * 86400)));
    EXPECT_TRUE(reader.program(sha256Hex(mebibyte + "1"))) << "no limit: nothing goes";
}

TEST_P(Databases, ANewerSchemaIsNeitherWrittenNorRead) {
    {
        const auto writerStore = open(HistoryStore::Access::Write);
        HistoryStore& writer = *writerStore;
        ASSERT_TRUE(writer.ok());
    }
    sql(backend == Backend::Postgres ? "UPDATE schema_version SET version = 7"
                                     : "PRAGMA user_version = 7");
    const auto writerStore = open(HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    EXPECT_FALSE(writer.ok());
    EXPECT_NE(writer.error().find("schema version 7"), std::string::npos) << writer.error();
    EXPECT_FALSE(writer.add(prepare(transfer("P", "x")), false));
    const auto readerStore = open(HistoryStore::Access::Read);
    HistoryStore& reader = *readerStore;
    EXPECT_FALSE(reader.ok());
}

TEST_F(Database, AFileThatIsNoDatabaseIsAnError) {
    std::filesystem::create_directories(db.parent_path());
    std::ofstream(db) << "this is a settings file, not a database\n" << std::string(600, 'x');
    const auto writerStore = open(HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.add(prepare(transfer("P", "x")), false));
    EXPECT_FALSE(writer.error().empty());
}

TEST_F(Database, ReadingLeavesNoFilesBehindAndSeesWhatAWriterAdds) {
    const auto sideFiles = [](const std::filesystem::path& file) {
        return std::filesystem::exists(file.string() + "-wal") ||
               std::filesystem::exists(file.string() + "-shm");
    };
    {
        const auto writerStore = open(HistoryStore::Access::Write);
        HistoryStore& writer = *writerStore;
        ASSERT_TRUE(writer.add(prepare(transfer("P1", "a")), true)) << writer.error();
    }
    ASSERT_FALSE(sideFiles(db)) << "the last writer cleans up";
    EXPECT_EQ(rows().size(), 1u);
    {
        const auto readerStore = open(HistoryStore::Access::Read);
        HistoryStore& reader = *readerStore;
        EXPECT_TRUE(reader.program(sha256Hex("a")));
    }
    // Files owned by whoever asked would keep a writer of another user out.
    EXPECT_FALSE(sideFiles(db));

    // While a writer has the file, its rows are read from its log.
    const auto writerStore = open(HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    ASSERT_TRUE(writer.add(prepare(transfer("P2", "b", 60)), false)) << writer.error();
    ASSERT_TRUE(sideFiles(db));
    const auto both = rows();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].name, "P2");

    // Characters that mean something in an SQLite URI stay part of the name.
    const auto odd = dir / "50% done?#1" / "history.db";
    {
        const auto otherStore = openHistoryStore(odd, HistoryStore::Access::Write, "hall-a");
        HistoryStore& other = *otherStore;
        ASSERT_TRUE(other.add(prepare(transfer("ODD", "c")), false)) << other.error();
    }
    const auto readerStore = openHistoryStore(odd, HistoryStore::Access::Read, "");
    HistoryStore& reader = *readerStore;
    const auto found = reader.query({});
    ASSERT_TRUE(found) << reader.error();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].name, "ODD");
}

// An upload that makes a revision (and its state) besides the transfer: three chains grow.
TransferRecord upload(int i, int subNet) {
    TransferRecord r = Database::record("P" + std::to_string(i % 7),
                                        "G00 X" + std::to_string(i) + "\n", i, subNet);
    r.direction = Direction::FromUnit;
    r.stored = i % 2 == 0;
    r.held = !r.stored;
    return r;
}

TEST_P(Databases, TwoConnectionsWriteSideBySide) {
    constexpr int kEach = 150;
    // Two sites, or one site from two connections: every chain stays whole.
    const auto write = [this](int subNet, const std::string& site) {
        const auto writerStore = open(HistoryStore::Access::Write, site);
        HistoryStore& writer = *writerStore;
        for (int i = 0; i < kEach; ++i) {
            // A write that meets the other's lock for longer than a moment is tried again,
            // as the recorder does.
            while (
                !writer.add(prepare(i % 3 == 0 ? upload(i, subNet)
                                               : transfer("P" + std::to_string(i), "x", i, subNet)),
                            true)) {
            }
        }
    };
    std::thread one(write, 1, "hall-a");
    std::thread two(write, 2, "hall-b");
    std::thread three(write, 5, "hall-a");
    one.join();
    two.join();
    three.join();
    const auto readerStore = open(HistoryStore::Access::Read);
    const auto check = readerStore->verifyChain();
    ASSERT_TRUE(check) << readerStore->error();
    EXPECT_TRUE(check->intact) << check->table << " " << check->id << ": " << check->reason;
    EXPECT_GE(check->records, 3 * kEach + 3 * 50 * 2) << "transfers, revisions and states";
    EXPECT_EQ(rows(where([&](HistoryFilter& f) { f.site = "hall-b"; })).size(),
              static_cast<std::size_t>(kEach));
    EXPECT_EQ(rows(where([&](HistoryFilter& f) { f.subNet = 1; })).size(),
              static_cast<std::size_t>(kEach));
    EXPECT_EQ(rows(where([&](HistoryFilter& f) { f.subNet = 2; })).size(),
              static_cast<std::size_t>(kEach));
}

TEST_P(Databases, TwoProcessesWriteOneFile) {
    constexpr int kEach = 100;
    std::vector<pid_t> children;
    for (int subNet : {3, 4}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child opens its own connection, possibly while the other creates the file.
            const auto writerStore = open(HistoryStore::Access::Write);
            HistoryStore& writer = *writerStore;
            int written = 0;
            for (int tries = 0; written < kEach && tries < 100 * kEach; ++tries) {
                written += writer.add(prepare(upload(written, subNet)), false) ? 1 : 0;
            }
            ::_exit(written == kEach ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(rows(where([&](HistoryFilter& f) { f.subNet = 3; })).size(),
              static_cast<std::size_t>(kEach));
    EXPECT_EQ(rows(where([&](HistoryFilter& f) { f.subNet = 4; })).size(),
              static_cast<std::size_t>(kEach));
    // Both sealed onto the one chain of their site, taking turns.
    const auto readerStore = open(HistoryStore::Access::Read);
    const auto check = readerStore->verifyChain();
    ASSERT_TRUE(check) << readerStore->error();
    EXPECT_TRUE(check->intact) << check->table << " " << check->id << ": " << check->reason;
}

// A file as the first version of the schema left it, with a unit's and an operator's transfer.
void writeVersion1(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    const char* sql = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE transfers(id INTEGER PRIMARY KEY, time TEXT NOT NULL, subnet INTEGER NOT NULL,
    caption TEXT NOT NULL, unit INTEGER NOT NULL, direction TEXT NOT NULL,
    started_by TEXT NOT NULL, name TEXT NOT NULL, path TEXT NOT NULL, size INTEGER,
    sha256 TEXT, stored INTEGER NOT NULL, outcome TEXT NOT NULL, error TEXT NOT NULL);
CREATE TABLE programs(sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, content BLOB NOT NULL,
    kept TEXT NOT NULL, last_sent TEXT NOT NULL);
INSERT INTO transfers VALUES(1, '2026-03-04T05:06:07.000Z', 1, 'Hall', 4, 'to-unit', 'unit',
    'A.WTX', '/p/A.WTX', NULL, NULL, 0, 'done', '');
INSERT INTO transfers VALUES(2, '2026-03-04T05:06:08.000Z', 1, 'Hall', 2, 'from-unit',
    'operator', 'B.WTX', '/p/B.WTX', NULL, NULL, 0, 'done', '');
PRAGMA user_version = 1;
)sql";
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}

int fileVersion(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &stmt, nullptr);
    const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return version;
}

TEST_F(Database, TheUserIsRecordedAndAnOlderFileIsUpgradedInPlace) {
    writeVersion1(db);
    // Reading changes nothing; the rows say what can be known of who asked.
    auto before = rows();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].user, "") << "an operator not recorded";
    EXPECT_EQ(before[1].user, "unit 4");
    EXPECT_EQ(fileVersion(db), 1);

    TransferRecord asked = transfer("C.WTX", "x", 60);
    asked.startedBy = StartedBy::Operator;
    asked.user = "anna";
    {
        const auto writerStore = open(HistoryStore::Access::Write);
        HistoryStore& writer = *writerStore;
        ASSERT_TRUE(writer.ok()) << writer.error();
        ASSERT_TRUE(writer.add(prepare(asked), false)) << writer.error();
    }
    EXPECT_EQ(fileVersion(db), kSchemaVersion);
    const auto after = rows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].name, "C.WTX");
    EXPECT_EQ(after[0].user, "anna");
    EXPECT_EQ(after[1].user, "");
    EXPECT_EQ(after[2].user, "unit 4");
    EXPECT_EQ(after[2].name, "A.WTX") << "the old rows stay as they were";
}

TEST_F(Database, OnlyARegularFileIsOpened) {
    const auto folder = dir / "folder.db";
    std::filesystem::create_directories(folder);
    const auto readerStore = openHistoryStore(folder.string(), HistoryStore::Access::Read);
    HistoryStore& reader = *readerStore;
    EXPECT_EQ(reader.error(), folder.string() + " is a folder, not a history database");
    EXPECT_FALSE(reader.query({}));

    // A writer would otherwise wait for ever for a FIFO's other end.
    const auto fifo = dir / "fifo.db";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto writerStore = openHistoryStore(fifo.string(), HistoryStore::Access::Write);
    HistoryStore& writer = *writerStore;
    EXPECT_EQ(writer.error(), fifo.string() + " is a FIFO, not a history database");
    EXPECT_FALSE(writer.add(prepare(transfer("P", "x")), false));
    EXPECT_FALSE(writer.busy());

    const auto missingStore =
        openHistoryStore((dir / "none.db").string(), HistoryStore::Access::Read);

    HistoryStore& missing = *missingStore;
    EXPECT_EQ(missing.error(), "no history database at " + (dir / "none.db").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
}

TEST_P(Databases, EveryRecordCarriesItsSiteAndIsFoundByIt) {
    {
        const auto a = open(HistoryStore::Access::Write, "hall-a");
        const auto b = open(HistoryStore::Access::Write, "hall-b");
        ASSERT_TRUE(a->add(prepare(transfer("A1", "a", 0)), false)) << a->error();
        ASSERT_TRUE(b->add(prepare(upload(1, 2)), false)) << b->error();
        ASSERT_TRUE(a->add(prepare(transfer("A2", "b", 2)), false)) << a->error();
    }
    const auto inB = rows(where([&](HistoryFilter& f) { f.site = "hall-b"; }));
    ASSERT_EQ(inB.size(), 1u);
    EXPECT_EQ(inB[0].site, "hall-b");
    EXPECT_EQ(rows(where([&](HistoryFilter& f) { f.site = "hall-a"; })).size(), 2u);
    EXPECT_TRUE(rows(where([&](HistoryFilter& f) { f.site = "hall"; })).empty());
    const auto reader = open(HistoryStore::Access::Read);
    RevisionFilter revisionsOfB;
    revisionsOfB.site = "hall-b";
    ASSERT_EQ(reader->revisions(revisionsOfB)->size(), 1u);
    EXPECT_EQ(reader->revisions({})->front().site, "hall-b");
    revisionsOfB.site = "hall-a";
    EXPECT_TRUE(reader->revisions(revisionsOfB)->empty());
    EXPECT_TRUE(reader->verifyChain()->intact) << "one chain per site";

    // The site's chain: a record moved to another site no longer fits either.
    sql("UPDATE transfers SET site = 'hall-b' WHERE name = 'A1'");
    const auto check = open(HistoryStore::Access::Read)->verifyChain();
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->intact);
    EXPECT_EQ(check->table, "transfers");
}

TEST_P(Databases, NamesInAnEightBitCodePageAreKept) {
    const auto writer = open(HistoryStore::Access::Write);
    TransferRecord r = transfer("M\xDCHLE.WTX", "x");
    r.error = std::string("cut\0off", 7);
    ASSERT_TRUE(writer->add(prepare(r), false)) << writer->error();
    const HistoryRow row = rows().front();
    if (backend == Backend::Postgres) {
        // The server keeps UTF-8 only: the bytes are taken as Latin-1.
        EXPECT_EQ(row.name, "M\xC3\x9CHLE.WTX");
        EXPECT_EQ(row.error, "cut\xE2\x90\x80off");
    } else {
        EXPECT_EQ(row.name, "M\xDCHLE.WTX");
    }
    EXPECT_TRUE(open(HistoryStore::Access::Read)->verifyChain()->intact);
}

TEST_P(Databases, TheHostNameIsTheSiteUnlessOneIsGiven) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const auto writer = openHistoryStore(location, HistoryStore::Access::Write);
    ASSERT_TRUE(writer->add(prepare(transfer("P", "x")), false)) << writer->error();
    EXPECT_EQ(rows().front().site, host);
}

TEST(ServerLocation, ThePasswordIsNeverShown) {
    EXPECT_TRUE(isServerLocation("postgresql://dnc@db.plant/history"));
    EXPECT_TRUE(isServerLocation("postgres:///history?host=/run/postgresql"));
    EXPECT_FALSE(isServerLocation("/var/lib/dnc/postgresql://x"));
    EXPECT_FALSE(isServerLocation("history.db"));
    EXPECT_EQ(maskedLocation("postgresql://dnc:s3cr%40t@db.plant:5433/history"),
              "postgresql://dnc:***@db.plant:5433/history");
    EXPECT_EQ(
        maskedLocation("postgres://db.plant/history?user=dnc&password=s3cret&sslmode=require"),
        "postgres://db.plant/history?user=dnc&password=***&sslmode=require");
    EXPECT_EQ(maskedLocation("postgresql://dnc@db.plant/history"),
              "postgresql://dnc@db.plant/history");
    EXPECT_EQ(maskedLocation("/srv/a:b@c/history.db"), "/srv/a:b@c/history.db");
    EXPECT_EQ(withoutSecret("password s3cr@t or s3cr%40t", "s3cr@t"), "password *** or ***");

    // A server that cannot be reached: the message names it, without the password.
    for (const std::string uri :
         {"postgresql://dnc:s3cret@/history?host=/nonexistent-ferix&connect_timeout=2",
          "postgresql:///history?host=/nonexistent-ferix&password=s3cret",
          "postgresql://dnc:s3cret@[bad"}) {
        for (const auto access : {HistoryStore::Access::Read, HistoryStore::Access::Write}) {
            const auto store = openHistoryStore(uri, access, "hall-a");
            EXPECT_FALSE(store->ok());
            EXPECT_EQ(store->error().find("s3cret"), std::string::npos) << store->error();
            EXPECT_NE(store->error().find("***"), std::string::npos) << store->error();
            EXPECT_FALSE(store->add(prepare(Database::record("P", "x", 0, 1)), false));
            EXPECT_EQ(store->error().find("s3cret"), std::string::npos) << store->error();
        }
    }
}

}  // namespace
