// The whole program as a technician uses it: login through the stub service, a verification run of
// two tables through the real dialogs, marking rows with the keys, F3, and the rows, the statement
// log and the held-back report as they are afterwards on both sandbox servers.
#include "Children.h"
#include "DataGrid.h"
#include "EntrySequence.h"
#include "FilterDriver.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "StubLoginService.h"
#include "FilterWindow.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "TableSelectionWindow.h"
#include "DirectionWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Only a broken run gets near this; it keeps a window left open from hanging the suite.
constexpr int GiveUpMs = 20000;

const QString Success = QStringLiteral("Atualização realizada com sucesso!");
const QString Offer = QStringLiteral(
    "Há registros que não foram atualizados por não serem os mais recentes.\r\nDeseja visualizá-los?");
const QString CloseQuestion = QStringLiteral("Deseja realmente fechar?");

// Both servers start from the same retail rows; the per-server statements below make them differ.
const QString CommonSchema = QStringLiteral(R"(create table comunicacao (tabela varchar(50) not null primary key,
 envia_matriz char(1) not null default 'N', recebe_matriz char(1) not null default 'N', apagado char(1) not null default 'N');
insert into comunicacao values ('produto','S','S','N'), ('cliente','S','N','N'), ('receber','N','S','N'), ('vendedor','N','N','N');
create table filial (filial_id int not null primary key, nome varchar(40) not null, versao varchar(20));
insert into filial values (1,'Matriz','002.000.002.002'), (12,'Filial Centro','002.000.001.009');
create table produto (produto_id int not null primary key, descricao varchar(60) not null, preco decimal(10,2) not null,
 alterado datetime not null, codigo_barras varchar(20), lojas_leram varchar(60) not null default '');
insert into produto values
 (1,'Arroz tipo 1 5kg',24.90,'2026-11-02 08:10:00','7891000100011','*C'),
 (2,'Feijão carioca 1kg',8.49,'2026-11-02 08:10:00',null,'*C'),
 (3,'Óleo de soja 900ml',7.99,'2026-11-03 09:00:00','7891000100035','*C'),
 (4,'Café torrado 500g',17.50,'2026-11-05 10:30:00',null,'*C'),
 (5,'Açúcar cristal 1kg',4.79,'2026-11-05 10:30:00','7891000100059','*C'),
 (6,'Leite integral 1l',5.29,'2026-11-06 07:45:00',null,'*C'),
 (7,'Macarrão espaguete 500g',4.15,'2026-11-06 07:45:00','7891000100073','*C');
create table cliente (cliente_id int not null primary key, nome varchar(60) not null, cidade varchar(40), nascimento date,
 lojas_leram varchar(60) not null default '');
insert into cliente values (100,'Maria Aparecida Souza','Campinas','1979-03-14','*C'),
 (101,'João Batista Lima','Jundiaí','1985-11-02','*C'), (102,'Ana Paula Ferreira','Campinas',null,'*C');
create table receber (receber_id int not null, filial_id int not null, cliente_id int not null, valor decimal(10,2) not null,
 vencimento date not null, data_alteracao datetime, lojas_leram varchar(60) not null default '',
 primary key (receber_id, filial_id));
insert into receber values
 (1,12,100,150.00,'2026-12-10','2026-11-10 14:00:00','*C'),
 (2,12,101,89.90,'2026-12-15','2026-11-12 16:20:00','*C'),
 (3,12,102,310.00,'2026-12-18','2026-11-20 09:00:00','*C'),
 (4,12,100,75.50,'2026-12-22','2026-11-21 11:45:00','*C'),
 (6,13,101,12.00,'2026-12-23','2026-11-22 10:00:00','*C'),
 (7,12,102,20.00,'2026-12-24','2026-11-25 10:00:00','*C'))");

// The branch: two new products (9 already read by this branch), a price and a marker-only change; RECEBER 1 changed here last,
// 3 at the same moment as the head office, 5 never sent, 7 lost its change date, 6 is another
// branch's (outside the filter).
const QString LocalChanges = QStringLiteral(R"(insert into produto values
 (8,'Biscoito recheado 140g',2.99,'2026-12-01 11:00:00',null,''), (9,'Sabão em pó 1kg',12.90,'2026-12-01 11:05:00','7891000100097','C');
update produto set preco = 18.20, alterado = '2026-12-02 09:00:00', lojas_leram = '' where produto_id = 4;
update produto set lojas_leram = '' where produto_id = 6;
insert into cliente values (103,'Pedro Henrique Alves','Valinhos','1990-07-21','');
update receber set valor = 160.00, data_alteracao = '2026-12-05 10:00:00', lojas_leram = '' where receber_id = 1;
update receber set valor = 305.00, data_alteracao = '2026-12-04 12:00:00', lojas_leram = '' where receber_id = 3;
insert into receber values (5,12,103,42.00,'2026-12-20','2026-12-03 10:00:00','');
update receber set valor = 13.00, lojas_leram = '' where receber_id = 6;
update receber set valor = 21.00, data_alteracao = null, lojas_leram = '' where receber_id = 7)");

// The head office: price and name changes, a product the branch never got (outside the filter);
// RECEBER 2 changed here last, 3 at the branch's moment, 1 earlier than the branch, 8 only here.
const QString CentralChanges = QStringLiteral(R"(update produto set preco = 8.99, alterado = '2026-12-02 15:30:00' where produto_id = 2;
update produto set descricao = 'Macarrão espaguete 1kg', preco = 7.80 where produto_id = 7;
insert into produto values (10,'Detergente líquido 500ml',2.49,'2026-12-02 15:35:00',null,'');
update cliente set cidade = 'Sumaré' where cliente_id = 102;
update receber set valor = 99.90, data_alteracao = '2026-12-06 08:00:00' where receber_id = 2;
update receber set valor = 315.00, data_alteracao = '2026-12-04 12:00:00' where receber_id = 3;
update receber set valor = 155.00, data_alteracao = '2026-12-01 09:00:00' where receber_id = 1;
update receber set data_alteracao = '2026-10-01 00:00:00' where receber_id = 7;
insert into receber values (8,12,100,64.00,'2026-12-28','2026-12-07 09:15:00',''))");

// A table's rows as evidence: key -> (digest of every other column, NULLs marked; lojas_leram).
using Fingerprint = std::map<QString, std::pair<QString, QString>>;

struct TableKey {
    QString table;
    QString keyExpression;
};
const TableKey Produto{QStringLiteral("produto"), QStringLiteral("produto_id")};
const TableKey Receber{QStringLiteral("receber"), QStringLiteral("concat_ws('/', receber_id, filial_id)")};
const TableKey Cliente{QStringLiteral("cliente"), QStringLiteral("cliente_id")};

Fingerprint fingerprint(Connection db, const QString& database, const TableKey& t)
{
    const ResultSet columns = db.query(
        QStringLiteral("select column_name from information_schema.columns where table_schema = %1 and table_name = %2"
                       " and column_name <> 'lojas_leram' order by ordinal_position")
            .arg(db.quoteText(database), db.quoteText(t.table)));
    QStringList parts;
    for (int r = 0; r < columns.rowCount(); ++r)
        parts << QStringLiteral("ifnull(`%1`,'\\\\N')").arg(QString::fromUtf8(*columns.field(r, 0).copy()));
    const ResultSet rows = db.query(QStringLiteral("select %1, md5(concat_ws('|', %2)), lojas_leram from %3")
                                        .arg(t.keyExpression, parts.join(QLatin1Char(',')), t.table));
    Fingerprint result;
    for (int r = 0; r < rows.rowCount(); ++r)
        result[QString::fromUtf8(*rows.field(r, 0).copy())] = {
            QString::fromUtf8(*rows.field(r, 1).copy()),
            QString::fromUtf8(rows.field(r, 2).copy().value_or("<NULL>"))};
    return result;
}

// What a fingerprint becomes when only the given rows get a new marker; `unchangedKeys` already
// hold it.
Fingerprint withMarkers(Fingerprint rows, const QStringList& keys, const QString& marker,
                        const QStringList& unchangedKeys)
{
    for (const QString& key : keys) {
        auto it = rows.find(key);
        if (it == rows.end()) {
            ADD_FAILURE() << "no row " << key.toStdString();
            continue;
        }
        // A rewrite that leaves the old marker would prove nothing, unless that is the case tried.
        EXPECT_EQ(it->second.second == marker, unchangedKeys.contains(key)) << key.toStdString();
        it->second.second = marker;
    }
    return rows;
}

std::string describe(const Fingerprint& rows)
{
    std::string text;
    for (const auto& [key, value] : rows)
        text += key.toStdString() + " " + value.first.toStdString() + " " + value.second.toStdString() + "\n";
    return text;
}

// A file's bytes with line ends spelled out, so that a failure shows where they differ.
QString escaped(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes)
        .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? escaped(file.readAll()) : QStringLiteral("<missing>");
}

QString crlfLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return escaped(bytes);
}

// The keys a grid shows, in its order; several key columns joined by "/".
QStringList gridKeys(const DataGrid* grid, const QStringList& keyColumns)
{
    const QAbstractItemModel* model = grid->model();
    QList<int> columns;
    for (const QString& name : keyColumns)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == name)
                columns << c;
    if (columns.size() != keyColumns.size())
        return {QStringLiteral("<key columns missing>")};
    QStringList keys;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList parts;
        for (int c : columns)
            parts << model->index(row, c).data().toString();
        keys << parts.join(QLatin1Char('/'));
    }
    return keys;
}

// Up or down with the arrow keys: the other grid follows a row's pair, so a grid may stand past
// the row wanted.
bool moveByKeysTo(DataGrid* grid, const QStringList& keyColumns, const QString& key)
{
    const int target = static_cast<int>(gridKeys(grid, keyColumns).indexOf(key));
    if (target < 0)
        return false;
    for (int guard = 0; grid->currentIndex().row() != target && guard < 100; ++guard)
        QTest::keyClick(grid, grid->currentIndex().row() < target ? Qt::Key_Down : Qt::Key_Up);
    return grid->currentIndex().row() == target && grid->query() && grid->query()->currentRow() == target;
}

// Activation arrives late on a loaded machine: a window acted on before it is active may become
// active after it has closed, and then the next window's focus changes go nowhere.
bool becameActive(QWidget* window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000);
}

struct RunTrace {
    QStringList selectionListed;
    QStringList filtersListed;
    bool directionSeen = false;
};

// Queues the run's three dialogs, each once the one before it has been handled.
std::shared_ptr<RunTrace> expectRun(const QStringList& tables, const std::map<QString, TableFilter>& filterOf,
                                    int direction)
{
    auto trace = std::make_shared<RunTrace>();
    whenModal<TableSelectionWindow>(
        [=](TableSelectionWindow* selection) {
            EXPECT_TRUE(becameActive(selection));
            trace->selectionListed = selection->marks().names();
            for (const QString& name : trace->selectionListed) {
                if (tables.contains(name))
                    QTest::keyClick(selection->tableGrid(), Qt::Key_F5);
                QTest::keyClick(selection->tableGrid(), Qt::Key_Down);
            }
            whenModal<FilterWindow>(
                [=](FilterWindow* filters) {
                    trace->filtersListed = filters->tables();
                    // The editors store their values when they lose the focus: the window must be active.
                    EXPECT_TRUE(becameActive(filters));
                    for (const QString& table : filters->tables()) {
                        clickRow(filters->tableGrid(), static_cast<int>(filters->tables().indexOf(table)));
                        EXPECT_EQ(filters->currentTable(), table);
                        const auto filter = filterOf.find(table);
                        if (filter == filterOf.end())
                            ADD_FAILURE() << "no filter for " << table.toStdString();
                        else
                            giveFilter(filters, filter->second);
                    }
                    whenModal<DirectionWindow>(
                        [=](DirectionWindow* window) {
                            EXPECT_TRUE(becameActive(window));
                            trace->directionSeen = true;
                            window->directionButton(direction)->click();
                            QTest::keyClick(window, Qt::Key_F3);
                        },
                        GiveUpMs);
                    QTest::keyClick(filters->tableGrid(), Qt::Key_F3);
                    EXPECT_EQ(filters->outcome(), FilterWindow::Outcome::Ok);
                },
                GiveUpMs);
            QTest::keyClick(selection->tableGrid(), Qt::Key_F3);
        },
        GiveUpMs);
    return trace;
}

// Ends whatever window a broken run leaves open, so that the test fails instead of hanging.
class Watchdog {
public:
    Watchdog()
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (clock_.elapsed() < GiveUpMs)
                return;
            if (!fired_)
                ADD_FAILURE() << "a window was still open after " << GiveUpMs << " ms";
            fired_ = true;
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* direction = qobject_cast<DirectionWindow*>(modal))
                direction->okClicked();
            else if (auto* filters = qobject_cast<FilterWindow*>(modal))
                filters->cancelButton()->click();
            else if (auto* login = qobject_cast<LoginWindow*>(modal))
                login->cancelButton()->click();
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(qobject_cast<MainWindow*>(modal) ? QDialog::Accepted : QDialog::Rejected);
        });
        timer_.start(100);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    bool fired_ = false;
};

class EndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.execLocal(CommonSchema);
        db.execCentral(CommonSchema);
        db.execLocal(LocalChanges);
        db.execCentral(CentralChanges);
        stub.addUser(1234, QStringLiteral("segredo"));
        ASSERT_TRUE(stub.listen(QHostAddress(QStringLiteral("127.0.0.7"))));
    }

    Fingerprint rowsOf(Side side, const TableKey& table)
    {
        return fingerprint(side == Side::Local ? db.connectLocal() : db.connectCentral(), db.name(), table);
    }

    sandbox::ScratchDatabase db{QStringLiteral("e2e")};
    StubLoginService stub;
    ServerPair servers;
    QTemporaryDir outputDir;
    MessageRecorder messages;
};

}  // namespace

TEST_F(EndToEndTest, LoginRunMarkAndUpdateRewriteOnlyTheMarkedRowsMarkers)
{
    ASSERT_TRUE(outputDir.isValid());
    const QString logPath = outputDir.filePath(QStringLiteral("listadivergencia.txt"));
    const QString reportPath = outputDir.filePath(QStringLiteral("reldiv.txt"));
    QStringList openedReports;
    MainWindowSettings settings = MainWindowSettings::withRetryPause(1ms);
    settings.statementLogPath = logPath;
    settings.reportPath = reportPath;
    settings.openReport = [&openedReports](const QString& path) { openedReports << path; };

    const std::map<Side, std::map<QString, Fingerprint>> before = {
        {Side::Local,
         {{Produto.table, rowsOf(Side::Local, Produto)}, {Receber.table, rowsOf(Side::Local, Receber)},
          {Cliente.table, rowsOf(Side::Local, Cliente)}}},
        {Side::Central,
         {{Produto.table, rowsOf(Side::Central, Produto)}, {Receber.table, rowsOf(Side::Central, Receber)},
          {Cliente.table, rowsOf(Side::Central, Cliente)}}},
    };

    const QStringList produtoKey{QStringLiteral("produto_id")};
    const QStringList receberKey{QStringLiteral("receber_id"), QStringLiteral("filial_id")};

    // What the window showed and what the files held at each step.
    std::shared_ptr<RunTrace> trace;
    QString firstTable, secondTable;
    QStringList produtoLocal, produtoCentral, receberLocal, receberCentral, receberCentralDates;
    QStringList messagesAfterRun, messagesAfterProduto, messagesAfterReceber;
    QString logAfterProduto, logAfterReceber, reportAfterProduto, reportAfterReceber;
    bool marksTaken = false;
    bool offerAskedYesNo = false;
    bool mainClosedByEscape = false;

    whenModal<LoginWindow>([](LoginWindow* login) {
        EXPECT_TRUE(becameActive(login));
        QTest::keyClicks(login->loginEdit(), QStringLiteral("1234"));
        QTest::keyClick(login->loginEdit(), Qt::Key_Return);
        QTest::keyClicks(login->passwordEdit(), QStringLiteral("segredo"));
        QTest::keyClick(login->passwordEdit(), Qt::Key_Return);
        QTest::keyClick(login->okButton(), Qt::Key_Return);
    });
    whenModal<MainWindow>([&](MainWindow* main) {
        EXPECT_TRUE(becameActive(main));
        // Product 10 and the other branch's RECEBER row differ too, but lie outside the filters.
        const std::map<QString, TableFilter> filters = {
            {QStringLiteral("PRODUTO"), {QStringLiteral("produto_id"), QStringLiteral("Menor (<)"), QStringLiteral("10")}},
            {QStringLiteral("RECEBER"), {QStringLiteral("filial_id"), QStringLiteral("Igual (=)"), QStringLiteral("12")}},
        };
        trace = expectRun({QStringLiteral("PRODUTO"), QStringLiteral("RECEBER")}, filters, 2);
        QTest::keyClick(main, Qt::Key_D, Qt::ControlModifier);
        messagesAfterRun = messages.texts();

        // PRODUTO: F9 on local 4, 8 and 9; F6 marks every central row, F5 takes 4 out again.
        firstTable = main->tableLabel()->text();
        produtoLocal = gridKeys(main->grid(Side::Local), produtoKey);
        produtoCentral = gridKeys(main->grid(Side::Central), produtoKey);
        bool moved = true;
        main->grid(Side::Local)->setFocus();
        for (const QString& key : {QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("9")}) {
            moved = moveByKeysTo(main->grid(Side::Local), produtoKey, key) && moved;
            QTest::keyClick(main->grid(Side::Local), Qt::Key_F9);
        }
        QTest::keyClick(main, Qt::Key_F4);
        QTest::keyClick(main->grid(Side::Central), Qt::Key_F6);
        moved = moveByKeysTo(main->grid(Side::Central), produtoKey, QStringLiteral("4")) && moved;
        QTest::keyClick(main->grid(Side::Central), Qt::Key_F5);
        QTest::keyClick(main->grid(Side::Central), Qt::Key_Down);
        const ShownRows& shown = main->shown();
        bool produtoMarks = moved && shown.rows(Side::Central).rowCount() == 3;
        for (int row = 0; produtoMarks && row < 3; ++row)
            produtoMarks = shown.isMarked(Side::Central, row) == (row != 1);
        messages.clear();
        QTest::keyClick(main, Qt::Key_F3);
        messagesAfterProduto = messages.texts();
        logAfterProduto = fileText(logPath);
        reportAfterProduto = fileText(reportPath);

        // RECEBER: F10 marks every local row; F5 on central 1, 2, 3 and 8 but not 7.
        QTest::mouseClick(main->nextButton(), Qt::LeftButton);
        secondTable = main->tableLabel()->text();
        receberLocal = gridKeys(main->grid(Side::Local), receberKey);
        receberCentral = gridKeys(main->grid(Side::Central), receberKey);
        receberCentralDates = gridKeys(main->grid(Side::Central), {QStringLiteral("receber_id"), QStringLiteral("data_alteracao")});
        QTest::keyClick(main->grid(Side::Local), Qt::Key_F10);
        moved = true;
        for (const QString& key : {QStringLiteral("1/12"), QStringLiteral("2/12"), QStringLiteral("3/12"),
                                   QStringLiteral("8/12")}) {
            moved = moveByKeysTo(main->grid(Side::Central), receberKey, key) && moved;
            QTest::keyClick(main->grid(Side::Central), Qt::Key_F5);
        }
        marksTaken = produtoMarks && moved;
        messages.clear();
        messages.answerNext(true);
        QTest::keyClick(main, Qt::Key_F3);
        messagesAfterReceber = messages.texts();
        offerAskedYesNo = messages.messages().size() == 2 && messages.messages()[0].buttons == MessageButtons::YesNo &&
                          messages.messages()[0].title == QStringLiteral("Confirmação");
        logAfterReceber = fileText(logPath);
        reportAfterReceber = fileText(reportPath);

        messages.clear();
        messages.answerNext(true);
        QTest::keyClick(main, Qt::Key_Escape);
        mainClosedByEscape = !main->isVisible();
        if (!mainClosedByEscape)
            main->accept();
    });

    EntryOutcome outcome;
    {
        Watchdog watchdog;
        sandbox::ConfigFile config([&] {
            auto sections = sandbox::configFor(db, QStringLiteral("12"), QStringLiteral("12"));
            sections[QStringLiteral("ws")] << QStringLiteral("servidor=") + stub.serverUrl();
            return sections;
        }());
        outcome = runEntrySequence(servers, ProgramConfig(config.path()), settings);
    }
    EXPECT_EQ(outcome, EntryOutcome::MainWindowClosed);
    EXPECT_EQ(stub.requestCount(), 1);
    ASSERT_TRUE(stub.lastRequest().has_value());
    EXPECT_EQ(stub.lastRequest()->employeeId.value_or(QString()), QStringLiteral("1234"));
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->selectionListed,
              (QStringList{QStringLiteral("CLIENTE"), QStringLiteral("PRODUTO"), QStringLiteral("RECEBER")}));
    EXPECT_EQ(trace->filtersListed.size(), 2);
    EXPECT_TRUE(trace->filtersListed.contains(QStringLiteral("PRODUTO")));
    EXPECT_TRUE(trace->filtersListed.contains(QStringLiteral("RECEBER")));
    EXPECT_TRUE(trace->directionSeen);
    EXPECT_EQ(messagesAfterRun, QStringList());

    // The grids: the rows that differ in more than the marker, within each table's filter, by key.
    EXPECT_EQ(firstTable, QStringLiteral("PRODUTO"));
    EXPECT_EQ(produtoLocal, (QStringList{"2", "4", "7", "8", "9"}));
    EXPECT_EQ(produtoCentral, (QStringList{"2", "4", "7"}));
    EXPECT_EQ(secondTable, QStringLiteral("RECEBER"));
    EXPECT_EQ(receberLocal, (QStringList{"1/12", "2/12", "3/12", "5/12", "7/12"}));
    EXPECT_EQ(receberCentral, (QStringList{"1/12", "2/12", "3/12", "7/12", "8/12"}));
    // After a run the grids show dates as the filter editor does; midnight drops the time.
    EXPECT_EQ(receberCentralDates, (QStringList{"1/01/12/2026 09:00:00", "2/06/12/2026 08:00:00", "3/04/12/2026 12:00:00",
                                                "7/01/10/2026", "8/07/12/2026 09:15:00"}));
    EXPECT_TRUE(marksTaken) << "the keys did not reach or mark the wanted rows";

    // PRODUTO's update: local pass first, each grid in its order; no date rule. Row 9 already had
    // the branch's code: rewritten all the same, and not taken for a row gone from the server.
    EXPECT_EQ(messagesAfterProduto, QStringList{Success});
    EXPECT_EQ(logAfterProduto, crlfLines({
                                   QStringLiteral("update `PRODUTO` set lojas_leram = \"C\" where `produto_id` = 4 "),
                                   QStringLiteral("update `PRODUTO` set lojas_leram = \"C\" where `produto_id` = 8 "),
                                   QStringLiteral("update `PRODUTO` set lojas_leram = \"C\" where `produto_id` = 9 "),
                                   QStringLiteral("update `PRODUTO` set lojas_leram = \"*\" where `produto_id` = 2 "),
                                   QStringLiteral("update `PRODUTO` set lojas_leram = \"*\" where `produto_id` = 7 "),
                               }));
    EXPECT_EQ(reportAfterProduto, QStringLiteral("<missing>"));

    // RECEBER's update: local 1 (newer), 3 (same moment) and 5 (not on the central server) go;
    // local 2 (older) and 7 (no date) stay; central 2, 3 and 8 go, central 1 (older) stays.
    EXPECT_EQ(messagesAfterReceber, (QStringList{Offer, Success}));
    EXPECT_TRUE(offerAskedYesNo);
    const QString receberUpdate =
        QStringLiteral("update `RECEBER` set lojas_leram = \"%1\" where `receber_id` = %2 and `filial_id` = 12 ");
    EXPECT_EQ(logAfterReceber, crlfLines({receberUpdate.arg("C", "1"), receberUpdate.arg("C", "3"),
                                          receberUpdate.arg("C", "5"), receberUpdate.arg("*", "2"),
                                          receberUpdate.arg("*", "3"), receberUpdate.arg("*", "8")}));
    // Dates as the filter editor left the format; a time of midnight is left out, a missing date is empty.
    EXPECT_EQ(reportAfterReceber,
              crlfLines({QStringLiteral("[Local]Receber_id: 2 | filial_id: 12 | Data Alt. Local: 12/11/2026 16:20:00 | "
                                        "Data Alt. Central: 06/12/2026 08:00:00"),
                         QStringLiteral("[Local]Receber_id: 7 | filial_id: 12 | Data Alt. Local:  | "
                                        "Data Alt. Central: 01/10/2026"),
                         QStringLiteral("[Central]Receber_id: 1 | filial_id: 12 | Data Alt. Local: 05/12/2026 10:00:00 | "
                                        "Data Alt. Central: 01/12/2026 09:00:00")}));
    EXPECT_EQ(openedReports, QStringList{reportPath});

    EXPECT_TRUE(mainClosedByEscape);
    EXPECT_EQ(messages.texts(), QStringList{CloseQuestion});

    // On the servers only the marked rows' markers changed, each on its own server.
    struct Expected {
        Side side;
        const TableKey* table;
        QStringList rewritten;
        QString marker;
        QStringList alreadyMarked = {};
    };
    const Expected expected[] = {
        {Side::Local, &Produto, {"4", "8", "9"}, QStringLiteral("C"), {"9"}},
        {Side::Central, &Produto, {"2", "7"}, QStringLiteral("*")},
        {Side::Local, &Receber, {"1/12", "3/12", "5/12"}, QStringLiteral("C")},
        {Side::Central, &Receber, {"2/12", "3/12", "8/12"}, QStringLiteral("*")},
        {Side::Local, &Cliente, {}, QString()},
        {Side::Central, &Cliente, {}, QString()},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE((e.side == Side::Local ? "local " : "central ") + e.table->table.toStdString());
        const Fingerprint& was = before.at(e.side).at(e.table->table);
        ASSERT_FALSE(was.empty());
        const Fingerprint want = withMarkers(was, e.rewritten, e.marker, e.alreadyMarked);
        const Fingerprint now = rowsOf(e.side, *e.table);
        EXPECT_EQ(now, want) << "now:\n" << describe(now) << "expected:\n" << describe(want);
    }
}
