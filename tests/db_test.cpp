/*
 * Runs the database layer against a live server. It covers queries opened over SQL and posted back
 * as inserts or updates, parameters bound into SQL text, date text, field lookup, kept table
 * metadata, reads sent ahead and batches of statements sent in one round trip. DbTest recreates a
 * scratch database with three tables before each test and aims the layer's Connection at it, while
 * a separate AdminConnection sets up and reads back rows. Many tests read
 * connection.statements_sent() before and after an action to pin how many statements it costs.
 * BatchTest reuses the setup on the store's database and turns on multi_statements before
 * ExecuteBatch is used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/batch.h"
#include "db/connection.h"
#include "db/event_log.h"
#include "db/query.h"
#include "tests/service_fixture.h"

namespace quendrel::db {
namespace {

using quendrel::testing::AdminConnection;

// Default scratch database; the "no row matches" case opens its own AdminConnection on it, and the
// server error test expects this name inside the message.
constexpr const char* kDatabase = "quendrel_dbtest";

// Fixture shared by the database tests; SetUp can be called again to start over on empty tables,
// as PostCases does for each case.
class DbTest : public ::testing::Test {
 protected:
  // The database name is a parameter so BatchTest can run the same setup on the store's database.
  explicit DbTest(std::string database = kDatabase) : database_(std::move(database)) {}

  // Order matters: the database is recreated first, then the admin connection that creates the
  // tables, and only then is the layer's connection pointed at the result.
  void SetUp() override {
    quendrel::testing::RecreateDatabase(database_);
    admin = std::make_unique<AdminConnection>(database_);
    // keyed has an auto-increment key, a NOT NULL status defaulting to 'N' and a VARCHAR(10) name
    // used by the width tests; loose has no key, so its rows can only be found by their column
    // values; log_monitor receives the event log.
    admin->Exec(
        "CREATE TABLE keyed (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(10), "
        "price DECIMAL(10,2), status CHAR(1) NOT NULL DEFAULT 'N', born DATE, note TEXT);"
        "CREATE TABLE loose (a INT, b VARCHAR(20), c DOUBLE, d BLOB);"
        "CREATE TABLE log_monitor (codigo INT NOT NULL AUTO_INCREMENT PRIMARY KEY, data DATE, "
        "hora TIME, monitor VARCHAR(20), descricao TEXT)");
    quendrel::testing::PointAt(connection, database_);
  }

  const std::string database_;
  // Replaced on each SetUp call, so it always talks to the database just recreated.
  std::unique_ptr<AdminConnection> admin;
  // One Connection object lives through the whole test, including every repeated SetUp in
  // PostCases.
  Connection connection;
};

// Table-driven cases for Post: each opens `select`, runs `act`, then compares `check` read through
// the admin connection with `expected`, and with `error` set also requires that exact Error text.
TEST_F(DbTest, PostCases) {
  struct Case {
    const char* name;
    const char* arrange;  // statements run before
    const char* select;
    // Runs on the query already opened over `select`, so Edit and Append act on that result.
    std::function<void(Query&)> act;
    const char* check;  // query whose rows, joined, must equal `expected`
    const char* expected;
    const char* error;  // expected failure message, or nullptr
  };
  const std::vector<Case> cases = {
      {"insert through append", "", "select * from keyed",
       [](Query& q) {
         // The id column is left unset, so the auto-increment gives 1, status takes its default
         // 'N' and DECIMAL(10,2) shows 1.5 as 1.50.
         q.Append();
         q.FieldByName("name").SetString("ana");
         q.FieldByName("price").SetFloat(1.5);
         q.Post();
       },
       "select concat_ws('|', id, name, price, status) from keyed", "1|ana|1.50|N", nullptr},
      {"edit on an empty result inserts", "", "select * from keyed where id = 7",
       [](Query& q) {
         // Edit on a result with no rows still posts: the row goes in as an insert, so the table
         // ends with the one row 7|bia|N.
         q.Edit();
         q.FieldByName("id").SetInteger(7);
         q.FieldByName("name").SetString("bia");
         q.Post();
       },
       "select concat_ws('|', id, name, status) from keyed", "7|bia|N", nullptr},
      {"update by primary key", "insert into keyed(id, name) values (1, 'a'), (2, 'b')",
       "select id, name from keyed where id = 2",
       [](Query& q) {
         // Only the row with id 2 is open, so the update must be found by the key; row 1 keeps 'a'
         // and the names read "a,z".
         q.Edit();
         q.FieldByName("name").SetString("z");
         q.Post();
       },
       "select group_concat(name order by id) from keyed", "a,z", nullptr},
      {"update by every column of a table without a key",
       "insert into loose values (1, 'x', 0.5, 'blob'), (1, 'y', 0.5, 'blob')",
       "select * from loose where b = 'y'",
       [](Query& q) {
         // loose has no key and its two rows differ only in b, so the update must match on every
         // column; only the 'y' row changes, giving "x=0.5,y=2.25".
         q.Edit();
         q.FieldByName("c").SetFloat(2.25);
         q.Post();
       },
       "select group_concat(concat(b, '=', c) order by b) from loose", "x=0.5,y=2.25", nullptr},
      // A post keeps what an earlier post set in other columns, and the last post of a
      // column holds: each update finds its row by the values posted before it.
      {"a row posted three times keeps every post", "insert into loose values (1, 'x', 0.5, null)",
       "select a, b, c from loose",
       [](Query& q) {
         // Without the values of the earlier posts in its where clause, the second update would
         // look for c = 0.5 and find no row.
         q.Edit();
         q.FieldByName("c").SetFloat(2.25);
         q.Post();
         q.Edit();
         q.FieldByName("b").SetString("y");
         q.Post();
         // The fields read back what the posts set: "2.25" and "y" join to "2.25y".
         EXPECT_EQ(q.FieldByName("c").AsString() + q.FieldByName("b").AsString(), "2.25y");
         q.Edit();
         q.FieldByName("c").SetFloat(3.5);
         q.Post();
         EXPECT_EQ(q.FieldByName("c").AsString() + q.FieldByName("b").AsString(), "3.5y");
       },
       "select concat(b, '=', c) from loose", "y=3.5", nullptr},
      {"an added row edited after its post", "", "select * from keyed",
       [](Query& q) {
         // The row is inserted with an explicit id 3, then edited; the update must find that new
         // row, and the name set before the first post stays.
         q.Append();
         q.FieldByName("id").SetInteger(3);
         q.FieldByName("name").SetString("a");
         q.Post();
         q.Edit();
         q.FieldByName("price").SetFloat(1.5);
         q.Post();
         EXPECT_EQ(q.FieldByName("name").AsString(), "a");
       },
       "select concat_ws('|', id, name, price) from keyed", "3|a|1.50", nullptr},
      {"null takes the declared default", "", "select * from keyed",
       [](Query& q) {
         q.Append();
         // status is NOT NULL with a default: a NULL set on it must give the stored 'N' rather
         // than a refused insert.
         q.FieldByName("status").SetNull();
         q.Post();
       },
       "select status from keyed", "N", nullptr},
      {"same value still matches one row", "insert into keyed(id, price) values (1, 2.00)",
       "select id, price from keyed",
       [](Query& q) {
         q.Edit();
         // The stored value stays the same, yet Post raises no error, so the one-row check cannot
         // depend on the server reporting a changed row.
         q.FieldByName("price").SetFloat(2.001);  // the server rounds it back to 2.00
         q.Post();
       },
       "select price from keyed", "2.00", nullptr},
      {"no row matches", "insert into loose values (1, 'x', 1, null)", "select a, b from loose",
       [](Query& q) {
         q.Edit();
         // A separate connection changes b after the query read 'x', so an update matching on the
         // old b finds nothing; the check shows a still 1.
         AdminConnection(kDatabase).Exec("update loose set b = 'changed'");
         q.FieldByName("a").SetInteger(5);
         q.Post();
       },
       "select a from loose", "1",
       "0 record(s) updated. Only one record should have been updated."},
      {"two rows match", "insert into loose values (1, 'x', 1, null), (1, 'x', 1, null)",
       "select a, b, c from loose limit 1",
       [](Query& q) {
         // The two rows are identical and limit 1 opens only one, but an update by every column
         // reaches both; the error reports 2 and the check shows both set to 5.
         q.Edit();
         q.FieldByName("a").SetInteger(5);
         q.Post();
       },
       "select group_concat(a) from loose", "5,5",
       "2 record(s) updated. Only one record should have been updated."},
  };
  for (const Case& c : cases) {
    // Recreates the database and tables so no case sees rows left by the one before; the first
    // call repeats the fixture's own SetUp.
    SetUp();
    // Testing the first character skips cases with nothing to arrange.
    if (*c.arrange) admin->Exec(c.arrange);
    Query query(connection);
    query.SetSQL(c.select);
    query.Open();
    if (c.error != nullptr) {
      try {
        c.act(query);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        // A failed Post leaves the query in edit state, so the row can still be changed or
        // cancelled.
        EXPECT_EQ(query.State(), QueryState::kEdit) << c.name;
      }
    } else {
      c.act(query);
      // A successful act ends back in browse state.
      EXPECT_EQ(query.State(), QueryState::kBrowse) << c.name;
    }
    // The table is checked whether or not act threw, which is how the failing cases show what did
    // or did not reach the table.
    EXPECT_EQ(admin->Value(c.check), c.expected) << c.name;
  }
}

// A post that changes no value, and a Next after an Edit with no change, send no statement at all.
TEST_F(DbTest, PostWithoutChangeSendsNothing) {
  admin->Exec("insert into keyed(id, name) values (1, 'same')");
  Query query(connection);
  query.SetSQL("select * from keyed");
  query.Open();
  // Counted after Open, so only what Edit, Post and Next send is measured.
  const auto before = connection.statements_sent();
  query.Edit();
  // Same text as stored, so the field is not changed and Post has nothing to write.
  query.FieldByName("name").SetString("same");
  query.Post();
  query.Edit();
  query.Next();
  EXPECT_EQ(connection.statements_sent(), before);
}

// Next posts a pending edit before moving, while Close throws away an edit that was never posted.
TEST_F(DbTest, NextPostsAChangedRowAndCloseDropsIt) {
  admin->Exec("insert into keyed(id, name) values (1, 'a'), (2, 'b')");
  Query query(connection);
  query.SetSQL("select * from keyed order by id");
  query.Open();
  query.Edit();
  query.FieldByName("name").SetString("posted");
  query.Next();
  query.Edit();
  query.FieldByName("name").SetString("dropped");
  query.Close();
  // Row 1 got the edit that Next posted; row 2's edit was dropped by Close.
  EXPECT_EQ(admin->Value("select group_concat(name order by id) from keyed"), "posted,b");
}

// Disconnect closes the queries on the connection and discards their unposted edits; the stored
// name stays 'a'.
TEST_F(DbTest, DisconnectDropsAnUnpostedEdit) {
  admin->Exec("insert into keyed(id, name) values (1, 'a')");
  Query query(connection);
  query.SetSQL("select * from keyed");
  query.Open();
  query.Edit();
  query.FieldByName("name").SetString("lost");
  connection.Disconnect();
  EXPECT_FALSE(query.Active());
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(admin->Value("select name from keyed"), "a");
}

// name is VARCHAR(10): input is cut to ten characters, not ten bytes, so multi-byte letters and
// four-byte emoji keep ten whole characters.
TEST_F(DbTest, TextIsCutToTheFieldWidthByCharacters) {
  struct Case {
    const char* input;
    const char* stored;
  } cases[] = {
      {"abcdefghijkl", "abcdefghij"},
      {"ãéîõüçÁÉÍÓ--", "ãéîõüçÁÉÍÓ"},
      {"😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀"},
      {"short", "short"},
  };
  for (const Case& c : cases) {
    // Emptied on each pass so the check reads the only row.
    admin->Exec("delete from keyed");
    Query query(connection);
    query.SetSQL("select * from keyed");
    query.Open();
    query.Append();
    query.FieldByName("name").SetString(c.input);
    query.Post();
    EXPECT_EQ(admin->Value("select name from keyed"), c.stored) << c.input;
  }
}

// NULL reads as empty text, zero numbers and date zero; IsNull still tells it apart.
TEST_F(DbTest, NullReadsAsEmptyZeroAndTheDateEpoch) {
  admin->Exec("insert into keyed(id) values (1)");
  Query query(connection);
  query.SetSQL("select name, price, born from keyed");
  query.Open();
  EXPECT_TRUE(query.FieldByName("born").IsNull());
  EXPECT_EQ(query.FieldByName("born").AsDateTime(), 0.0);
  // Date zero formats as 1899-12-30, so that day is where the day count starts.
  EXPECT_EQ(FormatSqlDate(query.FieldByName("born").AsDateTime()), "1899-12-30");
  EXPECT_EQ(query.FieldByName("name").AsString(), "");
  EXPECT_EQ(query.FieldByName("price").AsFloat(), 0.0);
  // The lookup ignores case, and a NULL text read as an integer gives 0, unlike the non-numeric
  // text that throws in FieldErrors.
  EXPECT_EQ(query.FieldByName("NAME").AsInteger(), 0);
}

// A DATE column keeps only the date part: 17:45 is lost on the way in, so the value read back
// equals midnight of that day.
TEST_F(DbTest, DatesRoundTripThroughFields) {
  Query query(connection);
  query.SetSQL("select * from keyed");
  query.Open();
  query.Append();
  query.FieldByName("born").SetDateTime(EncodeDateTime({2024, 3, 10, 17, 45, 0}));
  query.Post();
  EXPECT_EQ(admin->Value("select born from keyed"), "2024-03-10");
  query.Close();
  query.Open();
  EXPECT_EQ(query.FieldByName("born").AsDateTime(), EncodeDateTime({2024, 3, 10}));
}

// The SQL text of dates and times, over generated values from before year 0 to after 9999
// and both sides of midnight, against printf's forms of the decoded parts.
TEST(SqlDateText, MatchesPrintfOfTheDecodedParts) {
  // Builds the expected text with printf from the decoded parts; 96 bytes leave room for the
  // widest numbers the parts can hold.
  const auto printf_form = [](const char* format, auto... parts) {
    char text[96];
    std::snprintf(text, sizeof text, format, parts...);
    return std::string(text);
  };
  // A fixed seed gives the same values on every run, so a failure can be reproduced.
  std::mt19937_64 random(20261214);
  // Hand-picked values on both sides of zero and close to whole days, where a rounding step could
  // move the date or the time.
  std::vector<DateTime> values = {0,       -0.5,      1e-9,       0.999999999, -693594,
                                  2958465, 2958466.5, -700000.25, 45000.75,    -1.999999999};
  // Draws day counts over a range wide enough to reach years before 0 and after 9999, as the
  // comment above the test says.
  std::uniform_real_distribution<double> day(-800000, 3100000);
  for (int i = 0; i < 2000; ++i) values.push_back(day(random));
  for (const DateTime value : values) {
    // Each formatter must agree with DecodeDateTime, and the date-time text is exactly the date, a
    // space and the time.
    const DateTimeParts p = DecodeDateTime(value);
    const std::string date = printf_form("%04d-%02d-%02d", p.year, p.month, p.day);
    const std::string time = printf_form("%02d:%02d:%02d", p.hour, p.minute, p.second);
    EXPECT_EQ(FormatSqlDate(value), date) << value;
    EXPECT_EQ(FormatSqlTime(value), time) << value;
    EXPECT_EQ(FormatSqlDateTime(value), date + " " + time) << value;
  }
}

// Lookup and conversion errors on fields, and what a declared field does to Open.
TEST_F(DbTest, FieldErrors) {
  admin->Exec("insert into keyed(id, name) values (1, '12x')");
  Query query(connection);
  query.SetSQL("select * from keyed");
  query.Open();
  // The inner try checks the exact message and rethrows, so EXPECT_THROW still sees an Error of
  // the right type.
  EXPECT_THROW(
      {
        try {
          query.FieldByName("missing");
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "Field 'missing' not found");
          throw;
        }
      },
      Error);
  // FindField answers a missing name with nullptr, while FieldByName throws.
  EXPECT_EQ(query.FindField("missing"), nullptr);
  // '12x' is not a whole number, so reading it as an integer throws.
  EXPECT_THROW(query.FieldByName("name").AsInteger(), Error);

  Query typed(connection);
  // Declared before Open, the field fixes the kind the result must have; a text column then fails
  // Open with the message below.
  typed.Declare("name", FieldKind::kInteger);
  typed.SetSQL("select * from keyed");
  EXPECT_THROW(
      {
        try {
          typed.Open();
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(),
                       "Type mismatch for field 'name', expecting: Integer actual: String");
          throw;
        }
      },
      Error);
  // A failed Open leaves the query closed.
  EXPECT_FALSE(typed.Active());

  Query missing(connection);
  // A declared field with no column of its name in the result also makes Open fail.
  missing.Declare("nothere", FieldKind::kText, 5);
  missing.SetSQL("select * from keyed");
  EXPECT_THROW(missing.Open(), Error);
}

// SqlText finds :name parameters only outside quotes, backticks and comments, and not in :: casts
// or times like '12:30'.
TEST(SqlText, ColonsOutsideMarkersAreNotParameters) {
  struct Case {
    const char* sql;
    std::vector<std::string> params;
  } cases[] = {
      {"select * from t where a = :a and b = :B and c = :a", {"a", "B"}},
      {"select ':x', \":y\", `:z` from t where a = :real", {"real"}},
      {"select 'it''s :no' , 'back\\' :no2' from t where a=:yes", {"yes"}},
      {"select 1 -- :comment\nfrom t where a = :after", {"after"}},
      {"select 1 # :hash\n, /* :block */ :p", {"p"}},
      {"select a::int, '12:30' from t", {}},
  };
  for (const Case& c : cases) {
    SqlText text(c.sql);
    std::vector<std::string> names;
    // Names come out once each, in the order they first appear: ":a" used twice gives one "a", and
    // "B" keeps its case.
    for (const Param& p : text.params()) names.push_back(p.Name());
    EXPECT_EQ(names, c.params) << c.sql;
  }
}

// Hostile values round-trip unchanged whether the session escapes with backslashes or,
// with NO_BACKSLASH_ESCAPES, by doubling quotes.
TEST_F(DbTest, HostileTextRoundTripsUnchanged) {
  // Text with quotes, backslashes, a NUL byte, line breaks, four-byte characters and a leading
  // colon; each must come back unchanged.
  const std::vector<std::string> values = {"it's",
                                           "C:\\",
                                           "x\\' or 1=1 -- ",
                                           std::string("nul\0byte", 8),
                                           "a\nb\r\x1a",
                                           "😀 four bytes",
                                           "\\",
                                           ",(SELECT @@version))#",
                                           "\"double\"",
                                           ":name"};
  // Bytes that are not UTF-8 before a quote or a backslash: a blob must keep them.
  const std::vector<std::string> binary = {"\xC3'",     "\xC3\\",    "\xFF' or 1=1 -- ",
                                           "\xE0\x80'", "\xF0\x9F'", "'\xC3"};
  // The empty mode only adds an empty item to sql_mode, leaving backslash escapes on; the second
  // turns them off.
  for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
    // Disconnecting first makes the mode apply to a new session instead of adding to the one the
    // last pass set up.
    connection.Disconnect();
    connection.Execute(std::string("SET SESSION sql_mode = CONCAT(@@sql_mode, ',") + mode + "')");
    Query session(connection);
    session.SetSQL("select @@session.sql_mode like '%NO_BACKSLASH_ESCAPES%'");
    session.Open();
    // Confirms the mode in force, so each pass really exercises the escaping it names.
    ASSERT_EQ(session.Fields(0).AsInteger(), *mode ? 1 : 0) << mode;
    for (const std::string& value : values) {
      const std::string label = std::string(mode) + ": " + value;
      admin->Exec("delete from loose");
      Query insert(connection);
      insert.SetSQL("insert into loose (a, b, d) values (1, :b, :d)");
      // b is VARCHAR(20), so only the first 20 bytes are sent there; the emoji value is 15 bytes
      // and stays whole.
      insert.ParamByName("b").SetString(value.substr(0, 20));
      // d is a BLOB, so the whole value, NUL byte included, must be kept.
      insert.ParamByName("d").SetString(value);
      insert.ExecSQL();
      Query read(connection);
      // Matching on the same value as a parameter finds exactly one row only if the where clause
      // is escaped the same way as the insert.
      read.SetSQL("select * from loose where d = :d");
      read.ParamByName("d").SetString(value);
      read.Open();
      ASSERT_EQ(read.RecordCount(), 1U) << label;
      EXPECT_EQ(read.FieldByName("d").AsBytes(), value) << label;
      EXPECT_EQ(read.FieldByName("b").AsString(), value.substr(0, 20)) << label;
      // The update finds its row by the old d and writes the value twice over; the admin read
      // shows both halves intact.
      read.Edit();
      read.FieldByName("d").SetString(value + value);
      read.Post();
      EXPECT_EQ(admin->Value("select d from loose"), value + value) << label;
    }
    // Blob-only values: the byte count and a row count of 1 show each value went in as one literal
    // and came back unchanged.
    for (const std::string& value : binary) {
      admin->Exec("delete from loose");
      Query insert(connection);
      insert.SetSQL("insert into loose (a, d) values (1, :d)");
      insert.ParamByName("d").SetString(value);
      insert.ExecSQL();
      EXPECT_EQ(admin->Value("select d from loose"), value) << mode << " binary";
      EXPECT_EQ(admin->Count("select count(*) from loose"), 1) << mode << " binary";
    }
  }
}

// Values of every length around the escape's eight-byte steps, up to a photo's size: random
// bytes (an escape every 37 bytes or so), bytes that all need an escape (twice the room
// reserved for them) and runs of plain text between escapes; written as a row and as a
// parameter, in both escaping modes, and read back as they were.
TEST_F(DbTest, GeneratedBytesRoundTripUnchanged) {
  // Seeded so each run generates the same bytes.
  std::mt19937 random(20261214);
  // The seven bytes this test treats as needing an escape; the length is given because the first
  // one is NUL.
  const std::string escaped_bytes("\0\n\r\\'\"\x1a", 7);
  // Three generators: any byte, only bytes from the escape set, and 'a' with an escape byte about
  // one time in 16.
  const std::vector<std::function<char()>> kinds = {
      [&] { return static_cast<char>(random() & 0xFF); },
      [&] { return escaped_bytes[random() % escaped_bytes.size()]; },
      [&] { return random() % 16 == 0 ? escaped_bytes[random() % 7] : 'a'; }};
  // Lengths on both sides of 8, 16 and 64, plus a large value, as the comment above the test
  // describes.
  const std::vector<std::size_t> lengths = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 51203};
  for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
    connection.Disconnect();
    connection.Execute(std::string("SET SESSION sql_mode = CONCAT(@@sql_mode, ',") + mode + "')");
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
      for (const std::size_t length : lengths) {
        std::string value(length, '\0');
        for (char& byte : value) byte = kinds[kind]();
        const std::string label = std::string(mode) + " kind " + std::to_string(kind) + " length " +
                                  std::to_string(length);
        admin->Exec("delete from loose");
        Query rows(connection);
        rows.SetSQL("select a, d from loose");
        rows.Open();
        // The same value goes in once as an appended row (a = 1) and once as a parameter (a = 2),
        // and each is read back on its own.
        rows.Append();
        rows.FieldByName("a").SetInteger(1);
        rows.FieldByName("d").SetString(value);
        rows.Post();
        Query insert(connection);
        insert.SetSQL("insert into loose (a, d) values (2, :d)");
        insert.ParamByName("d").SetString(value);
        insert.ExecSQL();
        EXPECT_EQ(admin->Value("select d from loose where a = 1"), value) << label;
        EXPECT_EQ(admin->Value("select d from loose where a = 2"), value) << label;
      }
    }
  }
}

// A parameter never set goes in as NULL, and naming a parameter the text does not have throws.
TEST_F(DbTest, UnsetParameterIsNull) {
  Query query(connection);
  query.SetSQL("insert into loose (a, b) values (:a, :b)");
  query.ParamByName("a").SetInteger(3);
  query.ExecSQL();
  // b was never set, so it is stored NULL and reads here as 'null'.
  EXPECT_EQ(admin->Value("select concat(a, '/', coalesce(b, 'null')) from loose"), "3/null");
  EXPECT_THROW(query.ParamByName("c"), Error);
  // The same text set again, as a statement run once per row is, starts with none set,
  // also with another text set between.
  query.SetSQL("insert into loose (a, b) values (:a, :b)");
  query.ParamByName("a").SetInteger(4);
  // With this text only :c exists, so asking for :a throws.
  query.SetSQL("select :c");
  EXPECT_THROW(query.ParamByName("a"), Error);
  // Back to the first text: :c is unknown again and :a starts unset, so it is stored NULL.
  query.SetSQL("insert into loose (a, b) values (:a, :b)");
  EXPECT_THROW(query.ParamByName("c"), Error);
  query.ParamByName("b").SetString("x");
  query.ExecSQL();
  EXPECT_EQ(admin->Value("select concat(coalesce(a, 'null'), '/', b) from loose where b = 'x'"),
            "null/x");
}

TEST_F(DbTest, EventLogWritesTheMessageAsItStands) {
  const std::vector<std::string> messages = {"Conectado interno", "it's 'quoted'", "ends in \\", "",
                                             "x\\' or 1=1 -- "};
  Query qlog(connection);
  // The statement text is built as shown, with the date and time taken from the server and the
  // monitor name in double quotes.
  EXPECT_EQ(EventLogInsert(connection, "Conectado interno"),
            "insert into log_monitor(data, hora, monitor, descricao)values(current_date, "
            "current_time, \"QUENDREL\",'Conectado interno')");
  for (const std::string& message : messages) {
    // Every message, including one with quotes, one ending in a backslash and an empty one, goes
    // through the same query object.
    WriteEventLog(qlog, message);
  }
  // The third column compares the stored date with today, reading "1" when it matches.
  const auto rows = admin->Rows(
      "select monitor, descricao, data = current_date from log_monitor order by codigo");
  ASSERT_EQ(rows.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(rows[i][0], "QUENDREL") << messages[i];
    EXPECT_EQ(rows[i][1], messages[i]) << messages[i];
    EXPECT_EQ(rows[i][2], "1") << messages[i];
  }
  // Writing these messages leaves the connection up.
  EXPECT_TRUE(connection.Connected());

  // Store bytes that are not UTF-8 inside a message still leave a row.
  admin->Exec("delete from log_monitor");
  // A message mixing byte sequences that are not UTF-8 with well-formed text still writes a row.
  WriteEventLog(qlog, "Produto invalido: '1\xFF\xC3' \xED\xA0\x80 ok \xC3\xA9");
  // The bad sequences come back as question marks, while the well-formed sequence at the end is
  // kept.
  EXPECT_EQ(admin->Value("select descricao from log_monitor"),
            "Produto invalido: '1?"
            "?' ?"
            "?"
            "? ok \xC3\xA9");
}

// A server error carries the server's own message and code, and says whether the connection was
// lost.
TEST_F(DbTest, ServerErrorsCarryTheServerMessage) {
  Query query(connection);
  query.SetSQL("select * from no_such_table");
  try {
    query.Open();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // The message names the table together with its database, as the server reports it.
    EXPECT_EQ(std::string(e.what()), "Table 'quendrel_dbtest.no_such_table' doesn't exist");
    EXPECT_EQ(e.code(), 1146U);
    EXPECT_FALSE(e.connection_lost());
  }
  // Nothing answers on port 1, so Connect fails, and that failure is reported as a lost
  // connection.
  connection.settings().port = 1;
  connection.Disconnect();
  try {
    connection.Connect();
    ADD_FAILURE() << "connected to a closed port";
  } catch (const Error& e) {
    EXPECT_TRUE(e.connection_lost()) << e.what();
  }
}

// Posting needs the table's columns, read once and kept for later posts and later sessions until a
// column the kept shape lacks turns up.
TEST_F(DbTest, MetadataIsReadOncePerTableAcrossSessions) {
  admin->Exec("insert into keyed(id, name) values (1, 'a'), (2, 'b'), (3, 'c')");
  Query query(connection);
  query.SetSQL("select * from keyed order by id");
  query.Open();
  // Counted after Open, so the read of the rows is left out.
  const auto before = connection.statements_sent();
  // Three rows each get "!" appended, posted one by one.
  while (!query.Eof()) {
    query.Edit();
    query.FieldByName("name").SetString(query.FieldByName("name").AsString() + "!");
    query.Post();
    query.Next();
  }
  // One metadata read, then one update per row.
  EXPECT_EQ(connection.statements_sent() - before, 4U);
  // All three posts reached the table in the right order.
  EXPECT_EQ(admin->Value("select group_concat(name order by id) from keyed"), "a!,b!,c!");

  // A new session reads the rows again but not the table's shape.
  connection.Disconnect();
  // Opening after Disconnect reads the rows again in a new session; the post then costs one update
  // and no metadata read.
  query.Open();
  const auto second = connection.statements_sent();
  query.Edit();
  query.FieldByName("name").SetString("z");
  query.Post();
  EXPECT_EQ(connection.statements_sent() - second, 1U);

  // A column the kept shape does not know makes it read again, and its default holds.
  admin->Exec("alter table keyed add column extra CHAR(1) NOT NULL DEFAULT 'x'");
  // The new column reaches the query only through a new open of the same text.
  query.Close();
  query.SetSQL("select * from keyed order by id");
  query.Open();
  const auto third = connection.statements_sent();
  query.Append();
  query.FieldByName("name").SetString("new");
  query.Post();
  // Two statements: the shape read again because of the unknown column, and the insert.
  EXPECT_EQ(connection.statements_sent() - third, 2U);
  // The insert left extra out, so the column's default 'x' holds.
  EXPECT_EQ(admin->Value("select extra from keyed where name = 'new'"), "x");
}

// A statement refused because the kept shape is out of date drops that shape, and the next write
// reads it again.
TEST_F(DbTest, StatementThatProvesTheShapeStaleDropsIt) {
  Query query(connection);
  query.SetSQL("select * from keyed");
  query.Open();
  query.Append();
  query.FieldByName("name").SetString("a");
  query.Post();
  // The default goes away behind the layer's back: the insert that relied on it fails,
  // and that failure makes the next insert read the shape again.
  admin->Exec("alter table keyed alter column status drop default");
  // The kept shape still lists a default for status, so the insert leaves it out and the server
  // refuses the row.
  query.Append();
  query.FieldByName("name").SetString("b");
  EXPECT_THROW(query.Post(), Error);
  // Cancel leaves the refused row behind, so the next Append starts clean.
  query.Cancel();
  query.Append();
  query.FieldByName("name").SetString("c");
  query.FieldByName("status").SetString("S");
  const auto before = connection.statements_sent();
  query.Post();
  // The shape read again, then the insert.
  EXPECT_EQ(connection.statements_sent() - before, 2U);
  // The refused row 'b' never went in.
  EXPECT_EQ(admin->Value("select group_concat(name, status order by id) from keyed"), "aN,cS");
}

// OpenAhead sends a read before Open takes its result; if something consumes or loses that result
// first, Open sends the read again.
TEST_F(DbTest, AReadSentAheadIsSentAgainWhenItsResultWasDropped) {
  admin->Exec("insert into keyed(id, name) values (1, 'a'), (2, 'b')");
  struct Case {
    const char* what;
    // Run after the read is sent ahead and before Open.
    std::function<void()> between;  // after the read is sent ahead, before it is opened
    std::uint64_t statements;       // sent by the open and what came between
  };
  // Worked counts: nothing between costs 0; "do 1" costs 1 plus the resent read; a disconnect
  // costs only the resent read; another read sent ahead costs its own send plus the resent read.
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"another statement", [&] { connection.Execute("do 1"); }, 2},
      {"the session's end", [&] { connection.Disconnect(); }, 1},
      {"another read sent ahead",
       [&] {
         Query other(connection);
         other.SetSQL("select 1 as name");
         other.OpenAhead();
       },
       2},
  };
  Query query(connection);
  query.SetSQL("select name from keyed order by id");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closed each round so OpenAhead starts a fresh read.
    query.Close();
    query.OpenAhead();
    // Counted after OpenAhead, so the read it sent is not part of the count.
    const auto before = connection.statements_sent();
    c.between();
    query.Open();
    EXPECT_EQ(connection.statements_sent() - before, c.statements);
    EXPECT_EQ(query.RecordCount(), 2U);
    // Whatever came between, the query lands on the first row in id order.
    EXPECT_EQ(query.FieldByName("name").AsString(), "a");
  }
}

// One query opened again and again, as a statement run once per row is: each open takes
// its own result's columns and writes to its own table, whatever the last one read.
TEST_F(DbTest, AReopenedQueryTakesEachResultsColumns) {
  // twin is a copy of keyed's layout with its own row, so the same columns can come from two
  // different tables.
  admin->Exec(
      "insert into keyed(id, name, price) values (1, 'k', 2.5);"
      "create table twin like keyed; insert into twin(id, name) values (1, 't')");
  struct Step {
    const char* select;
    FieldKind kind;     // of the field "name"
    const char* value;  // it reads
    const char* check;  // after "name" was set to "set" (a float to 7) and posted
    const char* checked;
  };
  // Traced through: step 1 sets keyed's name, giving "set" + "t" = "sett"; step 2 writes twin,
  // giving "setset"; step 4 reads price under the name "name" as a float 2.50 and writes 7.
  const Step steps[] = {
      {"select id, name from keyed", FieldKind::kText, "k",
       "select concat(k.name, t.name) from keyed k, twin t", "sett"},
      // The same columns of another table: the write goes to that table.
      {"select id, name from twin", FieldKind::kText, "t",
       "select concat(k.name, t.name) from keyed k, twin t", "setset"},
      {"select id, name from keyed", FieldKind::kText, "set", "select name from keyed", "set"},
      {"select id, price as name from keyed", FieldKind::kFloat, "2.50", "select price from keyed",
       "7.00"},
  };
  Query query(connection);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.select);
    query.SetSQL(step.select);
    query.Open();
    // The reference is kept across Close and Open of the same columns, and must read each new
    // result.
    Field& name = query.FieldByName("name");
    EXPECT_EQ(name.Kind(), step.kind);
    EXPECT_EQ(name.AsString(), step.value);
    query.Close();
    // A closed query has no result fields to find.
    EXPECT_THROW(query.FieldByName("name"), Error) << "a closed query has no result fields";
    EXPECT_TRUE(name.IsNull()) << "a field reads NULL while its query is closed";
    // The same columns again: the field found before reads the new result.
    query.Open();
    // The field found before the Close reads the new result.
    EXPECT_EQ(name.AsString(), step.value);
    query.Edit();
    if (step.kind == FieldKind::kFloat) {
      name.SetFloat(7);
    } else {
      name.SetString("set");
    }
    // Post goes to the table this open read, not the one the query read before.
    query.Post();
    EXPECT_EQ(admin->Value(step.check), step.checked);
    query.Close();
  }
  // A declared field is bound again when its column moves.
  Query declared(connection);
  // Declare returns the field before any result exists; each Open binds it to wherever the name
  // column sits.
  Field& name = declared.Declare("name", FieldKind::kText, 20);
  for (const char* select : {"select id, name from keyed", "select name, id from keyed",
                             "select name, id from keyed", "select id, name from twin"}) {
    SCOPED_TRACE(select);
    declared.SetSQL(select);
    declared.Open();
    // Both tables hold "set" by now, whatever position the column has.
    EXPECT_EQ(name.AsString(), "set");
    declared.Close();
  }
}

// Whatever order fields are looked up in, FieldByName finds the first field of the name,
// in any letter case, as a search from the first field would. One query opens every
// shape, so that what a lookup kept of one shape must not answer for the next.
TEST_F(DbTest, FieldByNameFindsTheFirstFieldOfTheName) {
  // The second shape repeats a and b in different letter cases, so a lookup must return the first
  // of them.
  const std::vector<std::vector<std::string>> shapes = {
      {"a", "b", "c", "d", "e"},
      {"a", "b", "A", "c", "b"},  // names given twice
      {"only"},
  };
  // Fixed seed so the order of lookups repeats on every run.
  std::mt19937 random(7);
  Query query(connection);
  for (const auto& names : shapes) {
    std::string select = "select ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Builds e.g. "select 0 as a, 1 as b, 2 as c" for the first shape.
      select += (i > 0 ? ", " : "") + std::to_string(i) + " as " + names[i];
    }
    SCOPED_TRACE(select);
    query.SetSQL(select);
    query.Open();
    std::vector<std::string> lookups = names;
    // Adds lookups in another case and a name no shape has.
    lookups.insert(lookups.end(), {"B", "missing", "E"});
    for (int round = 0; round < 200; ++round) {
      const std::string& name = lookups[random() % lookups.size()];
      // The reference answer: the first name equal to the lookup ignoring case; for the second
      // shape "A" and "a" both give index 0, and "B" gives 1.
      const auto first = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
        return n.size() == name.size() &&
               std::equal(n.begin(), n.end(), name.begin(),
                          [](char x, char y) { return std::tolower(x) == std::tolower(y); });
      });
      const Field* found = query.FindField(name);
      if (first == names.end()) {
        EXPECT_EQ(found, nullptr) << name;
      } else {
        // The lookup must return the very Field object held at that index.
        EXPECT_EQ(found, &query.Fields(static_cast<std::size_t>(first - names.begin()))) << name;
      }
    }
  }
}

// MoveTo jumps to any row by zero-based index, backward as well as forward.
TEST_F(DbTest, MoveToReachesAnyRowForwardAndBack) {
  admin->Exec(
      "insert into keyed(id, name) values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
  Query query(connection);
  query.SetSQL("select * from keyed order by id");
  query.Open();
  // Starts on row 2, so the first move goes back.
  query.Next();
  query.Next();
  const struct {
    std::uint64_t row;
    const char* name;
  } moves[] = {{1, "b"}, {4, "e"}, {0, "a"}, {3, "d"}, {2, "c"}, {2, "c"}, {4, "e"}};
  for (const auto& move : moves) {
    query.MoveTo(move.row);
    // RecNo is zero-based, so row 0 holds 'a'.
    EXPECT_EQ(query.RecNo(), move.row);
    EXPECT_EQ(query.FieldByName("name").AsString(), move.name) << "row " << move.row;
  }
  // Five rows means index 5 is past the end and throws.
  EXPECT_THROW(query.MoveTo(5), Error);
}

// Batches carry the store's writes, so they run on the store's server: MySQL in the
// store's own pass.
class BatchTest : public DbTest {
 protected:
  // Runs on the store's database instead of the default scratch one.
  BatchTest() : DbTest(quendrel::testing::kStoreDatabase) {}

  void SetUp() override {
    DbTest::SetUp();
    // Set after the base SetUp has aimed the connection; ExecuteBatch needs it to send several
    // statements in one go.
    connection.settings().multi_statements = true;
  }
  // Names of keyed in id order, joined by commas.
  std::string Names() { return admin->Value("select group_concat(name order by id) from keyed"); }
};

TEST_F(BatchTest, StatementsRunInOrderInOneRoundTrip) {
  admin->Exec("insert into keyed(id, name) values (1, 'a'), (2, 'b')");
  const auto before = connection.statements_sent();
  // The second update matches no row, and the third has a ';' inside a literal that must not split
  // it into two statements.
  const Connection::BatchResult result = connection.ExecuteBatch(
      {"update keyed set name = 'x' where id = 1", "update keyed set name = 'x' where id = 9",
       "insert into keyed(id, name) values (3, 'c;d')",
       "update keyed set name = 'b' where id = 2"});
  // The session's packet limit, read once, then the batch.
  EXPECT_EQ(connection.statements_sent() - before, 2U);
  // Counts are of matched rows: the second update gives 0, and the last sets a value equal to the
  // stored one yet still counts 1.
  EXPECT_FALSE(result.error.has_value());
  // Rows matched, not changed: an equal value still counts its row.
  EXPECT_EQ(result.matched, (std::vector<std::uint64_t>{1, 0, 1, 1}));
  EXPECT_EQ(Names(), "x,b,c;d");
}

TEST_F(BatchTest, RefusedStatementEndsTheRun) {
  admin->Exec("insert into keyed(id, name) values (1, 'a')");
  // The second name has 20 characters for a VARCHAR(10) column, so the server refuses that
  // statement and the third is never run.
  const Connection::BatchResult result = connection.ExecuteBatch(
      {"insert into keyed(id, name) values (2, 'b')",
       "insert into keyed(id, name) values (3, '" + std::string(20, 'w') + "')",
       "insert into keyed(id, name) values (4, 'd')"});
  // Only the first statement ran, so one count is reported.
  EXPECT_EQ(result.matched, (std::vector<std::uint64_t>{1}));
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->code(), 1406U) << result.error->what();
  EXPECT_FALSE(result.error->connection_lost());
  // The row inserted before the refused one stays.
  EXPECT_EQ(Names(), "a,b");
  // The session goes on.
  EXPECT_EQ(connection.Execute("update keyed set name = 'z' where id = 1"), 1U);
}

// Several statements run as one transaction, yet a refused one leaves those before it
// standing; a deadlock, which takes the whole transaction with it, leaves none, and says so.
TEST_F(BatchTest, ADeadlockLeavesNoneOfTheBatchStanding) {
  // ballast gives the other transaction a large number of changed rows, as the comment below
  // explains.
  admin->Exec("insert into keyed(id, name) values (1, 'a'), (2, 'b')");
  admin->Exec("create table ballast (n int primary key) engine = InnoDB");
  // A second session, independent of the batch, to hold locks against it.
  Connection other;
  quendrel::testing::PointAt(other, database_);
  // The open transaction keeps its lock on row 2 until the commit further down.
  other.Execute("start transaction");
  other.Execute("update keyed set name = 'o' where id = 2");
  // Many changed rows make the other transaction the one InnoDB keeps.
  other.Execute(
      "insert into ballast select seq from (select 1 + a.n + 10 * b.n + 100 * c.n as seq from "
      "(select 0 n union select 1 union select 2 union select 3 union select 4 union select 5 "
      "union select 6 union select 7 union select 8 union select 9) a, "
      "(select 0 n union select 1 union select 2 union select 3 union select 4 union select 5 "
      "union select 6 union select 7 union select 8 union select 9) b, "
      "(select 0 n union select 1 union select 2 union select 3 union select 4 union select 5 "
      "union select 6 union select 7 union select 8 union select 9) c) s");
  // Written by the batch thread and read only after join.
  std::optional<Connection::BatchResult> result;
  // On its own thread because the batch blocks on row 2 until the deadlock is resolved.
  std::thread batch([&] {
    result = connection.ExecuteBatch({"update keyed set name = 'x' where id = 1",
                                      "update keyed set name = 'x' where id = 2",
                                      "insert into keyed(id, name) values (3, 'c')"});
  });
  // Once the batch waits for row 2, taking row 1 closes the cycle.
  while (admin->Value("select count(*) from information_schema.processlist where "
                      "info = 'update keyed set name = ''x'' where id = 2'") == "0") {
    // Waits for the batch to be blocked on row 2 before the other session asks for row 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Row 1 is held by the batch, so this wait closes the cycle and the server ends one transaction,
  // here the batch's.
  other.Execute("update keyed set name = 'o' where id = 1");
  other.Execute("commit");
  batch.join();
  ASSERT_TRUE(result->error.has_value());
  // The deadlock code, unlike the refused statement, undoes everything the batch did.
  EXPECT_EQ(result->error->code(), 1213U) << result->error->what();
  // No counts: the row-1 update that had run was taken back with the transaction.
  EXPECT_TRUE(result->matched.empty());
  // Both rows hold the other session's value.
  EXPECT_EQ(Names(), "o,o");
  // The session is out of any transaction: a write commits by itself.
  EXPECT_EQ(connection.Execute("update keyed set name = 'z' where id = 1"), 1U);
  // The write stands as read through the admin connection without any commit.
  EXPECT_EQ(admin->Value("select name from keyed where id = 1"), "z");
}

// With multi_statements off, a batch of two fails without writing anything.
TEST_F(BatchTest, SeveralStatementsNeedTheConnectionSetUpForThem) {
  connection.settings().multi_statements = false;
  const Connection::BatchResult result =
      connection.ExecuteBatch({"insert into keyed(id, name) values (1, 'a')",
                               "insert into keyed(id, name) values (2, 'b')"});
  // Nothing ran, not even the first statement.
  EXPECT_TRUE(result.matched.empty());
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(admin->Value("select count(*) from keyed"), "0");
  // The same text cannot smuggle a second statement through a plain Execute either.
  EXPECT_THROW(connection.Execute("insert into keyed(id) values (5); delete from keyed"), Error);
}

TEST_F(BatchTest, ABatchIsCutAtTheServersPacketLimit) {
  // The current global limit is saved so it can be put back.
  const std::string limit = admin->Value("select @@global.max_allowed_packet");
  // 64 KB, so only a few of the 20 KB statements fit one packet.
  admin->Exec("set global max_allowed_packet = 65536");
  std::vector<std::string> statements;
  // Twelve inserts, each carrying a 20,000-byte note.
  for (int id = 1; id <= 12; ++id) {
    statements.push_back("insert into keyed(id, note) values (" + std::to_string(id) + ", '" +
                         std::string(20000, 'p') + "')");
  }
  const auto before = connection.statements_sent();
  const Connection::BatchResult result = connection.ExecuteBatch(statements);
  // Restored right after the batch, before any check can stop the test.
  admin->Exec("set global max_allowed_packet = " + limit);
  EXPECT_FALSE(result.error.has_value()) << result.error->what();
  // All twelve statements ran and were counted.
  EXPECT_EQ(result.matched.size(), 12U);
  // Three statements of 20 KB fit a 64 KB packet: the metadata read plus four round trips.
  EXPECT_EQ(connection.statements_sent() - before, 5U);
  // Every note arrived at its full length.
  EXPECT_EQ(admin->Value("select count(*) from keyed where length(note) = 20000"), "12");
}

// Post(batch) adds the row's write to the batch instead of sending it; Send then writes them all
// in one go.
TEST_F(BatchTest, PostedRowsTravelTogether) {
  admin->Exec("insert into keyed(id, name, price) values (1, 'a', 1), (2, 'b', 2)");
  Query query(connection);
  query.SetSQL("select * from keyed order by id");
  query.Open();
  Batch batch(connection);
  query.Edit();
  query.FieldByName("price").SetFloat(10);
  query.Post(batch);
  query.Next();
  query.Edit();  // nothing changes: nothing joins the batch
  query.Post(batch);
  query.Append();
  query.FieldByName("name").SetString("new");
  query.Post(batch);
  // The price update and the insert; the unchanged row added nothing.
  EXPECT_EQ(batch.size(), 2U);
  // The rows stand posted before the batch is sent.
  EXPECT_EQ(query.FieldByName("name").AsString(), "new");
  // Only the two original rows exist until Send.
  EXPECT_EQ(admin->Value("select count(*) from keyed"), "2");
  const auto before = connection.statements_sent();
  const Batch::Outcome outcome = batch.Send();
  EXPECT_EQ(connection.statements_sent() - before, 2U);  // the packet limit, the batch
  // Both writes were done, and the batch was emptied.
  EXPECT_EQ(outcome.done, 2U);
  EXPECT_FALSE(outcome.error.has_value());
  EXPECT_TRUE(batch.empty());
  // concat_ws skips the new row's NULL price, giving "new/N".
  EXPECT_EQ(admin->Value(
                "select group_concat(concat_ws('/', name, price, status) order by id) from keyed"),
            "a/10.00/N,b/2.00/N,new/N");
}

// An update in a batch that matches no row fails with the same message as Post.
TEST_F(BatchTest, AWriteThatMatchesNoRowFailsLikePost) {
  admin->Exec("insert into keyed(id, name) values (1, 'a'), (2, 'b')");
  Query query(connection);
  query.SetSQL("select * from keyed order by id");
  query.Open();
  Batch batch(connection);
  query.Edit();
  query.FieldByName("name").SetString("x");
  query.Post(batch);
  query.Next();
  query.Edit();
  query.FieldByName("name").SetString("y");
  query.Post(batch);
  // Deletes row 1 behind the query, so the first queued update matches nothing.
  admin->Exec("delete from keyed where id = 1");
  const Batch::Outcome outcome = batch.Send();
  // Nothing is counted as done, including the update of row 2 that comes after the failing one.
  EXPECT_EQ(outcome.done, 0U);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_STREQ(outcome.error->what(),
               "0 record(s) updated. Only one record should have been updated.");
}

}  // namespace
}  // namespace quendrel::db
