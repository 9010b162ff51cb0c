/*
 * Tests ResultSet, which holds rows in memory, and ResultStream, which reads a query's rows one at
 * a time. The first three tests build a two-column set by hand: NULL and empty values stay apart
 * across field sizes, changing one field leaves the rest intact, and removing many rows keeps the
 * order of the others. The ResultStreamTest fixture fills a 30000-row table in a scratch database
 * and opens its own connection. The later tests stream that table, leave a stream early, or load
 * it whole to bound its memory.
 */
#include "Connection.h"
#include "ResultSet.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ResultSet twoColumns()
{
    FieldInfo id;
    id.name = QStringLiteral("id");
    id.kind = FieldKind::Integer;
    FieldInfo text;
    text.name = QStringLiteral("texto");
    text.kind = FieldKind::Text;
    return ResultSet({id, text});
}

// A NULL field reads "<null>", so a NULL never compares equal to an empty value or to the text it
// might be mistaken for.
std::string bytesOf(FieldRef ref) { return ref.null ? std::string("<null>") : std::string(ref.bytes()); }

}  // namespace

// The largest size, 2 << 20, is 2,097,152 bytes, far beyond the others around the header limits.
TEST(ResultSet, KeepsNullEmptyShortAndLongValuesApart)
{
    // Sizes around the one-, two- and three-byte field headers.
    const std::string sizes[] = {std::string(), std::string(126, 'a'), std::string(127, 'b'),
                                 std::string(16383, 'c'), std::string(16384, 'd'), std::string(2 << 20, 'e')};
    ResultSet rows = twoColumns();
    // Row 0 holds NULL in column 0 and an empty but non-NULL value in column 1, the pair that must
    // stay distinct.
    rows.appendRow({FieldValue(), FieldValue(QByteArray(""))});
    for (const std::string& value : sizes)
        rows.appendRow({FieldValue(QByteArray("7")), FieldValue(QByteArray::fromStdString(value))});
    ASSERT_EQ(rows.rowCount(), 7);
    EXPECT_TRUE(rows.field(0, 0).null);
    EXPECT_FALSE(rows.field(0, 1).null);
    EXPECT_EQ(rows.field(0, 1).size, 0u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bytesOf(rows.field(i + 1, 0)), "7");
        EXPECT_EQ(bytesOf(rows.field(i + 1, 1)), sizes[i]) << "size " << sizes[i].size();
    }
}

TEST(ResultSet, ChangedFieldsKeepTheOtherFieldsAndRows)
{
    ResultSet rows = twoColumns();
    for (int i = 0; i < 3; ++i)
        rows.appendRow({FieldValue(QByteArray::number(i)), FieldValue(QByteArray("N"))});
    rows.setField(1, 1, QByteArray("S"));               // same size: in place
    rows.setField(2, 1, QByteArray("a longer value"));  // another size: the row moves
    rows.setField(0, 1, FieldValue());                   // to NULL
    EXPECT_EQ(bytesOf(rows.field(0, 1)), "<null>");
    EXPECT_EQ(bytesOf(rows.field(1, 1)), "S");
    EXPECT_EQ(bytesOf(rows.field(2, 1)), "a longer value");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytesOf(rows.field(i, 0)), std::to_string(i));
}

TEST(ResultSet, RemovesManyRowsAtOnceKeepingTheOrderOfTheRest)
{
    constexpr int Count = 200000;
    ResultSet rows = twoColumns();
    std::vector<bool> flags(Count);
    for (int i = 0; i < Count; ++i) {
        rows.appendRow({FieldValue(QByteArray::number(i)), FieldValue(QByteArray("x"))});
        // A true flag removes its row, so only rows with i % 3 == 0 stay: 0, 3, 6 and so on.
        flags[static_cast<std::size_t>(i)] = i % 3 != 0;
    }
    rows.removeRows(flags);
    // 200000 rows keep ceil(200000 / 3) = 66667, which (Count + 2) / 3 gives in integer
    // arithmetic.
    ASSERT_EQ(rows.rowCount(), (Count + 2) / 3);
    // A stride of 997 keeps the check short over 66667 rows; row r must still hold its original
    // index r * 3.
    for (int row = 0; row < rows.rowCount(); row += 997)
        EXPECT_EQ(bytesOf(rows.field(row, 0)), std::to_string(row * 3));
    // The stride may skip the last row, so it is checked on its own: row 66666 must hold 199998.
    EXPECT_EQ(bytesOf(rows.field(rows.rowCount() - 1, 0)), std::to_string((rows.rowCount() - 1) * 3));
}

class ResultStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        // seq_1_to_30000 supplies the numbers 1 to 30000. Every tenth text is NULL, and only row 2
        // has a binary value, two bytes whose first is zero.
        db.execLocal(QStringLiteral("create table numeros (n int primary key, texto varchar(20), bin varbinary(4));\n"
                                    "insert into numeros select seq, if(seq % 10 = 0, null, concat('n', seq)), "
                                    "if(seq = 2, x'00ff', null) from seq_1_to_30000"));
        connection = db.connectLocal();
    }

    sandbox::ScratchDatabase db{QStringLiteral("rst")};
    Connection connection;
};

TEST_F(ResultStreamTest, StreamsEveryRowOnceInOrder)
{
    ResultStream stream(connection, QStringLiteral("select * from numeros order by n"));
    ASSERT_EQ(stream.fields().size(), 3u);
    EXPECT_EQ(stream.fields()[0].name, QStringLiteral("n"));
    // The primary-key flag and the binary kind are expected to come from the server's column
    // metadata, not from the data.
    EXPECT_TRUE(stream.fields()[0].primaryKey);
    EXPECT_EQ(stream.fields()[2].kind, FieldKind::Binary);
    int rows = 0;
    while (stream.next()) {
        ++rows;
        ASSERT_EQ(bytesOf(stream.field(0)), std::to_string(rows));
        ASSERT_EQ(bytesOf(stream.field(1)), rows % 10 == 0 ? "<null>" : "n" + std::to_string(rows));
    }
    EXPECT_EQ(rows, 30000);
    // Once the rows are exhausted, next() keeps returning false instead of starting over.
    EXPECT_FALSE(stream.next());
}

TEST_F(ResultStreamTest, AStreamLeftEarlyLeavesTheConnectionUsable)
{
    {
        // Only one of 30000 rows is read before the stream is destroyed. The query after it must
        // still succeed on the same connection.
        ResultStream stream(connection, QStringLiteral("select * from numeros"));
        ASSERT_TRUE(stream.next());
    }
    const ResultSet rows = connection.query(QStringLiteral("select texto, bin from numeros where n = 2"));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(bytesOf(rows.field(0, 0)), "n2");
    // The length argument keeps the leading zero byte, where a C-string constructor would stop at
    // it.
    EXPECT_EQ(bytesOf(rows.field(0, 1)), std::string("\x00\xff", 2));
}

TEST_F(ResultStreamTest, HeldRowsCostLittleMoreThanTheirBytes)
{
    const ResultSet rows = connection.query(QStringLiteral("select * from numeros"));
    ASSERT_EQ(rows.rowCount(), 30000);
    // The sum of each field's bytes plus one, matching the one header byte the bound below allows
    // per short field.
    std::size_t dataBytes = 0;
    for (int row = 0; row < rows.rowCount(); ++row)
        rows.forEachField(row, [&](int, FieldRef ref) { dataBytes += ref.size + 1; });
    // One header byte per short field plus one pointer per row, and at most one arena block of slack.
    const std::size_t bound = dataBytes + rows.rowCount() * sizeof(void*) + (std::size_t{1} << 20);
    // The limit allows one pointer per row on top of the bound, so two pointers per row in all.
    EXPECT_LE(rows.memoryBytes(), bound + rows.rowCount() * sizeof(void*));
}
