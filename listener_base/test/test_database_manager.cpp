/*
 * Exercises the SQLite-backed message store through its public calls, with a second raw connection
 * (RawDatabase) checking what actually reached the file and a log capture checking what was
 * reported. Most tests drive a manual clock that starts at 1000 s, so the store's write timing can
 * be stepped exactly. The write rules tested here are that the first insert writes at once and
 * later inserts are cached until 100 are waiting or more than 5 s have passed since the last
 * write. Reads flush the cache, delete expired rows and return the rest oldest first. Deletions
 * run as one batch up to 500 ids and row by row above that.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "store_fixture.hpp"
#include "test_support/wait_until.hpp"

namespace {

using namespace tarnwick_test;

TEST_F(DatabaseManagerTest, init_creates_parent_directories_and_the_messages_table) {
  // Both intermediate directories "a" and "b" are absent before init, so success here shows init
  // creates them.
  const std::string path = dir_.file("a/b/store.db");
  DatabaseManager store;
  ASSERT_TRUE(store.init(path, 3600));

  struct stat info {};
  // stat returns 0 only if the path exists, and S_ISDIR then shows it is a directory rather than a
  // file.
  ASSERT_EQ(stat(dir_.file("a/b").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  RawDatabase raw(path);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                      "name='messages';"),
            1);
  // Without a query, count() gives the number of rows in messages, so the new table starts empty.
  EXPECT_EQ(raw.count(), 0);
}

TEST_F(DatabaseManagerTest, a_second_store_on_the_same_file_finds_the_table_and_its_rows) {
  {
    // The first store goes out of scope before the second opens the file, so its row is on disk by
    // then.
    DatabaseManager first(manual_clock());
    ASSERT_TRUE(first.init(db_path(), 3600));
    ASSERT_TRUE(first.insert_message(record("/kept", now_seconds())));
  }
  DatabaseManager second(manual_clock());
  ASSERT_TRUE(second.init(db_path(), 3600));
  const auto records = second.get_all_messages();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].topic, "/kept");
}

TEST_F(DatabaseManagerTest, a_store_whose_database_cannot_be_opened_fails_every_call_safely) {
  DatabaseManager store(manual_clock());
  // Opening fails, but the object stays usable, and each later call must return false or empty.
  EXPECT_FALSE(store.init(dir_.path(), 3600));  // a directory is no database file

  EXPECT_FALSE(store.insert_message(record("/t", now_seconds())));
  EXPECT_TRUE(store.get_all_messages().empty());
  // Two ids take the batch path and 501 take the row-by-row path, so both deletion routes are
  // checked against a closed database.
  EXPECT_FALSE(store.remove_messages(with_ids(1, 2)));
  EXPECT_FALSE(store.remove_messages(with_ids(1, 501)));
  EXPECT_FALSE(store.remove_message(with_ids(1, 1)[0]));
  // Every error line must be one of the "database is not open" lines, so no call fails in some
  // other way.
  EXPECT_EQ(logs_.lines_with("[ERROR] ").size(), logs_.lines_with("database is not open").size());
  EXPECT_FALSE(logs_.lines_with("Failed to begin transaction: database is not open").empty());
}

TEST_F(DatabaseManagerTest, the_first_insert_writes_at_once_and_later_ones_wait_for_100_records) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());

  // With no earlier write, this insert is flushed at once by the writer, and the log line marks
  // its completion.
  ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));
  EXPECT_EQ(raw.count(), 1);

  for (int index = 1; index < 100; ++index) {
    ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  }
  // Each of these 99 inserts stays in the cache, since neither 100 waiting records nor 5 s have
  // been reached on the frozen clock.
  EXPECT_EQ(raw.count(), 1);
  // Each cached insert logs the cache size once, and only the last reports 99.
  EXPECT_EQ(logs_.lines_with("message cache size: ").size(), 99u);
  EXPECT_EQ(logs_.lines_with("message cache size: 99").size(), 1u);

  // The 100th wakes the writer, which writes all of them: none was written alone before.
  ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  ASSERT_TRUE(wait_for_log("Successfully inserted 100 messages into database"));
  // 1 written earlier plus 100 in this flush gives 101.
  EXPECT_EQ(raw.count(), 101);
  EXPECT_EQ(logs_.lines_with("Flushing 100 messages into local database").size(), 1u);
}

struct IntervalCase {
  // Time added to the manual clock's 1000 s, where the first write happened.
  std::chrono::nanoseconds since_last_write;
  // Whether the second insert is expected to reach the file without another write.
  bool written;
};

// gtest uses this to name each case readably in its output.
void PrintTo(const IntervalCase& c, std::ostream* out) {
  *out << c.since_last_write.count() << " ns after the last write -> "
       << (c.written ? "written" : "cached");
}

class FlushIntervalTest : public DatabaseManagerTest,
                          public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(FlushIntervalTest,
       writes_only_when_strictly_more_than_5_s_have_passed_since_the_last_write) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());
  ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));  // last write at 1000 s
  ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));

  // 1 s and exactly 5 s stay cached, while 5 s + 1 ns and 60 s write, so the boundary is a strict
  // greater-than.
  set_clock(1000s + GetParam().since_last_write);
  ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  if (GetParam().written) {
    // Waiting for two rows rather than a log line confirms the second record is on disk.
    EXPECT_TRUE(wait_for_rows(2));
  } else {
    // It stayed cached: the next write, an hour later, carries it along.
    set_clock(1000s + 1h);
    // The hour-later insert is well past 5 s, so it flushes the cached record with itself, giving
    // a write of 2.
    ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
    EXPECT_TRUE(wait_for_log("Successfully inserted 2 messages into database"));
  }
  // Written case: first plus second gives 2. Cached case: first, cached and hour-later record give
  // 3.
  EXPECT_EQ(raw.count(), GetParam().written ? 2 : 3);
}

INSTANTIATE_TEST_SUITE_P(Intervals, FlushIntervalTest,
                         ::testing::Values(IntervalCase{1s, false}, IntervalCase{5s, false},
                                           IntervalCase{5s + 1ns, true}, IntervalCase{60s, true}));

TEST_F(DatabaseManagerTest, the_interval_counts_from_the_last_successful_write) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());
  ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));
  // 4 s after the first write is still inside the 5 s window, so only the 100-record count can
  // trigger this flush.
  set_clock(1004s);
  for (int index = 0; index < 100; ++index) {  // the 100th cached record writes at 1004 s
    ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  }
  ASSERT_TRUE(wait_for_log("Successfully inserted 100 messages into database"));
  ASSERT_EQ(raw.count(), 101);

  // 1009 s is exactly 5 s after the count-triggered write at 1004 s, so it is not strictly more
  // and caches.
  set_clock(1009s);
  ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  set_clock(1009s + 1ns);
  // 1009 s + 1 ns is just over 5 s after 1004 s, so this write carries both records and gives 1 +
  // 100 + 2 = 103.
  ASSERT_TRUE(store.insert_message(record("/t", now_seconds())));
  // One write of both: the insert at 1009 s did not write.
  EXPECT_TRUE(wait_for_log("Successfully inserted 2 messages into database"));
  EXPECT_EQ(raw.count(), 103);
}

TEST_F(DatabaseManagerTest, get_all_messages_returns_cached_records_with_their_row_ids) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  const double stamp = now_seconds();
  // Row id 1 is taken by this record, so the two cached records flushed later must get 2 and 3.
  ASSERT_TRUE(store.insert_message(record("/a", stamp)));  // written at once
  ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));
  for (const char* topic : {"/b", "/c"}) {
    ASSERT_TRUE(store.insert_message(record(topic, stamp)));
  }

  // Reading first flushes the two cached records, which the "Flushing 2 cached messages" line
  // confirms.
  const auto records = store.get_all_messages();
  ASSERT_EQ(records.size(), 3u);
  for (size_t index = 0; index < records.size(); ++index) {
    // Ids run 1, 2, 3 in insert order because the flushed records follow the directly written one.
    EXPECT_EQ(records[index].id, static_cast<int64_t>(index) + 1);
  }
  EXPECT_EQ(records[1].topic, "/b");
  EXPECT_EQ(records[1].message, R"({"data":"/b"})");
  EXPECT_EQ(records[1].datatype, "std_msgs/msg/String");
  EXPECT_DOUBLE_EQ(records[1].timestamp, stamp);
  EXPECT_EQ(logs_.lines_with("Flushing 2 cached messages to database").size(), 1u);
  EXPECT_EQ(logs_.lines_with("Retrieved 3 messages from database, 0 expired").size(), 1u);
}

TEST_F(DatabaseManagerTest, records_come_back_in_ascending_timestamp_order) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  const double now = now_seconds();
  for (const auto& [topic, age] :
       {std::pair{"/middle", 20.0}, {"/newest", 10.0}, {"/oldest", 30.0}, {"/late", 0.25}}) {
    ASSERT_TRUE(store.insert_message(record(topic, now - age)));
  }

  const auto records = store.get_all_messages();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].topic, "/oldest");
  EXPECT_EQ(records[1].topic, "/middle");
  EXPECT_EQ(records[2].topic, "/newest");
  EXPECT_EQ(records[3].topic, "/late");
}

struct ExpiryCase {
  // Expiry age passed to init, in seconds.
  int64_t expire_secs;
  // Added to a whole-second epoch time, so 0.5 means half a second after that second began.
  double offset;  // timestamp relative to the current whole second
  // Whether the record survives the read. Otherwise the read deletes it.
  bool returned;
};

void PrintTo(const ExpiryCase& c, std::ostream* out) {
  *out << "expire " << c.expire_secs << " s, stamped " << c.offset << " s from the second -> "
       << (c.returned ? "returned" : "expired");
}

class ExpiryTest : public DatabaseManagerTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(ExpiryTest, records_at_or_before_the_cut_off_are_deleted_unreturned) {
  // The store reads the whole second itself; an attempt counts only when that second did not
  // change around it (a slow disk can stall a write for most of a second).
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Each attempt uses its own file so a retried attempt starts with an empty table.
    const std::string path = dir_.file("attempt" + std::to_string(attempt) + ".db");
    DatabaseManager store(manual_clock());
    ASSERT_TRUE(store.init(path, GetParam().expire_secs));
    RawDatabase raw(path);
    const tarnwick_test::LogCapture logs(tarnwick_test::test_log_dir());
    ASSERT_TRUE(test_support::wait_until(
        [] { return std::chrono::system_clock::now().time_since_epoch() % 1s < 200ms; }));
    const std::time_t second = std::time(nullptr);
    // One row stamped relative to the whole second that the store will also see, so the cut-off is
    // second minus expire_secs.
    raw.fill(1, static_cast<double>(second) + GetParam().offset);

    const auto records = store.get_all_messages();
    // If the second changed during the read, the store may have used a different cut-off, so this
    // attempt proves nothing and is retried.
    if (std::time(nullptr) != second) {
      continue;
    }
    EXPECT_EQ(records.size(), GetParam().returned ? 1u : 0u);
    EXPECT_EQ(raw.count(), GetParam().returned ? 1 : 0);
    EXPECT_EQ(logs.lines_with("Removing 1 expired messages").size(), GetParam().returned ? 0u : 1u);
    return;
  }
  FAIL() << "every attempt straddled a change of second";
}

INSTANTIATE_TEST_SUITE_P(CutOff, ExpiryTest,
                         ::testing::Values(ExpiryCase{3600, -3600.0, false},
                                           ExpiryCase{3600, -3599.5, true},
                                           ExpiryCase{3600, -7200.0, false},
                                           ExpiryCase{0, 0.0, false}, ExpiryCase{0, -5.0, false},
                                           ExpiryCase{0, 0.5, true}));

TEST_F(DatabaseManagerTest, remove_messages_deletes_up_to_500_records_in_one_batch) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());
  // 501 rows leave one behind after deleting ids 1 to 500, which shows the batch removed exactly
  // those ids.
  raw.fill(501, now_seconds());

  EXPECT_TRUE(store.remove_messages(with_ids(1, 500)));
  EXPECT_EQ(raw.count(), 1);
  // This form of count gives the query's first value, here the id of the single remaining row.
  EXPECT_EQ(raw.count("SELECT id FROM messages;"), 501);
  // Only the completion line is logged at INFO: the batch path writes no progress lines.
  EXPECT_EQ(logs_.lines_with("[ INFO] ").size(), 1u);
  EXPECT_EQ(logs_.lines_with("Successfully deleted 500 messages in batch").size(), 1u);
}

TEST_F(DatabaseManagerTest, remove_messages_deletes_more_than_500_records_row_by_row) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());
  raw.fill(1002, now_seconds());

  EXPECT_TRUE(store.remove_messages(with_ids(1, 501)));
  EXPECT_EQ(raw.count(), 501);
  // Ids 1 to 501 are gone, so the lowest remaining id is 502.
  EXPECT_EQ(raw.count("SELECT MIN(id) FROM messages;"), 502);
  const auto info = logs_.lines_with("[ INFO] ");
  ASSERT_EQ(info.size(), 2u);
  EXPECT_NE(info[0].find("Processed 500/501 messages"), std::string::npos);
  EXPECT_NE(info[1].find("Deletion operation completed, success: yes, processed 501/501 messages"),
            std::string::npos);
}

TEST_F(DatabaseManagerTest, remove_messages_logs_progress_after_every_500_rows) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());
  raw.fill(1200, now_seconds());

  EXPECT_TRUE(store.remove_messages(with_ids(1, 1200)));
  EXPECT_EQ(raw.count(), 0);
  // Progress lines appear at 500 and 1000. The completion line says "processed" in lower case and
  // is not matched here.
  EXPECT_EQ(logs_.lines_with("Processed ").size(), 2u);
  EXPECT_EQ(logs_.lines_with("Processed 1000/1200 messages").size(), 1u);
  EXPECT_EQ(logs_.lines_with("success: yes, processed 1200/1200 messages").size(), 1u);
}

TEST_F(DatabaseManagerTest, remove_messages_counts_ids_without_a_row_as_deleted) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  // Ids 7 and 8 and all 600 ids have no rows, yet both calls succeed and every id counts as
  // processed.
  EXPECT_TRUE(store.remove_messages(with_ids(7, 8)));
  EXPECT_TRUE(store.remove_messages(with_ids(1, 600)));
  EXPECT_EQ(logs_.lines_with("success: yes, processed 600/600 messages").size(), 1u);
}

TEST_F(DatabaseManagerTest, remove_messages_with_no_records_succeeds_and_logs_nothing) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  EXPECT_TRUE(store.remove_messages({}));
  // An empty list returns true before anything is logged.
  EXPECT_TRUE(logs_.lines().empty());
}

TEST_F(DatabaseManagerTest, row_by_row_deletion_stops_at_a_failure_and_keeps_what_it_deleted) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());
  raw.fill(700, now_seconds());
  // The trigger aborts the delete of row 600 only, so row-by-row deletion meets a failure partway
  // through.
  raw.exec(
      "CREATE TRIGGER guard BEFORE DELETE ON messages WHEN OLD.id = 600 "
      "BEGIN SELECT RAISE(ABORT, 'row 600 is protected'); END;");

  EXPECT_FALSE(store.remove_messages(with_ids(1, 700)));
  // Rows 1 to 599 stay deleted, and rows 600 to 700 remain, which is 101 rows.
  EXPECT_EQ(raw.count(), 101);
  EXPECT_EQ(raw.count("SELECT MIN(id) FROM messages;"), 600);
  EXPECT_EQ(logs_.lines_with("Failed to delete message ID 600: row 600 is protected").size(), 1u);
  EXPECT_EQ(logs_.lines_with("success: no, processed 599/700 messages").size(), 1u);
}

TEST_F(DatabaseManagerTest, remove_message_deletes_one_row_without_logging) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase raw(db_path());
  raw.fill(2, now_seconds());

  // with_ids(2, 2) holds just the record with id 2, so only row 1 should remain.
  EXPECT_TRUE(store.remove_message(with_ids(2, 2)[0]));
  EXPECT_EQ(raw.count("SELECT id FROM messages;"), 1);
  EXPECT_TRUE(logs_.lines().empty());
}

TEST_F(DatabaseManagerTest, a_database_locked_by_another_connection_keeps_records_cached) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  RawDatabase other(db_path());
  // An exclusive transaction on another connection blocks both the store's writes and its reads
  // until COMMIT.
  other.exec("BEGIN EXCLUSIVE;");

  // The insert itself only caches; the writer's attempt fails.
  EXPECT_TRUE(store.insert_message(record("/first", now_seconds())));
  EXPECT_TRUE(wait_for_log("Failed to insert message: database is locked"));
  EXPECT_TRUE(store.get_all_messages().empty());  // neither written nor readable yet

  other.exec("COMMIT;");
  set_clock(1005s + 1ns);  // the next write comes more than 5 s after the failed one
  const auto records = store.get_all_messages();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].topic, "/first");
}

TEST_F(DatabaseManagerTest, a_full_cache_drops_its_oldest_records_while_writes_fail) {
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));
  // Every failed write logs an error; the debug lines would double that.
  const PrivateLogDir private_log(dir_.file("logs"), tarnwick::LogLevel::ERROR);
  const tarnwick_test::LogCapture logs(dir_.file("logs"));
  RawDatabase other(db_path());
  other.exec("BEGIN EXCLUSIVE;");
  const double stamp = now_seconds();
  // limit + 1 records are cached in total ("/t0" to "/t<limit>"), one more than the cache holds.
  const size_t limit = DatabaseManager::kMaxCachedRecords;
  store.insert_message(record("/t0", stamp));
  // The writer's attempt fails; until 5 s later every insert only caches.
  ASSERT_TRUE(
      test_support::wait_until([&] { return !logs.lines_with("database is locked").empty(); }));
  for (size_t index = 1; index <= limit; ++index) {
    store.insert_message(record("/t" + std::to_string(index), stamp));
  }
  other.exec("COMMIT;");

  set_clock(1005s + 1ns);
  const auto records = store.get_all_messages();
  const size_t dropped = DatabaseManager::kRecordsDroppedWhenFull;
  // The overflow drops the oldest `dropped` records, "/t0" up to one below "/t<dropped>", leaving
  // limit + 1 − dropped.
  ASSERT_EQ(records.size(), limit + 1 - dropped);
  EXPECT_EQ(records.front().topic, "/t" + std::to_string(dropped));
  EXPECT_EQ(records.back().topic, "/t" + std::to_string(limit));
  const auto drops = logs.lines_with("oldest messages");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_NE(drops[0].find("[ERROR] "), std::string::npos);
  EXPECT_NE(drops[0].find("dropped the " + std::to_string(dropped) + " oldest messages"),
            std::string::npos);
}

TEST_F(DatabaseManagerTest, inserts_from_several_threads_all_arrive) {
  // The real clock is used here, so writes happen on the store's own timing while the threads
  // insert concurrently.
  DatabaseManager store;
  ASSERT_TRUE(store.init(db_path(), 3600));
  const double stamp = now_seconds();
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&store, stamp, thread] {
      for (int index = 0; index < 250; ++index) {
        store.insert_message(record("/thread" + std::to_string(thread), stamp));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // 4 threads each inserting 250 records give 1000, and the read flushes whatever is still cached.
  EXPECT_EQ(store.get_all_messages().size(), 1000u);
}

TEST_F(DatabaseManagerTest, destroying_the_store_writes_its_cache) {
  {
    DatabaseManager store(manual_clock());
    ASSERT_TRUE(store.init(db_path(), 3600));
    ASSERT_TRUE(store.insert_message(record("/a", now_seconds())));  // written at once
    ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));
    for (const char* topic : {"/b", "/c"}) {
      ASSERT_TRUE(store.insert_message(record(topic, now_seconds())));
    }
    // Only "/a" is on disk before the store is destroyed.
    ASSERT_EQ(RawDatabase(db_path()).count(), 1);
  }
  // After destruction "/b" and "/c" are present too, in insert order by id.
  EXPECT_EQ(RawDatabase(db_path()).topics_by_id(), (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST_F(DatabaseManagerTest, a_failed_write_at_destruction_is_logged_not_thrown) {
  RawDatabase other(db_path());
  other.exec("CREATE TABLE unrelated (x INTEGER);");
  {
    DatabaseManager store(manual_clock());
    ASSERT_TRUE(store.init(db_path(), 3600));
    ASSERT_TRUE(store.insert_message(record("/written", now_seconds())));
    ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));
    ASSERT_TRUE(store.insert_message(record("/cached", now_seconds())));
    // The lock is taken before the store's scope ends, so the destructor's flush of "/cached"
    // meets a locked database.
    other.exec("BEGIN EXCLUSIVE;");
  }
  other.exec("COMMIT;");
  // "/cached" is lost, and the destructor's failure appears as exactly one error line without an
  // exception escaping the scope.
  EXPECT_EQ(other.topics_by_id(), std::vector<std::string>{"/written"});
  EXPECT_EQ(logs_.lines_with("[ERROR] ").size(), 1u);
}

}  // namespace
