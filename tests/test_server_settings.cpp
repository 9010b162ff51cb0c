// Server settings a branch or head office may have that our sessions cannot choose: a strict
// sql_mode, and a max_allowed_packet smaller than a row. Each case sets the server's global value
// before the program connects, on one server only, and puts it back afterwards.

#include "EngineRig.h"
#include "ServerDigestComparison.h"
#include "UpdateCommand.h"
#include "WorkTables.h"
#include "MessageRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Strategy = std::pair<const char*, std::unique_ptr<ComparisonStrategy> (*)()>;

// A global variable of one server, set for the life of the object.
class GlobalSetting {
public:
    GlobalSetting(const QString& host, const QString& name, const QString& value) : host_(host), name_(name)
    {
        Connection admin = adminOn(host_);
        before_ = QString::fromUtf8(admin.query(QStringLiteral("select @@global.%1").arg(name_)).field(0, 0).copy().value_or(""));
        admin.exec(QStringLiteral("set global %1 = %2").arg(name_, value));
    }
    ~GlobalSetting()
    {
        try {
            Connection admin = adminOn(host_);
            bool number = false;
            before_.toULongLong(&number);
            admin.exec(QStringLiteral("set global %1 = %2").arg(name_, number ? before_ : admin.quoteText(before_)));
        } catch (const DbError& error) {
            ADD_FAILURE() << "could not restore " << name_.toStdString() << ": " << error.message().toStdString();
        }
    }
    GlobalSetting(const GlobalSetting&) = delete;
    GlobalSetting& operator=(const GlobalSetting&) = delete;

private:
    static Connection adminOn(const QString& host)
    {
        Connection admin;
        admin.open(sandbox::params(host));
        return admin;
    }

    QString host_;
    QString name_;
    QString before_;
};

QString hostOf(Side side) { return side == Side::Local ? sandbox::localHost() : sandbox::centralHost(); }

class ServerSettingsTest : public testing::Test {
protected:
    // The rig connects only now, so that its sessions start from the servers' settings.
    EngineRig& connect(const Strategy& strategy)
    {
        rig.emplace(QStringLiteral("set"));
        rig->strategy = strategy.second;
        return *rig;
    }

    // New sessions, which take the servers' global settings as they are now.
    static void reconnect(EngineRig& r)
    {
        for (Side side : {Side::Local, Side::Central})
            r.servers[side].db.open(sandbox::params(hostOf(side), r.db.name()));
        r.servers.local.exec(createFiltersTableSql());
    }

    std::optional<EngineRig> rig;
};

}  // namespace

// Every statement of a comparison and of an update is valid under each strict mode, on either server.
TEST_F(ServerSettingsTest, StrictModesOnEitherServerChangeNothing)
{
    const QString table = QStringLiteral(
        "create table preco (id int primary key, nome varchar(20), valor decimal(10,2), data datetime(3),"
        " lojas_leram varchar(10));\n"
        "insert into preco values (1, 'um', 1.50, '2026-01-01 10:00:00.125', ''), (2, 'dois', 2, null, ''),"
        " (3, 'três', 3, '2026-03-03', '')");
    for (const char* mode : {"STRICT_ALL_TABLES", "STRICT_TRANS_TABLES", "TRADITIONAL"})
        for (Side strictSide : {Side::Local, Side::Central})
            for (const Strategy& strategy : Strategies) {
                SCOPED_TRACE(std::string(mode) + (strictSide == Side::Local ? " local " : " central ") + strategy.first);
                const GlobalSetting strict(hostOf(strictSide), QStringLiteral("sql_mode"), QStringLiteral("'%1'").arg(QLatin1String(mode)));
                EngineRig& r = connect(strategy);
                r.db.execLocal(table + QStringLiteral(", (4, 'quatro', 4, null, '')"));
                r.db.execCentral(table + QStringLiteral(";\nupdate preco set valor = 2.5 where id = 2"));
                r.filterAll(QStringLiteral("PRECO"), QStringLiteral("id"));
                r.showTable(QStringLiteral("PRECO"));
                EXPECT_EQ(sortedValues(r.shown.rows(Side::Local).rows()), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
                EXPECT_EQ(sortedValues(r.shown.rows(Side::Central).rows()), QStringList{QStringLiteral("2")});

                // The update's statements, and the marks written before them, pass too.
                for (Side side : {Side::Local, Side::Central}) {
                    r.shown.rows(side).first();
                    r.shown.toggleMark(side);
                }
                QTemporaryDir files;
                ApplySettings settings;
                settings.tabela = QStringLiteral("PRECO");
                settings.codFisica = QStringLiteral("12");
                settings.statementLogPath = files.filePath(QStringLiteral("listadivergencia.txt"));
                settings.reportPath = files.filePath(QStringLiteral("reldiv.txt"));
                RecordingProgress progress;
                MessageRecorder messages;
                const ApplyResult result = applyMarkedRows(r.servers, r.shown, settings, progress, messages);
                EXPECT_EQ(result.rewrittenOn, (std::array<int, 2>{1, 1}));
            }
}

// A row longer than the server's max_allowed_packet cannot be digested by the server: it is
// compared by the program, and a difference at its very end is found.
TEST_F(ServerSettingsTest, RowsLongerThanThePacketAreComparedWhole)
{
    struct Case {
        qint64 packet;
        qint64 rowBytes;
    };
    const Case cases[] = {{1 << 20, 2000000}, {4 << 20, (16 << 20) - 1024}};
    for (const Case& c : cases)
        for (const Strategy& strategy : Strategies) {
            SCOPED_TRACE(QStringLiteral("packet %1, row %2, %3").arg(c.packet).arg(c.rowBytes).arg(QLatin1String(strategy.first)).toStdString());
            // Written while the packet takes the rows; read by sessions under the smaller packet.
            EngineRig& r = connect(strategy);
            const QString table = QStringLiteral(
                "create table tb (id int primary key, b longblob, lojas_leram varchar(10));\n"
                "insert into tb values (1, repeat('x', %1), ''), (2, 'short', ''), (3, repeat('z', %1), '')")
                                      .arg(c.rowBytes);
            r.db.execLocal(table);
            r.db.execCentral(table + QStringLiteral(";\nupdate tb set b = concat(repeat('x', %1), 'y') where id = 1")
                                         .arg(c.rowBytes - 1));
            const GlobalSetting localPacket(sandbox::localHost(), QStringLiteral("max_allowed_packet"), QString::number(c.packet));
            const GlobalSetting centralPacket(sandbox::centralHost(), QStringLiteral("max_allowed_packet"), QString::number(c.packet));
            reconnect(r);
            r.filterAll(QStringLiteral("TB"), QStringLiteral("id"));
            r.showTable(QStringLiteral("TB"));
            // Row 3 is as long but equal on both servers: not listed.
            EXPECT_EQ(sortedValues(r.shown.rows(Side::Local).rows()), QStringList{QStringLiteral("1")});
            EXPECT_EQ(sortedValues(r.shown.rows(Side::Central).rows()), QStringList{QStringLiteral("1")});
        }
}

// A server cuts a bucket's concatenation of row digests at its max_allowed_packet (64 digests at
// the smallest, 1,024 bytes): the cut bucket is taken as differing, so a row that differs after
// the cut is still found.
TEST_F(ServerSettingsTest, ABucketCutAtThePacketHidesNoDifference)
{
    EngineRig& r = connect(Strategies[1]);
    // Every row in one first-level bucket.
    r.strategy = [] { return std::unique_ptr<ComparisonStrategy>(new comparison::ServerDigestComparison({1000000, 16, 32, 2000})); };
    const QString table = QStringLiteral("create table corte (id int primary key, v varchar(20), lojas_leram varchar(10));\n"
                                         "insert into corte select seq, concat('valor ', seq), '' from seq_1_to_3000");
    r.db.execLocal(table);
    r.db.execCentral(table + QStringLiteral(";\nupdate corte set v = 'outro' where id = 1234"));
    const GlobalSetting localPacket(sandbox::localHost(), QStringLiteral("max_allowed_packet"), QStringLiteral("1024"));
    const GlobalSetting centralPacket(sandbox::centralHost(), QStringLiteral("max_allowed_packet"), QStringLiteral("1024"));
    reconnect(r);
    r.filterAll(QStringLiteral("CORTE"), QStringLiteral("id"));
    r.showTable(QStringLiteral("CORTE"));
    EXPECT_EQ(sortedValues(r.shown.rows(Side::Local).rows()), QStringList{QStringLiteral("1234")});
    EXPECT_EQ(sortedValues(r.shown.rows(Side::Central).rows()), QStringList{QStringLiteral("1234")});
}
