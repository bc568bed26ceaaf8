// The message store's bounded batch read, and the expiry step it shares with get_all_messages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store_fixture.hpp"

namespace {

using namespace tarnwick_test;

/// A record whose `message` text is exactly `bytes` long.
MessageCache sized(const std::string& topic, size_t bytes, double timestamp) {
  // Only the message text is resized, while topic, datatype and timestamp stay as record() builds
  // them.
  MessageCache message = record(topic, timestamp);
  message.message = std::string(bytes, 'm');
  return message;
}

class BatchTest : public DatabaseManagerTest {
 protected:
  void SetUp() override {
    // init runs before the raw connection opens, so the file and table exist when RawDatabase
    // attaches.
    ASSERT_TRUE(store_.init(db_path(), 3600));
    // The raw connection can only be made after init in SetUp, so it is held by pointer rather
    // than built with the fixture.
    raw_ = std::make_unique<RawDatabase>(db_path());
  }

  /// Stores records of the given message sizes, "/r0" oldest, one second apart.
  void store_sized(const std::vector<size_t>& sizes) {
    // Stamps 100 s in the past keep every record well inside the 3600 s expiry.
    const double first = now_seconds() - 100;
    for (size_t index = 0; index < sizes.size(); ++index) {
      // add writes straight to the file and bypasses the store's cache.
      raw_->add(
          sized("/r" + std::to_string(index), sizes[index], first + static_cast<double>(index)));
    }
  }

  DatabaseManager store_{manual_clock()};
  std::unique_ptr<RawDatabase> raw_;
};

struct LimitCase {
  const char* name;
  std::vector<size_t> sizes;  // message bytes of "/r0", "/r1", ... oldest first
  // Upper bound on the number of records in one batch.
  size_t max_records;
  // Upper bound on the summed message bytes in one batch.
  size_t max_message_bytes;
  std::vector<std::string> expected;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class BatchLimitTest : public BatchTest, public ::testing::WithParamInterface<LimitCase> {};

// A batch stops before the first record that would push it past either limit. A record larger than
// the byte limit is returned alone when it is the oldest.
TEST_P(BatchLimitTest, a_batch_holds_the_oldest_records_within_both_limits) {
  store_sized(GetParam().sizes);
  const auto batch =
      store_.get_messages_batch(GetParam().max_records, GetParam().max_message_bytes);
  EXPECT_EQ(topics_of(batch), GetParam().expected);
  // Reading a batch leaves every row in place, and callers delete with remove_messages.
  EXPECT_EQ(raw_->count(), static_cast<int64_t>(GetParam().sizes.size()));  // reading deletes none
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BatchLimitTest,
    ::testing::Values(
        LimitCase{"count", {10, 10, 10, 10, 10}, 3, 1000, {"/r0", "/r1", "/r2"}},
        LimitCase{"bytes", {100, 100, 100, 100}, 10, 250, {"/r0", "/r1"}},
        LimitCase{
            "bytes exactly at the limit", {100, 100, 100, 100}, 10, 300, {"/r0", "/r1", "/r2"}},
        LimitCase{"count before bytes", {100, 100, 100}, 2, 1000, {"/r0", "/r1"}},
        LimitCase{"an oversized first record alone", {1000, 10, 10}, 10, 500, {"/r0"}},
        LimitCase{"an oversized record waits for the next batch", {10, 1000, 10}, 10, 500, {"/r0"}},
        LimitCase{"fewer records than the limits", {10, 10}, 10, 1000, {"/r0", "/r1"}},
        LimitCase{"no records asked for", {10, 10}, 0, 1000, {}}));

TEST_F(BatchTest, successive_batches_drain_the_backlog_oldest_first) {
  store_sized({10, 10, 1000, 10, 10});
  std::vector<std::vector<std::string>> batches;
  // The loop ends on the first empty batch, which comes only once every row has been removed.
  for (auto batch = store_.get_messages_batch(2, 500); !batch.empty();
       batch = store_.get_messages_batch(2, 500)) {
    batches.push_back(topics_of(batch));
    ASSERT_TRUE(store_.remove_messages(batch));
  }
  // The 1000-byte "/r2" comes alone as the oldest record of its batch, and the small records
  // around it pair up.
  const std::vector<std::vector<std::string>> expected = {{"/r0", "/r1"}, {"/r2"}, {"/r3", "/r4"}};
  EXPECT_EQ(batches, expected);
  EXPECT_EQ(raw_->count(), 0);
}

TEST_F(BatchTest, records_come_in_timestamp_order_with_their_row_ids) {
  const double now = now_seconds();
  const int64_t newest = raw_->add(record("/newest", now - 1));
  const int64_t oldest = raw_->add(record("/oldest", now - 30));
  const int64_t tie_first = raw_->add(record("/tie_first", now - 20));
  // Equal timestamps come back in row-id order, which here is insertion order.
  const int64_t tie_second = raw_->add(record("/tie_second", now - 20));

  const auto batch = store_.get_messages_batch(10, 100000);
  ASSERT_EQ(batch.size(), 4u);
  EXPECT_EQ(topics_of(batch),
            (std::vector<std::string>{"/oldest", "/tie_first", "/tie_second", "/newest"}));
  EXPECT_EQ((std::vector<int64_t>{batch[0].id, batch[1].id, batch[2].id, batch[3].id}),
            (std::vector<int64_t>{oldest, tie_first, tie_second, newest}));
  EXPECT_EQ(batch[0].message, R"({"data":"/oldest"})");
  EXPECT_EQ(batch[0].datatype, "std_msgs/msg/String");
  EXPECT_DOUBLE_EQ(batch[0].timestamp, now - 30);
}

TEST_F(BatchTest, the_cache_is_written_before_the_batch_is_read) {
  ASSERT_TRUE(store_.insert_message(record("/a", now_seconds())));  // written at once
  ASSERT_TRUE(wait_for_log("Successfully inserted 1 messages into database"));
  for (const char* topic : {"/b", "/c"}) {
    ASSERT_TRUE(store_.insert_message(record(topic, now_seconds())));
  }
  ASSERT_EQ(raw_->count(), 1);  // the others wait in the cache

  const auto batch = store_.get_messages_batch(10, 100000);
  EXPECT_EQ(topics_of(batch), (std::vector<std::string>{"/a", "/b", "/c"}));
  // The two cached records get ids 2 and 3 when the read flushes them.
  EXPECT_EQ(batch[2].id, 3);
  EXPECT_EQ(logs_.lines_with("Flushing 2 cached messages to database").size(), 1u);
  EXPECT_EQ(logs_.lines_with("Retrieved 3 messages from database, 0 expired").size(), 1u);
}

TEST_F(BatchTest, expired_records_are_deleted_before_the_oldest_are_returned) {
  const double now = now_seconds();
  for (const char* topic : {"/expired1", "/expired2", "/expired3"}) {
    raw_->add(record(topic, now - 7200));
  }
  raw_->add(record("/fresh1", now - 60));
  raw_->add(record("/fresh2", now - 30));

  // The three expired rows are deleted first, and the 1-record limit then returns only the older
  // fresh record.
  EXPECT_EQ(topics_of(store_.get_messages_batch(1, 100000)), std::vector<std::string>{"/fresh1"});
  // The two fresh rows remain, since the batch read deletes only expired rows.
  EXPECT_EQ(raw_->count(), 2);
  EXPECT_EQ(logs_.lines_with("Retrieved 1 messages from database, 3 expired").size(), 1u);
  EXPECT_EQ(logs_.lines_with("Removing 3 expired messages").size(), 1u);
  // Three expired rows are under the 500 threshold, so they go in one batch delete.
  EXPECT_EQ(logs_.lines_with("Successfully deleted 3 messages in batch").size(), 1u);
}

struct Getter {
  const char* name;
  // Either read path, so one test body covers the expiry step that both reads share.
  std::function<std::vector<MessageCache>(DatabaseManager&)> read;
};

void PrintTo(const Getter& g, std::ostream* out) { *out << g.name; }

class ExpiryChunkTest : public BatchTest, public ::testing::WithParamInterface<Getter> {};

TEST_P(ExpiryChunkTest, more_than_500_expired_rows_go_in_chunks_with_progress_lines) {
  // 1200 rows an hour past expiry push the expiry deletion onto the row-by-row path with progress
  // lines.
  raw_->fill(1200, now_seconds() - 7200);
  raw_->add(record("/fresh", now_seconds()));

  EXPECT_EQ(topics_of(GetParam().read(store_)), std::vector<std::string>{"/fresh"});
  EXPECT_EQ(raw_->count(), 1);
  EXPECT_EQ(logs_.lines_with("Retrieved 1 messages from database, 1200 expired").size(), 1u);
  EXPECT_EQ(logs_.lines_with("Removing 1200 expired messages").size(), 1u);
  const auto info = logs_.lines_with("[ INFO] ");
  // Two progress lines at 500 and 1000, then one completion line.
  ASSERT_EQ(info.size(), 3u);
  EXPECT_NE(info[0].find("Processed 500/1200 messages"), std::string::npos) << info[0];
  EXPECT_NE(info[1].find("Processed 1000/1200 messages"), std::string::npos) << info[1];
  EXPECT_NE(info[2].find("Deletion operation completed, success: yes, processed 1200/1200"),
            std::string::npos)
      << info[2];
}

INSTANTIATE_TEST_SUITE_P(Getters, ExpiryChunkTest,
                         ::testing::Values(Getter{"get_all_messages",
                                                  [](DatabaseManager& store) {
                                                    return store.get_all_messages();
                                                  }},
                                           Getter{"get_messages_batch", [](DatabaseManager& store) {
                                                    return store.get_messages_batch(10, 100000);
                                                  }}));

TEST_F(DatabaseManagerTest, init_adds_the_timestamp_index_to_a_database_made_without_it) {
  {
    RawDatabase old_file(db_path());
    // A table made with the same columns but no timestamp index, as an existing file might have.
    old_file.exec(
        "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT,topic TEXT NOT NULL,message "
        "TEXT NOT NULL,datatype TEXT NOT NULL,timestamp REAL NOT NULL);");
    old_file.add(record("/kept", now_seconds()));
  }
  DatabaseManager store(manual_clock());
  ASSERT_TRUE(store.init(db_path(), 3600));

  RawDatabase raw(db_path());
  // The index must exist, be named messages_timestamp and cover the timestamp column.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM pragma_index_info('messages_timestamp') WHERE "
                      "name = 'timestamp';"),
            1);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                      "'messages' AND name = 'messages_timestamp';"),
            1);
  EXPECT_EQ(topics_of(store.get_messages_batch(10, 100000)), std::vector<std::string>{"/kept"});
  // Adding the index to an existing file raises no warning, and the existing row is still read
  // back.
  EXPECT_TRUE(logs_.lines_with("[ WARN] ").empty());
}

}  // namespace
