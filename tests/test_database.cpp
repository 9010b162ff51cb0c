/*
 * Tests a MySQL/MariaDB client layer against a sandbox::ScratchDatabase, where SetUp creates and
 * fills a three-row produto table before each test and opens a Connection to it. Query is used as
 * a cursor over a result set. Edits made with setText stay pending and reach the server only when
 * the cursor leaves the row or the query closes. The tests see this through scalar, which reads
 * the server's state with a second Query on the same connection. Other tests check QueryModel as a
 * view of an open Query, text quoting, error details, exact-match conditions and how forced
 * ServerFeatures change what a newly opened session does.
 */
#include "Query.h"
#include "QueryModel.h"
#include "RowWrites.h"
#include "Sandbox.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class DatabaseTest : public testing::Test {
protected:
    // The table is created and filled through execLocal before connectLocal, so the fixture's
    // connection opens on data that is already in place.
    void SetUp() override
    {
        // The seed rows cover specific cases for later tests. Row 1 has a midnight datetime, row 2
        // has a time of day and a null validade, and row 3 is null in every column except the key
        // and the mark.
        db.execLocal(QStringLiteral(
            "create table produto (produto_id int primary key, nome varchar(40), preco decimal(10,2),"
            " cadastro datetime, validade date, tmp_marcado char(1), lojas_leram varchar(60));\n"
            "insert into produto values"
            " (1, 'Arroz', 10.50, '2012-07-19 00:00:00', '2013-01-02', 'N', '*'),"
            " (2, 'Feijão', 7.25, '2012-07-19 13:45:10', null, 'N', ''),"
            " (3, null, null, null, null, 'N', null)"));
        connection = db.connectLocal();
    }

    // Returns column 0 of the first row as text. It uses its own Query, so it shows what the
    // server holds rather than another Query's pending edit. An empty result gives an empty
    // QString.
    QString scalar(const QString& sql)
    {
        Query q(connection);
        q.setSql(sql);
        q.open();
        return q.text(0);
    }

    // db is declared before connection, so it is constructed first and destroyed last, and
    // connectLocal in SetUp always finds it.
    sandbox::ScratchDatabase db{QStringLiteral("dbl")};
    Connection connection;
};

}  // namespace

// Opening a missing database must throw. The connection stays closed but still reports the
// parameters it was given, and any later exec throws.
TEST_F(DatabaseTest, FailedConnectionKeepsItsParametersAndTheServersMessage)
{
    Connection c;
    auto p = sandbox::params(sandbox::localHost(), QStringLiteral("no_such_db"));
    try {
        c.open(p);
        FAIL() << "connected to a missing database";
    } catch (const DbError& error) {
        EXPECT_EQ(error.errorNumber(), 1049u);
        EXPECT_TRUE(error.message().contains(QStringLiteral("no_such_db")));
    }
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.params().database, QStringLiteral("no_such_db"));
    EXPECT_THROW(c.exec(QStringLiteral("select 1")), DbError);
}

// Walks the three seeded rows and checks name lookup, typed display text, cursor bounds and field
// metadata.
TEST_F(DatabaseTest, NavigationAndTypedTextForms)
{
    Query q(connection);
    q.setSql(QStringLiteral("select * from produto order by produto_id"));
    q.open();
    ASSERT_EQ(q.rowCount(), 3);
    // currentRow is zero-based, so adding 1 gives a one-based position.
    EXPECT_EQ(q.currentRow() + 1, 1);
    EXPECT_FALSE(q.atEnd());
    EXPECT_EQ(q.text("nome"), QStringLiteral("Arroz"));
    // Name lookup ignores case, so "PRECO" finds preco. The decimal keeps its scale of two digits,
    // giving 10.50.
    EXPECT_EQ(q.text("PRECO"), QStringLiteral("10.50"));
    // Text as the server sent it; shown in the date format the caller gives, midnight without time.
    EXPECT_EQ(q.text("cadastro"), QStringLiteral("2012-07-19 00:00:00"));
    // Resolves the column with requireField, then formats the raw value with the field's metadata
    // and the caller's date format.
    const auto shown = [&](const char* column, const char* format) {
        const int index = q.requireField(QString::fromLatin1(column));
        return displayText(q.field(index), q.value(index), QString::fromLatin1(format));
    };
    EXPECT_EQ(shown("cadastro", "yyyy/MM/dd"), QStringLiteral("2012/07/19"));
    EXPECT_EQ(shown("validade", "yyyy/MM/dd"), QStringLiteral("2013/01/02"));
    EXPECT_EQ(shown("validade", "dd/MM/yyyy"), QStringLiteral("02/01/2013"));
    // A text column ignores the date format.
    EXPECT_EQ(shown("nome", "dd/MM/yyyy"), QStringLiteral("Arroz"));
    q.next();
    EXPECT_EQ(q.text("nome"), QStringLiteral("Feijão"));
    EXPECT_EQ(shown("cadastro", "dd/MM/yyyy"), QStringLiteral("19/07/2012 13:45:10"));
    EXPECT_TRUE(q.isNull("validade"));
    // A null reads as an empty QString, not as a placeholder.
    EXPECT_EQ(q.text("validade"), QString());
    q.next();
    // The cursor is already on the last row here. This extra next only sets atEnd, and the cursor
    // stays on row index 2.
    q.next();
    EXPECT_TRUE(q.atEnd());
    EXPECT_EQ(q.currentRow() + 1, 3);
    q.previous();
    EXPECT_EQ(q.currentRow() + 1, 2);
    q.first();
    EXPECT_TRUE(q.atStart());
    EXPECT_EQ(q.currentRow() + 1, 1);
    EXPECT_TRUE(q.field(0).primaryKey);
    EXPECT_EQ(q.field(0).table, QStringLiteral("produto"));
    // fieldIndex signals a missing name with -1, while the name-based text throws DbError.
    EXPECT_EQ(q.fieldIndex(QStringLiteral("missing")), -1);
    EXPECT_THROW(q.text("missing"), DbError);
}

// With no rows, atEnd is already true, currentRow is -1, and text by name returns an empty string
// instead of throwing.
TEST_F(DatabaseTest, EmptyResultHasNoCurrentRow)
{
    Query q(connection);
    q.setSql(QStringLiteral("select * from produto where produto_id = 99"));
    q.open();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.atEnd());
    EXPECT_EQ(q.currentRow() + 1, 0);
    EXPECT_EQ(q.text("nome"), QString());
}

TEST_F(DatabaseTest, PendingEditIsWrittenWhenTheCursorLeavesTheRow)
{
    Query q(connection);
    q.setSql(QStringLiteral("select * from produto order by produto_id"));
    q.open();
    QSignalSpy changed(&q, &Query::rowsChanged);
    q.setText("tmp_marcado", "S");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(q.text("tmp_marcado"), QStringLiteral("S"));
    EXPECT_EQ(scalar(QStringLiteral("select tmp_marcado from produto where produto_id = 1")), QStringLiteral("N"));
    q.next();
    // Moving the cursor off row 1 writes the pending edit to the server.
    EXPECT_EQ(scalar(QStringLiteral("select tmp_marcado from produto where produto_id = 1")), QStringLiteral("S"));
    // A pending edit is also written when the statement closes.
    q.setText("tmp_marcado", "S");
    q.close();
    EXPECT_EQ(scalar(QStringLiteral("select tmp_marcado from produto where produto_id = 2")), QStringLiteral("S"));
}

// Without a key, the write must locate the row by every column's value, including a null one.
TEST_F(DatabaseTest, RowsWithoutAKeyAreFoundByAllTheirColumns)
{
    db.execLocal(QStringLiteral("create table semchave (a int, b varchar(10), c date);\n"
                                "insert into semchave values (1, 'x', null), (1, 'y', '2020-01-01')"));
    Query q(connection);
    q.setSql(QStringLiteral("select * from semchave order by b"));
    q.open();
    // Edits the b = 'x' row, whose c is null. The edit is written by next. The delete then removes
    // the b = 'y' row, so only 'z' remains.
    q.setText("b", "z");
    q.next();
    q.removeCurrentRow();
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(b) from semchave")), QStringLiteral("z"));
}

TEST_F(DatabaseTest, DeleteCurrentRemovesTheRowOnTheServerAndInTheModel)
{
    Query q(connection);
    q.setSql(QStringLiteral("select * from produto order by produto_id"));
    q.open();
    QueryModel model;
    model.setQuery(&q);
    ASSERT_EQ(model.rowCount(), 3);
    // Seven columns, one per produto column.
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("nome"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Feijão"));
    q.next();
    // Removing row index 1 (Feijão) shrinks the model and leaves the cursor on the next row,
    // produto_id 3, which is not past the end.
    q.removeCurrentRow();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(q.text("produto_id"), QStringLiteral("3"));
    EXPECT_FALSE(q.atEnd());
    // Removing the last row moves the cursor back to the new last row, produto_id 1, and atEnd
    // becomes true.
    q.removeCurrentRow();
    EXPECT_TRUE(q.atEnd());
    EXPECT_EQ(q.text("produto_id"), QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(produto_id) from produto")), QStringLiteral("1"));
    q.close();
    // Closing the query empties the model attached to it.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DatabaseTest, QuotingKeepsHostileTextAValue)
{
    const QString hostile = QStringLiteral("a\"b'c\\d%_\x01; drop table produto; -- é");
    // Backslash is an escape only when NO_BACKSLASH_ESCAPES is off. quoteText must round-trip the
    // same text under both modes, which is why it is called on the connection.
    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        connection.exec(QStringLiteral("set sql_mode = '%1'").arg(QLatin1String(mode)));
        EXPECT_EQ(scalar(QStringLiteral("select ") + connection.quoteText(hostile)), hostile) << mode;
    }
    connection.exec(QStringLiteral("create table %1 (%2 int)")
                        .arg(Connection::quoteName(QStringLiteral("a`b table")), Connection::quoteName(QStringLiteral("order"))));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from `a``b table`")), QStringLiteral("0"));
    // produto still has three rows, so the drop statement inside the quoted text ran only as a
    // value.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from produto")), QStringLiteral("3"));
}

TEST_F(DatabaseTest, ServerErrorsCarryMessageNumberAndStatement)
{
    Query q(connection);
    q.setSql(QStringLiteral("select * from nada"));
    try {
        q.open();
        FAIL();
    } catch (const DbError& error) {
        EXPECT_EQ(error.errorNumber(), 1146u);
        EXPECT_EQ(error.sql(), QStringLiteral("select * from nada"));
        EXPECT_TRUE(error.message().contains(QStringLiteral("nada")));
    }
    q.setSql(QStringLiteral("update produto set nome = 'x' where produto_id = 1"));
    // open on a statement that returns no result set throws. exec runs it instead and returns the
    // number of affected rows, 2 here.
    EXPECT_THROW(q.open(), DbError);
    q.setSql(QStringLiteral("update produto set nome = 'y' where produto_id in (1, 2)"));
    EXPECT_EQ(q.exec(), 2u);
}

TEST_F(DatabaseTest, WritesThatFindNoRowAreErrorsNamingTheRowAndAreDropped)
{
    db.execLocal(QStringLiteral("create table medida (nome varchar(10), fator float, tmp_marcado char(1));\n"
                                "insert into medida values ('caixa', 1.1, 'N'), ('pacote', 2, 'N')"));
    struct Case {
        const char* what;
        QString sql;
        QString vanish;  // run on the server between reading and writing
        QString named;   // the row as the message names it
    };
    // Two ways a write finds no row. A keyless row whose float column does not compare equal to
    // its read value, and a keyed row deleted on the server between read and write. Each message
    // must name the row.
    const Case cases[] = {
        {"keyless row with a float that never compares equal", QStringLiteral("select * from medida order by nome"), {},
         QStringLiteral("nome = caixa")},
        {"keyed row deleted on the server", QStringLiteral("select * from produto order by produto_id"),
         QStringLiteral("delete from produto where produto_id = 1"), QStringLiteral("(produto_id = 1)")},
    };
    for (const Case& c : cases) {
        Query q(connection);
        q.setSql(c.sql);
        q.open();
        // The deletion goes through execLocal, outside the Query being tested.
        if (!c.vanish.isEmpty())
            db.execLocal(c.vanish);
        q.setText("tmp_marcado", "S");
        try {
            // next writes the pending edit, and that write must throw.
            q.next();
            ADD_FAILURE() << c.what << ": the write passed for done";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.message().contains(c.named)) << c.what << ": " << error.message().toStdString();
        }
        // The failed edit is gone: the row shows its old mark and the cursor works again.
        EXPECT_FALSE(q.hasPendingEdit()) << c.what;
        EXPECT_EQ(q.text(QStringLiteral("tmp_marcado")), QStringLiteral("N")) << c.what;
        EXPECT_NO_THROW(q.close()) << c.what;
        EXPECT_NO_THROW(q.open()) << c.what;
    }
    // The loop above already deleted produto_id 1, so this query's cursor starts on produto_id 2.
    // That row is then deleted on the server, so removeCurrentRow throws and the query keeps both
    // rows.
    Query gone(connection);
    gone.setSql(QStringLiteral("select * from produto order by produto_id"));
    gone.open();
    db.execLocal(QStringLiteral("delete from produto where produto_id = 2"));
    EXPECT_THROW(gone.removeCurrentRow(), DbError);
    EXPECT_EQ(gone.rowCount(), 2);
}

TEST_F(DatabaseTest, SettingAColumnOfAllRowsIsOneStatementAndKeepsTheCursor)
{
    // COM_UPDATE counts this session's update statements. scalar runs on the same session, and its
    // selects do not raise the count.
    const auto updates = [this] {
        return scalar(QStringLiteral("select variable_value from information_schema.session_status "
                                     "where variable_name = 'COM_UPDATE'"))
            .toInt();
    };
    Query q(connection);
    q.setSql(QStringLiteral("select * from produto order by produto_id"));
    q.open();
    q.seek(1);
    QSignalSpy moved(&q, &Query::cursorMoved);
    QSignalSpy changed(&q, &Query::rowsChanged);
    const int before = updates();
    EXPECT_EQ(q.setAll(QStringLiteral("tmp_marcado"), QByteArray("S")), 3u);
    EXPECT_EQ(updates() - before, 1);
    EXPECT_EQ(q.currentRow(), 1);
    EXPECT_EQ(moved.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The second argument of rowsChanged is 2, the index of the last of the three rows.
    EXPECT_EQ(changed.at(0).at(1).toInt(), 2);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(q.text(row, q.fieldIndex(QStringLiteral("tmp_marcado"))), QStringLiteral("S"));
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(tmp_marcado) from produto")), QStringLiteral("S,S,S"));

    // The rows the server found, for the caller to hold against the rows it shows.
    db.execLocal(QStringLiteral("delete from produto where produto_id = 3"));
    // After produto_id 3 is deleted on the server, setAll reports 2, the server's count, while the
    // query still shows three rows.
    EXPECT_EQ(q.setAll(QStringLiteral("tmp_marcado"), QByteArray("N")), 2u);
}

TEST_F(DatabaseTest, TheServerSaysWhatItHasAndAForcedKindOutlivesANewSession)
{
    // The sandbox is MariaDB 10.11: a NO PAD binary collation for every character set, statement
    // ids in the process list, no cache of table statistics.
    const ServerFeatures asked = connection.features();
    EXPECT_EQ(asked.exactCollation(QStringLiteral("utf8mb4")), QStringLiteral("utf8mb4_nopad_bin"));
    EXPECT_EQ(asked.keyCollation(QStringLiteral("latin1")), QStringLiteral("latin1_nopad_bin"));
    EXPECT_TRUE(asked.stopsByQueryId);
    EXPECT_FALSE(asked.cachesTableStatistics);
    EXPECT_TRUE(asked.sessionStatements().isEmpty());
    // MySQL 8.0.17 on is exact for utf8mb4 only, MySQL 5.7 for none: snapshots key the others
    // under the binary collation.
    EXPECT_EQ(ServerFeatures::mySql8().exactCollation(QStringLiteral("utf8mb4")), QStringLiteral("utf8mb4_0900_bin"));
    EXPECT_EQ(ServerFeatures::mySql8().keyCollation(QStringLiteral("latin1")), QStringLiteral("latin1_bin"));
    EXPECT_EQ(ServerFeatures::mySql57().exactCollation(QStringLiteral("utf8mb4")), QString());
    EXPECT_EQ(ServerFeatures::mySql57().keyCollation(QStringLiteral("utf8mb4")), QStringLiteral("utf8mb4_bin"));

    connection.forceFeatures(ServerFeatures::mySql57());
    connection.open();
    EXPECT_FALSE(connection.features().stopsByQueryId);
    EXPECT_TRUE(connection.features().noPadBinaryCollations.isEmpty());
    connection.forceFeatures(std::nullopt);
    connection.open();
    EXPECT_TRUE(connection.features().stopsByQueryId);
}

TEST_F(DatabaseTest, ExactConditionsFindOnlyTheSameBytesOnEveryKind)
{
    // Collations that take all four texts for one: case, accents and trailing blanks ignored.
    db.execLocal(QStringLiteral(
        "create table parecidos (id int primary key, t varchar(10) character set latin1 collate latin1_swedish_ci,"
        " u varchar(10) character set utf8mb4 collate utf8mb4_general_ci);\n"
        "insert into parecidos values (1, 'a', 'a'), (2, 'a ', 'a '), (3, 'A', 'A'), (4, 'á', 'á')"));
    // limit 0 fetches the column metadata without any rows.
    const std::vector<FieldInfo> fields = connection.query(QStringLiteral("select t, u from parecidos limit 0")).fields();
    // The same four texts as inserted above, in id order, so texts[i] belongs to id i + 1.
    const QByteArray texts[] = {"a", "a ", "A", "\xc3\xa1"};
    const std::pair<const char*, std::optional<ServerFeatures>> kinds[] = {
        {"the server's own (MariaDB: a NO PAD collation)", std::nullopt},
        {"MySQL 5.7 (no NO PAD collation)", ServerFeatures::mySql57()}};
    for (const auto& [kind, features] : kinds) {
        connection.forceFeatures(features);
        // The connection is reopened so the forced kind takes effect before the conditions are
        // built.
        connection.open();
        for (const FieldInfo& field : fields) {
            SCOPED_TRACE(std::string(kind) + ", column " + field.name.toStdString());
            for (int i = 0; i < 4; ++i) {
                // Under both collations, where the column would treat all four texts as equal, the
                // condition must select only id i + 1.
                const QString condition = exactMatch(connection, field, texts[i]);
                EXPECT_EQ(scalar(QStringLiteral("select group_concat(id) from parecidos where ") + condition),
                          QString::number(i + 1))
                    << condition.toStdString();
                // Each kind takes its own way there.
                EXPECT_EQ(condition.contains(QLatin1String(" collate ")), !features.has_value()) << condition.toStdString();
            }
            // Combines the literals for texts[0] and texts[3] into one condition, which must match
            // ids 1 and 4 and nothing else.
            const QString either = exactMatchAny(connection, field,
                                                 {sqlLiteral(connection, field, texts[0]), sqlLiteral(connection, field, texts[3])});
            EXPECT_EQ(scalar(QStringLiteral("select group_concat(id order by id) from parecidos where ") + either),
                      QStringLiteral("1,4"))
                << either.toStdString();
        }
    }
}

TEST_F(DatabaseTest, EverySessionOfAServerThatCachesStatisticsAsksForFreshOnes)
{
    // MariaDB keeps no such cache and has no variable for it: forced to MySQL 8's features, a new
    // session shows the statement it sends by the server's refusal of it.
    connection.forceFeatures(ServerFeatures::mySql8());
    try {
        connection.open();
        ADD_FAILURE() << "the session never asked for fresh statistics";
    } catch (const DbError& error) {
        EXPECT_EQ(error.errorNumber(), 1193u);  // unknown system variable
        EXPECT_TRUE(error.message().contains(QStringLiteral("information_schema_stats_expiry")))
            << error.message().toStdString();
    }
    EXPECT_FALSE(connection.isOpen());
    connection.forceFeatures(std::nullopt);
    // Without forcing, the session opens normally and can query again.
    connection.open();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from produto")), QStringLiteral("3"));
}
