// How the message store behaves when SQLite refuses a record, when the database cannot be
// written for a while, and when another connection reads the file at the same time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "store_fixture.hpp"
#include "test_support/wait_until.hpp"

namespace {

using namespace tarnwick_test;

/// While alive, remembers the last SQLite connection opened in this process (SQLite runs every
/// registered auto-extension on each new connection), so a test can give the store's own
/// connection a limit, as a smaller build of SQLite or a full disk would.
class OpenedConnections {
 public:
  OpenedConnections() {
    last() = nullptr;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&remember));
  }
  ~OpenedConnections() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&remember));
    last() = nullptr;
  }
  OpenedConnections(const OpenedConnections&) = delete;
  OpenedConnections& operator=(const OpenedConnections&) = delete;

  sqlite3* last_opened() const { return last(); }

 private:
  static int remember(sqlite3* connection, char**, const sqlite3_api_routines*) {
    last() = connection;
    return SQLITE_OK;
  }
  static sqlite3*& last() {
    static sqlite3* connection = nullptr;
    return connection;
  }
};

int64_t pragma_value(sqlite3* connection, const std::string& pragma) {
  const auto statement = tarnwick::sqlite::prepare(connection, ("PRAGMA " + pragma).c_str());
  return sqlite3_step(statement.get()) == SQLITE_ROW ? sqlite3_column_int64(statement.get(), 0)
                                                     : -1;
}

std::vector<std::string> numbered_topics(int first, int last) {
  std::vector<std::string> topics;
  for (int index = first; index <= last; ++index) {
    topics.push_back("/t" + std::to_string(index));
  }
  return topics;
}

class StoreFailureTest : public DatabaseManagerTest {
 protected:
  void SetUp() override {
    const OpenedConnections connections;
    ASSERT_TRUE(store_.init(db_path(), 3600));
    own_ = connections.last_opened();
    ASSERT_NE(own_, nullptr);
  }

  /// Write attempts so far: each logs its "Flushing ... into local database" line first.
  size_t write_attempts() const { return logs_.lines_with("messages into local database").size(); }

  DatabaseManager store_{manual_clock()};
  sqlite3* own_ = nullptr;  ///< the store's own connection
};

struct RefusalCase {
  const char* name;
  /// Makes the database refuse the record "/bad" (given the store's own connection).
  std::function<void(RawDatabase&, sqlite3*)> prepare;
  std::function<MessageCache()> bad_record;
  const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedRecordTest : public StoreFailureTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRecordTest, a_refused_record_is_dropped_alone_and_the_others_are_written) {
  RawDatabase raw(db_path());
  GetParam().prepare(raw, own_);

  for (int index = 0; index < 20; ++index) {
    if (index == 10) {
      ASSERT_TRUE(store_.insert_message(GetParam().bad_record()));
    }
    ASSERT_TRUE(store_.insert_message(record("/t" + std::to_string(index), now_seconds())));
  }
  EXPECT_EQ(topics_of(store_.get_all_messages()), numbered_topics(0, 19));

  const auto errors = logs_.lines_with("[ERROR] ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("/bad"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(GetParam().reason), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedRecordTest,
    ::testing::Values(
        RefusalCase{"a NaN timestamp, stored as NULL", [](RawDatabase&, sqlite3*) {},
                    [] { return record("/bad", std::numeric_limits<double>::quiet_NaN()); },
                    "NOT NULL constraint failed: messages.timestamp"},
        RefusalCase{
            "a text over the length limit",
            [](RawDatabase&, sqlite3* store) { sqlite3_limit(store, SQLITE_LIMIT_LENGTH, 100000); },
            [] {
              MessageCache big = record("/bad", now_seconds());
              big.message = "\"" + std::string(200000, 'x') + "\"";
              return big;
            },
            "string or blob too big"},
        RefusalCase{"a rule of the database",
                    [](RawDatabase& raw, sqlite3*) {
                      raw.exec(
                          "CREATE TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.topic = "
                          "'/bad' BEGIN SELECT RAISE(ABORT, 'refused by a rule'); END;");
                    },
                    [] { return record("/bad", now_seconds()); }, "refused by a rule"}));

TEST_F(StoreFailureTest, one_nan_record_before_150_good_ones_costs_only_itself) {
  ASSERT_TRUE(store_.insert_message(record("/nan", std::numeric_limits<double>::quiet_NaN())));
  for (int index = 0; index < 150; ++index) {
    ASSERT_TRUE(store_.insert_message(record("/t" + std::to_string(index), now_seconds())));
  }

  EXPECT_EQ(topics_of(store_.get_all_messages()), numbered_topics(0, 149));
  EXPECT_EQ(logs_.lines_with("[ERROR] ").size(), 1u);
  EXPECT_EQ(logs_.lines_with("/nan").size(), 1u);
}

TEST_F(StoreFailureTest, a_full_disk_in_the_middle_of_a_write_keeps_the_whole_cache) {
  const auto padded = [](int index) {
    MessageCache message = record("/t" + std::to_string(index), now_seconds());
    message.message = "\"" + std::string(1000, 'p') + "\"";
    return message;
  };
  ASSERT_TRUE(store_.insert_message(padded(0)));  // written at once
  ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));
  // Room for a few of the next hundred records only.
  const int64_t pages = pragma_value(own_, "page_count");
  ASSERT_EQ(pragma_value(own_, "max_page_count = " + std::to_string(pages + 4)), pages + 4);

  for (int index = 1; index < 100; ++index) {
    ASSERT_TRUE(store_.insert_message(padded(index)));
  }
  EXPECT_TRUE(store_.insert_message(padded(100)));  // the writer's attempt fails
  EXPECT_TRUE(wait_for_log("Failed to insert message: database or disk is full"));
  // A read waits for the writer to be done with the connection, and writes nothing while the
  // failed write is recent.
  EXPECT_EQ(topics_of(store_.get_all_messages()), numbered_topics(0, 0));
  RawDatabase raw(db_path());
  EXPECT_EQ(raw.count(), 1);
  EXPECT_EQ(logs_.lines_with("[ERROR] ").size(), 1u);

  ASSERT_GT(pragma_value(own_, "max_page_count = 1000000"), pages + 4);
  set_clock(1005s + 1ns);
  EXPECT_TRUE(store_.insert_message(padded(101)));
  EXPECT_TRUE(wait_for_log("Successfully inserted 101 messages into database"));
  EXPECT_EQ(raw.topics_by_id(), numbered_topics(0, 101));
}

TEST_F(StoreFailureTest, after_a_failed_write_the_next_attempt_waits_for_the_flush_interval) {
  RawDatabase other(db_path());
  other.exec("BEGIN EXCLUSIVE;");

  EXPECT_TRUE(store_.insert_message(record("/t0", now_seconds())));  // the write fails at 1000 s
  ASSERT_TRUE(wait_for_log("Failed to insert message"));
  for (int index = 1; index <= 250; ++index) {  // over 100 cached: still only cached
    EXPECT_TRUE(store_.insert_message(record("/t" + std::to_string(index), now_seconds())));
  }
  store_.get_all_messages();  // neither does a read write them
  set_clock(1005s);
  EXPECT_TRUE(store_.insert_message(record("/t251", now_seconds())));
  EXPECT_EQ(write_attempts(), 1u);
  EXPECT_EQ(logs_.lines_with("Failed to insert message").size(), 1u);

  set_clock(1005s + 1ns);
  EXPECT_TRUE(store_.insert_message(record("/t252", now_seconds())));
  EXPECT_TRUE(wait_for_log("Failed to insert message", 2));
  EXPECT_EQ(write_attempts(), 2u);

  other.exec("COMMIT;");
  EXPECT_TRUE(store_.insert_message(record("/t253", now_seconds())));  // 1 ns after the failure
  EXPECT_TRUE(store_.get_all_messages().empty());                      // nor does this read
  EXPECT_EQ(other.count(), 0);
  set_clock(1010s + 2ns);
  EXPECT_TRUE(store_.insert_message(record("/t254", now_seconds())));
  EXPECT_TRUE(wait_for_log("Successfully inserted 255 messages into database"));
  EXPECT_EQ(other.topics_by_id(), numbered_topics(0, 254));
  EXPECT_EQ(write_attempts(), 3u);
}

TEST_F(StoreFailureTest, records_of_a_failed_write_go_back_before_those_that_arrived_meanwhile) {
  RawDatabase other(db_path());
  other.exec("BEGIN EXCLUSIVE;");
  const double stamp = now_seconds();  // one stamp: the read orders them by row id
  EXPECT_TRUE(store_.insert_message(record("/t0", stamp)));
  // The writer has taken /t0 and waits up to 250 ms for the lock; these arrive meanwhile.
  ASSERT_TRUE(wait_for_log("Flushing 1 messages into local database"));
  for (int index = 1; index <= 50; ++index) {
    EXPECT_TRUE(store_.insert_message(record("/t" + std::to_string(index), stamp)));
  }
  ASSERT_TRUE(wait_for_log("Failed to insert message: database is locked"));
  other.exec("COMMIT;");

  set_clock(1005s + 1ns);
  EXPECT_EQ(topics_of(store_.get_all_messages()), numbered_topics(0, 50));
  EXPECT_EQ(logs_.lines_with("Successfully inserted 51 messages into database").size(), 1u);
}

struct ReaderCase {
  const char* name;
  std::function<bool(DatabaseManager&)> operation;
  int64_t rows_after;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class BriefReaderTest : public StoreFailureTest,
                        public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(BriefReaderTest, the_store_waits_for_a_brief_reader_instead_of_failing) {
  RawDatabase reader(db_path());
  reader.fill(3, now_seconds());
  auto open_read = reader.begin_read();
  // The reader finishes once the store is seen waiting for it (holding the pending lock).
  std::thread finish_read([&open_read, path = db_path()] {
    RawDatabase probe(path);
    test_support::wait_until([&probe] { return probe.read_is_refused(); }, 5000ms);
    open_read.reset();
  });

  const bool result = GetParam().operation(store_);
  EXPECT_TRUE(wait_for_rows(GetParam().rows_after));  // an insert's write runs on the writer
  finish_read.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(logs_.lines_with("[ERROR] ").empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, BriefReaderTest,
                         ::testing::Values(ReaderCase{"a write of the cache",
                                                      [](DatabaseManager& store) {
                                                        return store.insert_message(
                                                            record("/t", now_seconds()));
                                                      },
                                                      4},
                                           ReaderCase{"the deletion of a delivered batch",
                                                      [](DatabaseManager& store) {
                                                        return store.remove_messages(
                                                            with_ids(1, 2));
                                                      },
                                                      1}));

}  // namespace
