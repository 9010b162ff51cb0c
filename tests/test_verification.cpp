// The verification run through the main window and its real dialogs: table selection, filters,
// direction, the snapshots on both sandbox servers, the comparison and the table navigation.
#include "Children.h"
#include "Comparison.h"
#include "DataGrid.h"
#include "DirectionWindow.h"
#include "FilterDriver.h"
#include "FilterWindow.h"
#include "MainWindow.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "ModalDriver.h"
#include "MarkedRowPainter.h"
#include "ProgressPanel.h"
#include "RunSummaryWindow.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "SilentRelay.h"
#include "TableSelectionWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

const QString NoRowsMessage = QStringLiteral("Não há registros para esta seleção.");
const QString NoTableMessage = QStringLiteral("Nenhuma tabela selecionada");
const QString CancelledMessage = QStringLiteral("Verificação cancelada.");
const QString GettingData = QStringLiteral("Obtendo dados...");
const QString LocalToCentral = QStringLiteral("Comparando dados Local -> Central");
const QString CentralToLocal = QStringLiteral("Comparando dados Central -> Local");
const QString NoTableYet = QString(41, QLatin1Char('-'));
// How long a dialog or a blocked statement may take before the test gives up on it (never reached
// when things work; it only keeps a broken run from hanging the suite).
constexpr int GiveUpMs = 15000;

// The real main window; it only notes every progress caption it is asked to show.
class RecordingMain : public MainWindow {
public:
    using MainWindow::MainWindow;
    QStringList captions;
    // Called once each caption is on the panel.
    std::function<void(const QString&)> afterShowProgress;

    void showProgress(const QString& message, int maximum) override
    {
        // What the technician sees change: a new caption, or the panel shown again.
        if (captions.isEmpty() || captions.last() != message || !progressPanel()->isVisible())
            captions << message;
        MainWindow::showProgress(message, maximum);
        if (afterShowProgress)
            afterShowProgress(message);
    }
};

// One run as the technician does it.
struct RunPlan {
    RunPlan(QStringList tables, int direction, bool cancelFilters = false)
        : tables(std::move(tables)), direction(direction), cancelFilters(cancelFilters)
    {
    }

    QStringList tables;  // as the selection lists them (upper case)
    int direction;       // item of the direction window
    bool cancelFilters;
    // F3 closes the direction window whatever modifier keys are held.
    Qt::KeyboardModifiers directionKeyModifiers = Qt::NoModifier;
    // Runs in the direction window before the item is chosen.
    std::function<void(DirectionWindow*)> atDirection;
};

// What the run's dialogs looked like.
struct RunTrace {
    bool selectionSeen = false;
    bool filtersSeen = false;
    bool directionSeen = false;
    QStringList selectionListed;
    QStringList filtersListed;
    bool firstItemChecked = false;
};

// While it lives, a server's global sql_mode is another one: every session opened meanwhile
// starts with it.
class GlobalSqlMode {
public:
    GlobalSqlMode(const QString& host, const QString& mode)
    {
        admin_.open(sandbox::params(host));
        before_ = QString::fromUtf8(admin_.query(QStringLiteral("select @@global.sql_mode")).field(0, 0).copy().value());
        admin_.exec(QStringLiteral("set global sql_mode = ") + admin_.quoteText(mode));
    }
    ~GlobalSqlMode()
    {
        try {
            admin_.exec(QStringLiteral("set global sql_mode = ") + admin_.quoteText(before_));
        } catch (const DbError&) {
            // The server went away; it starts again with its own settings.
        }
    }
    GlobalSqlMode(const GlobalSqlMode&) = delete;
    GlobalSqlMode& operator=(const GlobalSqlMode&) = delete;

private:
    Connection admin_;
    QString before_;
};

class VerificationTest : public testing::Test {
protected:
    void SetUp() override
    {
        servers.local.db.open(sandbox::params(sandbox::localHost(), db.name()));
        servers.central.db.open(sandbox::params(sandbox::centralHost(), db.name()));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // --- data ----------------------------------------------------------------------------------

    // The replicated tables the selection offers (all sent to the head office).
    void listTables(const QStringList& names)
    {
        QString sql = QStringLiteral("create table comunicacao (tabela varchar(50), envia_matriz char(1),"
                                     " recebe_matriz char(1), apagado char(1))");
        for (const QString& name : names)
            sql += QStringLiteral(";\ninsert into comunicacao values ('%1', 'S', 'N', 'N')").arg(name);
        db.execLocal(sql);
    }

    void createTable(const QString& name, const QString& localRows, const QString& centralRows, bool onCentral = true)
    {
        const QString create =
            QStringLiteral("create table %1 (id int primary key, nome varchar(20), lojas_leram varchar(60))").arg(name);
        db.execLocal(create + QStringLiteral(";\ninsert into %1 values %2").arg(name, localRows));
        if (onCentral)
            db.execCentral(create + QStringLiteral(";\ninsert into %1 values %2").arg(name, centralRows));
    }

    // Equal on both sides but for "lojas_leram"; the row -1 exists only on the branch and is
    // outside the filter (id > 0), so nothing here diverges.
    void createAlfa()
    {
        createTable(QStringLiteral("alfa"), QStringLiteral("(1,'um','*'),(2,'dois','12'),(-1,'fora','*')"),
                    QStringLiteral("(1,'um','*12'),(2,'dois','*')"));
    }

    // Row 3 differs, 4 is only central, 5 only local, 2 differs only in "lojas_leram", -2 (only
    // central) is filtered out.
    void createBeta()
    {
        createTable(QStringLiteral("beta"),
                    QStringLiteral("(1,'um','*'),(2,'dois','*'),(3,'tres','*'),(5,'cinco','*')"),
                    QStringLiteral("(1,'um','*'),(2,'dois','*12'),(3,'treze','*'),(4,'quatro','*'),(-2,'fora','*')"));
    }

    void createGama()
    {
        createTable(QStringLiteral("gama"), QStringLiteral("(7,'sete','*'),(8,'oito','*')"),
                    QStringLiteral("(7,'sete','*'),(8,'oito!','*')"));
    }

    const QStringList BetaLocal{QStringLiteral("3:tres"), QStringLiteral("5:cinco")};
    const QStringList BetaCentral{QStringLiteral("3:treze"), QStringLiteral("4:quatro")};

    // The configuration's comparison strategy ("estrategia" of [comparacao]), read by the next run.
    void useStrategy(const QByteArray& strategy)
    {
        QByteArray content;
        const QMap<QString, QStringList> sections = sandbox::configFor(db);
        for (auto section = sections.begin(); section != sections.end(); ++section)
            content += "[" + section.key().toUtf8() + "]\r\n" + section.value().join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        file.rewrite(content + "[comparacao]\r\nestrategia=" + strategy + "\r\n");
    }

    // --- driving the dialogs ---------------------------------------------------------------------

    // Queues the three dialogs of a run, each one only once the one before it has been handled,
    // so a run that ends early leaves no handler waiting for a later run's window.
    static std::shared_ptr<RunTrace> expectRun(const RunPlan& plan)
    {
        auto trace = std::make_shared<RunTrace>();
        whenModal<TableSelectionWindow>(
            [plan, trace](TableSelectionWindow* selection) {
                trace->selectionSeen = true;
                trace->selectionListed = selection->marks().names();
                // Down the list with F5 on each wanted table, then F3.
                for (const QString& name : trace->selectionListed) {
                    if (plan.tables.contains(name))
                        QTest::keyClick(selection->tableGrid(), Qt::Key_F5);
                    QTest::keyClick(selection->tableGrid(), Qt::Key_Down);
                }
                whenModal<FilterWindow>([plan, trace](FilterWindow* filters) { driveFilters(plan, trace, filters); },
                                     GiveUpMs);
                QTest::keyClick(selection->tableGrid(), Qt::Key_F3);
                if (selection->isVisible()) {
                    ADD_FAILURE() << "the selection did not take the tables";
                    selection->done(QDialog::Rejected);
                }
            },
            GiveUpMs);
        return trace;
    }

    static void driveFilters(const RunPlan& plan, const std::shared_ptr<RunTrace>& trace, FilterWindow* filters)
    {
        trace->filtersSeen = true;
        trace->filtersListed = filters->tables();
        if (plan.cancelFilters) {
            filters->cancelButton()->click();
            return;
        }
        // The editors store their values when they lose the focus: the window must be active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(filters));
        for (const QString& table : filters->tables()) {
            clickRow(filters->tableGrid(), static_cast<int>(filters->tables().indexOf(table)));
            EXPECT_EQ(filters->currentTable(), table);
            giveFilter(filters, {QStringLiteral("id"), QStringLiteral("Maior (>)"), QStringLiteral("0")});
        }
        whenModal<DirectionWindow>(
            [plan, trace](DirectionWindow* direction) {
                trace->directionSeen = true;
                trace->firstItemChecked = direction->directionButton(0)->isChecked() && !direction->directionButton(1)->isChecked() &&
                                          !direction->directionButton(2)->isChecked();
                if (plan.atDirection)
                    plan.atDirection(direction);
                direction->directionButton(plan.direction)->click();
                QTest::keyClick(direction, Qt::Key_F3, plan.directionKeyModifiers);
                if (direction->isVisible()) {
                    ADD_FAILURE() << "F3 did not close the direction window";
                    direction->okClicked();
                }
            },
            GiveUpMs);
        QTest::keyClick(filters->tableGrid(), Qt::Key_F3);
        if (filters->outcome() != FilterWindow::Outcome::Ok) {
            ADD_FAILURE() << "the filters were not accepted";
            filters->cancelButton()->click();
        }
    }

    // A whole run started with Ctrl+D; returns when the run has ended.
    RunTrace run(const RunPlan& plan)
    {
        const auto trace = expectRun(plan);
        QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
        return *trace;
    }

    // A run whose central snapshot of `lockedTable` waits for a write lock another session holds.
    // Once the run is stuck there, whileBlocked runs and then the panel's "Cancelar" is clicked;
    // the lock goes when the run has ended.
    void runStoppedWhileBlocked(const RunPlan& plan, const QString& lockedTable,
                                const std::function<void()>& whileBlocked)
    {
        Connection blocker = db.connectCentral();
        blocker.exec(QStringLiteral("lock tables %1 write").arg(lockedTable));
        Connection monitor = db.connectCentral();
        bool clicked = false;
        bool released = false;
        const auto release = [&] {
            if (!released)
                blocker.exec(QStringLiteral("unlock tables"));
            released = true;
        };
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (released)
                return;
            if (clock.elapsed() > GiveUpMs) {
                ADD_FAILURE() << (clicked ? "the run did not stop" : "the run never waited for the lock");
                release();
                return;
            }
            if (clicked || !window.progressPanel()->cancelButton->isVisible() || !waitsForLock(monitor))
                return;
            clicked = true;
            clock.restart();
            whileBlocked();
            QTest::mouseClick(window.progressPanel()->cancelButton, Qt::LeftButton);
        });
        poll.start(10);
        run(plan);
        poll.stop();
        release();
        EXPECT_TRUE(clicked);
    }

    // True when a statement of the run (reading or copying a table of this database) waits for a
    // table lock on that server.
    bool waitsForLock(Connection& monitor)
    {
        Query q(monitor);
        q.setSql(QStringLiteral("select count(*) from information_schema.processlist where db = %1"
                                " and info not like '%%processlist%%' and state like '%%lock%%'")
                     .arg(monitor.quoteText(db.name())));
        q.open();
        return q.text(0, 0).toInt() > 0;
    }

    // --- what the window shows -----------------------------------------------------------------

    // "id:nome" of every row a grid shows, by id.
    static QStringList shownRows(const DataGrid* grid)
    {
        const QAbstractItemModel* model = grid->model();
        int idColumn = -1;
        int nameColumn = -1;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString header = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            if (header == QLatin1String("id"))
                idColumn = column;
            if (header == QLatin1String("nome"))
                nameColumn = column;
        }
        std::map<int, QString> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            const int id = model->index(row, idColumn).data().toInt();
            rows[id] = QString::number(id) + QLatin1Char(':') + model->index(row, nameColumn).data().toString();
        }
        QStringList result;
        for (const auto& [id, text] : rows)
            result << text;
        return result;
    }

    bool gridsAttached() const
    {
        return window.grid(Side::Local)->query() == &window.shown().rows(Side::Local) && window.grid(Side::Central)->query() == &window.shown().rows(Side::Central);
    }

    bool gridsDetached() const
    {
        return window.grid(Side::Local)->query() == nullptr && window.grid(Side::Central)->query() == nullptr &&
               window.grid(Side::Local)->model()->rowCount() == 0 && window.grid(Side::Central)->model()->rowCount() == 0;
    }

    // Neither side's grid query holds rows that could be shown or applied.
    bool noRowsHeld() const { return !window.shown().rows(Side::Local).isOpen() && !window.shown().rows(Side::Central).isOpen(); }

    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    static QString applicationTitle() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

    // The update command's files go to a folder of the test's own; no viewer is started.
    static MainWindowSettings settingsIn(const QTemporaryDir& dir)
    {
        MainWindowSettings settings;
        settings.statementLogPath = dir.filePath(QStringLiteral("listadivergencia.txt"));
        settings.reportPath = dir.filePath(QStringLiteral("reldiv.txt"));
        settings.openReport = [](const QString&) {};
        return settings;
    }

    // "id=lojas_leram" of every row of a server's table, by id.
    static QString markers(Connection connection, const QString& table)
    {
        Query q(connection);
        q.setSql(QStringLiteral("select group_concat(concat(id, '=', lojas_leram) order by id separator ' ') from %1")
                     .arg(table));
        q.open();
        return q.text(0, 0);
    }

    sandbox::ScratchDatabase db{QStringLiteral("vrf")};
    ServerPair servers;
    sandbox::ConfigFile file{sandbox::configFor(db)};
    QTemporaryDir outputDir;
    RecordingMain window{servers, ProgramConfig(file.path()), settingsIn(outputDir)};
    MessageRecorder messages;
};

}  // namespace

TEST_F(VerificationTest, RunShowsTheFirstTableAndNavigationComparesEachTableItLandsOn)
{
    listTables({QStringLiteral("beta"), QStringLiteral("alfa")});
    createAlfa();
    createBeta();
    // Before any run there is nothing to step through.
    click(window.nextButton());
    click(window.priorButton());
    EXPECT_EQ(window.tableLabel()->text(), NoTableYet);
    EXPECT_TRUE(gridsDetached());
    EXPECT_TRUE(window.captions.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());

    const RunTrace trace = run({{QStringLiteral("ALFA"), QStringLiteral("BETA")}, 0});
    ASSERT_TRUE(trace.directionSeen);
    EXPECT_EQ(trace.selectionListed, (QStringList{QStringLiteral("ALFA"), QStringLiteral("BETA")}));
    // The message speaks of the first table: BETA has not been compared yet.
    EXPECT_EQ(messages.texts(), QStringList{NoRowsMessage});
    EXPECT_EQ(messages.messages().value(0).title, QStringLiteral("Informação"));
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("ALFA"));
    EXPECT_TRUE(gridsAttached());
    EXPECT_EQ(window.grid(Side::Local)->model()->rowCount(), 0);
    EXPECT_EQ(window.grid(Side::Central)->model()->rowCount(), 0);
    EXPECT_EQ(window.captions, (QStringList{GettingData, LocalToCentral}));
    EXPECT_FALSE(window.progressPanel()->isVisible());
    EXPECT_FALSE(window.busy());

    click(window.nextButton());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("BETA"));
    EXPECT_TRUE(gridsAttached());
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
    EXPECT_EQ(window.captions.size(), 3);

    // On the last table the next-table button compares and shows it again, unchanged.
    click(window.nextButton());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("BETA"));
    EXPECT_TRUE(gridsAttached());
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
    EXPECT_EQ(window.captions, (QStringList{GettingData, LocalToCentral, LocalToCentral, LocalToCentral}));

    click(window.priorButton());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("ALFA"));
    EXPECT_TRUE(gridsAttached());
    EXPECT_EQ(window.grid(Side::Local)->model()->rowCount(), 0);
    EXPECT_EQ(window.grid(Side::Central)->model()->rowCount(), 0);

    click(window.priorButton());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("ALFA"));
    EXPECT_TRUE(gridsAttached());
    EXPECT_EQ(window.grid(Side::Local)->model()->rowCount(), 0);
    EXPECT_EQ(window.grid(Side::Central)->model()->rowCount(), 0);
    EXPECT_EQ(window.captions.size(), 6);
    // Navigation never repeats the run's message.
    EXPECT_EQ(messages.texts(), QStringList{NoRowsMessage});
}

TEST_F(VerificationTest, DirectionWindowOnlyClosesWithF3AndTheChoiceOutlivesACancelledRun)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    bool openAfterClose = false;
    bool openAfterEscape = false;
    bool openAfterReject = false;
    RunPlan plan{{QStringLiteral("BETA")}, 2};
    plan.atDirection = [&](DirectionWindow* direction) {
        EXPECT_EQ(direction->windowTitle(), QStringLiteral("Tipo de comunicação"));
        EXPECT_EQ(direction->selectedDirection(), 0);
        // What Alt+F4 would ask for.
        direction->close();
        openAfterClose = direction->isVisible();
        QTest::keyClick(direction, Qt::Key_Escape);
        QTest::keyClick(direction->directionButton(0), Qt::Key_Escape);
        openAfterEscape = direction->isVisible();
        direction->reject();
        openAfterReject = direction->isVisible();
    };
    const RunTrace first = run(plan);
    ASSERT_TRUE(first.directionSeen);
    EXPECT_TRUE(first.firstItemChecked);
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterReject);
    EXPECT_EQ(window.session().direction, ComparisonDirection::Both);
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);

    const RunTrace cancelled = run({{QStringLiteral("BETA")}, 0, true});
    EXPECT_TRUE(cancelled.filtersSeen);
    EXPECT_FALSE(cancelled.directionSeen);
    EXPECT_EQ(window.session().direction, ComparisonDirection::Both);

    // The window opens on the first item again, whatever the last run chose.
    RunPlan again{{QStringLiteral("BETA")}, 1};
    again.directionKeyModifiers = Qt::ControlModifier | Qt::ShiftModifier;
    const RunTrace third = run(again);
    ASSERT_TRUE(third.directionSeen);
    EXPECT_TRUE(third.firstItemChecked);
    EXPECT_EQ(window.session().direction, ComparisonDirection::CentralToLocal);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(VerificationTest, EveryDirectionFindsTheSameRowsUnderItsOwnCaptions)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    struct Case {
        int direction;
        ComparisonDirection kept;
        QStringList captions;
    };
    const Case cases[] = {
        {0, ComparisonDirection::LocalToCentral, {GettingData, LocalToCentral}},
        {1, ComparisonDirection::CentralToLocal, {GettingData, CentralToLocal}},
        {2, ComparisonDirection::Both, {GettingData, LocalToCentral, CentralToLocal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        window.captions.clear();
        const RunTrace trace = run({{QStringLiteral("BETA")}, c.direction});
        ASSERT_TRUE(trace.directionSeen);
        EXPECT_EQ(window.session().direction, c.kept);
        EXPECT_EQ(window.captions, c.captions);
        EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("BETA"));
        EXPECT_TRUE(gridsAttached());
        EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
        EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
        EXPECT_FALSE(window.progressPanel()->isVisible());
    }
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(VerificationTest, CancelledRunLeavesNothingToNavigateOrApply)
{
    listTables({QStringLiteral("alfa"), QStringLiteral("beta"), QStringLiteral("gama")});
    createAlfa();
    createBeta();
    createGama();
    run({{QStringLiteral("ALFA"), QStringLiteral("BETA")}, 0});
    click(window.nextButton());
    ASSERT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    // A marked row of BETA, written to its snapshot when the cursor leaves it.
    window.grid(Side::Local)->setFocus();
    QTest::keyClick(window.grid(Side::Local), Qt::Key_F9);
    ASSERT_TRUE(window.shown().isMarked(Side::Local, 0));
    QTest::keyClick(window.grid(Side::Local), Qt::Key_Down);
    const QString localBefore = markers(db.connectLocal(), QStringLiteral("beta"));
    const QString centralBefore = markers(db.connectCentral(), QStringLiteral("beta"));
    const QString gamaBefore = markers(db.connectLocal(), QStringLiteral("gama"));
    messages.clear();
    window.captions.clear();

    const RunTrace cancelled = run({{QStringLiteral("GAMA")}, 0, true});
    EXPECT_EQ(cancelled.filtersListed, QStringList{QStringLiteral("GAMA")});
    EXPECT_FALSE(cancelled.directionSeen);
    EXPECT_TRUE(gridsDetached());
    EXPECT_TRUE(noRowsHeld());
    EXPECT_FALSE(window.session().tableListOpen());

    click(window.nextButton());
    click(window.priorButton());
    window.showNextTable();
    EXPECT_TRUE(gridsDetached());
    EXPECT_TRUE(noRowsHeld());
    EXPECT_TRUE(window.captions.isEmpty()) << "nothing may be compared";
    EXPECT_NE(window.tableLabel()->text(), QStringLiteral("GAMA"));

    QTest::keyClick(&window, Qt::Key_F3);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, NoTableMessage);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("Erro"));
    EXPECT_TRUE(gridsDetached());
    // BETA's marked row went nowhere, under no name.
    EXPECT_EQ(markers(db.connectLocal(), QStringLiteral("beta")), localBefore);
    EXPECT_EQ(markers(db.connectCentral(), QStringLiteral("beta")), centralBefore);
    EXPECT_EQ(markers(db.connectLocal(), QStringLiteral("gama")), gamaBefore);
    EXPECT_FALSE(QFileInfo::exists(outputDir.filePath(QStringLiteral("listadivergencia.txt"))));
}

TEST_F(VerificationTest, StoppedRunIsReportedAndLeavesNothingBehind)
{
    listTables({QStringLiteral("alfa"), QStringLiteral("beta")});
    createAlfa();
    createBeta();
    run({{QStringLiteral("BETA")}, 0});
    ASSERT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
    window.captions.clear();

    QString captionWhileBlocked;
    QString gaugeWhileBlocked;
    bool busyWhileBlocked = false;
    runStoppedWhileBlocked({{QStringLiteral("ALFA"), QStringLiteral("BETA")}, 0}, QStringLiteral("beta"), [&] {
        captionWhileBlocked = window.progressPanel()->message();
        gaugeWhileBlocked = window.progressPanel()->gaugeText();
        busyWhileBlocked = window.busy();
    });
    EXPECT_EQ(captionWhileBlocked, GettingData);
    // The gauge follows the rows read: the local server's may have come, the blocked central's not.
    EXPECT_TRUE(gaugeWhileBlocked.endsWith(QLatin1Char('%'))) << gaugeWhileBlocked.toStdString();
    EXPECT_LT(gaugeWhileBlocked.chopped(1).toInt(), 100);
    EXPECT_TRUE(busyWhileBlocked);

    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, CancelledMessage);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("Informação"));
    EXPECT_TRUE(gridsDetached());
    EXPECT_TRUE(noRowsHeld());
    EXPECT_FALSE(window.progressPanel()->isVisible());
    EXPECT_FALSE(window.progressPanel()->cancelButton->isVisible());
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(window.grid(Side::Local)->isEnabled());
    EXPECT_EQ(window.captions, QStringList{GettingData}) << "the stopped run compared nothing";

    click(window.nextButton());
    click(window.priorButton());
    EXPECT_TRUE(gridsDetached());
    EXPECT_EQ(window.captions, QStringList{GettingData});
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_EQ(messages.texts(), (QStringList{CancelledMessage, NoTableMessage}));

    // Both connections take statements again.
    messages.clear();
    const RunTrace next = run({{QStringLiteral("ALFA"), QStringLiteral("BETA")}, 0});
    ASSERT_TRUE(next.directionSeen);
    EXPECT_EQ(messages.texts(), QStringList{NoRowsMessage});
    click(window.nextButton());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("BETA"));
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
    EXPECT_EQ(messages.texts(), QStringList{NoRowsMessage});
}

TEST_F(VerificationTest, TheComparisonSettingHoldsFromTheNextRun)
{
    listTables({QStringLiteral("alfa"), QStringLiteral("beta")});
    createAlfa();
    createBeta();

    // The servers digest their rows: the panel names the passes, the rows shown are the same.
    useStrategy("servidores");
    ASSERT_TRUE(run({{QStringLiteral("BETA")}, 0}).directionSeen);
    EXPECT_TRUE(messages.texts().isEmpty());
    ASSERT_GE(window.captions.size(), 2);
    EXPECT_EQ(window.captions[0], GettingData);
    EXPECT_EQ(window.captions[1], QStringLiteral("Obtendo dados... (comparando resumos dos servidores, nível 1)"));
    EXPECT_EQ(window.captions.last(), LocalToCentral);
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);

    // A value the program does not know ends the run before anything is read, and says so.
    useStrategy("rapida");
    window.captions.clear();
    ASSERT_TRUE(run({{QStringLiteral("BETA")}, 0}).directionSeen);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("\"rapida\""))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("automatica, programa ou servidores")));
    EXPECT_TRUE(gridsDetached());
    EXPECT_FALSE(window.busy());
}

TEST_F(VerificationTest, ServerErrorEndsTheRunAndTheNextRunWorks)
{
    listTables({QStringLiteral("alfa"), QStringLiteral("faltante"), QStringLiteral("gama"), QStringLiteral("beta")});
    createAlfa();
    createBeta();
    createGama();
    createTable(QStringLiteral("faltante"), QStringLiteral("(1,'um','*')"), {}, false);

    const RunTrace failed =
        run({{QStringLiteral("ALFA"), QStringLiteral("FALTANTE"), QStringLiteral("GAMA")}, 0});
    ASSERT_TRUE(failed.directionSeen);
    ASSERT_EQ(messages.messages().size(), 1);
    const MessageRequest& error = messages.messages()[0];
    EXPECT_EQ(error.icon, MessageIcon::Error);
    EXPECT_EQ(error.title, applicationTitle());
    // The server named, then its own text, closed with a full stop.
    EXPECT_EQ(error.text, QStringLiteral("Erro no servidor central (%1).\r\nDetalhes: Table '%2.faltante' doesn't exist.")
                              .arg(sandbox::centralHost(), db.name()));
    EXPECT_TRUE(gridsDetached());
    EXPECT_TRUE(noRowsHeld());
    EXPECT_FALSE(window.progressPanel()->isVisible());
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(window.grid(Side::Central)->isEnabled());
    EXPECT_EQ(window.tableLabel()->text(), NoTableYet);
    EXPECT_EQ(window.captions, QStringList{GettingData});

    messages.clear();
    const RunTrace next = run({{QStringLiteral("BETA"), QStringLiteral("GAMA")}, 2});
    ASSERT_TRUE(next.directionSeen);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("BETA"));
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
    click(window.nextButton());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("GAMA"));
    EXPECT_EQ(shownRows(window.grid(Side::Local)), QStringList{QStringLiteral("8:oito")});
    EXPECT_EQ(shownRows(window.grid(Side::Central)), QStringList{QStringLiteral("8:oito!")});
}

TEST_F(VerificationTest, ALostSessionForgetsTheRunAndTheNextRunReconnects)
{
    listTables({QStringLiteral("alfa"), QStringLiteral("beta")});
    createAlfa();
    createBeta();
    run({{QStringLiteral("BETA")}, 0});
    ASSERT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
    messages.clear();

    // The central server ends the program's session (an administrator's KILL, a restart): the
    // next command is told once, naming the server, and does not act on the run that went.
    sandbox::killSession(sandbox::centralHost(), servers.central.db.threadId());
    QTest::keyClick(&window, Qt::Key_F6);
    const QString central = QStringLiteral("servidor central (%1)").arg(sandbox::centralHost());
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("A conexão com o %1 foi perdida, e com ela as tabelas temporárias da verificação. "
                                         "Faça a verificação novamente.")
                              .arg(central)});
    EXPECT_TRUE(gridsDetached());
    EXPECT_TRUE(noRowsHeld());
    EXPECT_EQ(window.tableLabel()->text(), NoTableYet);
    // Nothing of the lost run can be sent.
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_EQ(messages.texts().last(), NoTableMessage);

    messages.clear();
    run({{QStringLiteral("BETA")}, 0});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
}

TEST_F(VerificationTest, WhileARunWorksTheWindowRefusesItsCommandsAndStaysOpen)
{
    listTables({QStringLiteral("alfa"), QStringLiteral("beta")});
    createAlfa();
    createBeta();
    QSignalSpy runsStarted(&window, &MainWindow::verificationRunStarted);

    struct Seen {
        QString label;
        QString table;
        bool closeAccepted = true;
        bool visible = false;
        bool busy = false;
        int runs = -1;
        bool detached = false;
        QWidget* modal = nullptr;
        int messages = -1;
        QStringList captions;
    } before, after;
    const auto look = [&](Seen& seen) {
        seen.label = window.tableLabel()->text();
        seen.table = window.session().currentTable();
        seen.visible = window.isVisible();
        seen.busy = window.busy();
        seen.runs = static_cast<int>(runsStarted.count());
        seen.detached = gridsDetached();
        seen.modal = QApplication::activeModalWidget();
        seen.messages = static_cast<int>(messages.messages().size());
        seen.captions = window.captions;
    };
    runStoppedWhileBlocked({{QStringLiteral("ALFA"), QStringLiteral("BETA")}, 0}, QStringLiteral("alfa"), [&] {
        look(before);
        // Should a second run start after all, its selection is closed so that the test goes on.
        const QMetaObject::Connection secondRun =
            QObject::connect(&window, &MainWindow::verificationRunStarted, &window, [] {
                whenModal<TableSelectionWindow>([](TableSelectionWindow* selection) { selection->done(QDialog::Rejected); }, 2000);
            });
        for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F2, Qt::Key_F3})
            QTest::keyClick(&window, key);
        QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
        click(window.nextButton());
        window.showNextTable();
        window.showPriorTable();
        window.verificationRun();
        child<QAction>(&window, "verifyAction")->trigger();
        after.closeAccepted = window.close();
        QObject::disconnect(secondRun);
        look(after);
    });

    EXPECT_TRUE(before.busy);
    EXPECT_TRUE(after.busy);
    EXPECT_FALSE(after.closeAccepted);
    EXPECT_TRUE(after.visible);
    EXPECT_EQ(after.runs, before.runs);
    EXPECT_EQ(after.runs, 1);
    EXPECT_EQ(after.label, before.label);
    EXPECT_EQ(after.table, before.table);
    EXPECT_TRUE(after.detached);
    EXPECT_EQ(after.modal, nullptr);
    EXPECT_EQ(after.messages, 0);
    EXPECT_EQ(after.captions, before.captions);

    // The stop then ends the run as usual and the window is still there to be used.
    EXPECT_EQ(messages.texts(), QStringList{CancelledMessage});
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(runsStarted.count(), 1);
}

TEST_F(VerificationTest, AStopRequestedAfterTheLastStatementDoesNotLingerOnTheConnections)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    // With both directions the second caption comes once the comparison has run its last
    // statement, while the run still offers "Cancelar": the technician's click lands there.
    bool stopClicked = false;
    window.afterShowProgress = [&](const QString& caption) {
        if (caption == CentralToLocal && window.busy() && window.progressPanel()->cancelButton->isVisible()) {
            stopClicked = true;
            QTest::mouseClick(window.progressPanel()->cancelButton, Qt::LeftButton);
        }
    };
    run({{QStringLiteral("BETA")}, 2});
    window.afterShowProgress = {};
    ASSERT_TRUE(stopClicked) << window.captions.join(QStringLiteral(" / ")).toStdString() << " | "
                             << messages.texts().join(QStringLiteral(" / ")).toStdString();
    EXPECT_FALSE(window.busy());

    // Whether the run counts as stopped or as done, what follows must work: a mark is written
    // when the cursor leaves its row...
    if (gridsAttached() && window.grid(Side::Local)->model()->rowCount() > 0) {
        EXPECT_TRUE(messages.texts().isEmpty());
        window.grid(Side::Local)->setFocus();
        QTest::keyClick(window.grid(Side::Local), Qt::Key_F9);
        QTest::keyClick(window.grid(Side::Local), Qt::Key_Down);
        EXPECT_TRUE(messages.texts().isEmpty()) << "the mark was refused: " << messages.texts().join(' ').toStdString();
    } else {
        EXPECT_EQ(messages.texts(), QStringList{CancelledMessage});
    }
    // ...and the next run lists the tables and shows the rows.
    messages.clear();
    const RunTrace next = run({{QStringLiteral("BETA")}, 0});
    EXPECT_EQ(next.selectionListed, QStringList{QStringLiteral("BETA")});
    EXPECT_TRUE(next.directionSeen);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(' ').toStdString();
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
}

// A run of three tables, one without divergence: the summary opens beside the window with every
// table's counts, goes to a table on Enter; the table's counts stand beside its name; each row
// says why it is listed, and moving to a row brings the other grid to its pair.
TEST_F(VerificationTest, TheRunSummaryCountsAndPairsExplainEachRow)
{
    listTables({QStringLiteral("alfa"), QStringLiteral("beta"), QStringLiteral("gama")});
    createAlfa();
    createBeta();
    createGama();
    run({{QStringLiteral("ALFA"), QStringLiteral("BETA"), QStringLiteral("GAMA")}, 2});
    // The run's own phases and messages are those of before.
    EXPECT_EQ(window.captions, (QStringList{GettingData, LocalToCentral, CentralToLocal}));
    EXPECT_EQ(messages.texts(), QStringList{NoRowsMessage});

    ASSERT_NE(window.summaryWindow(), nullptr);
    EXPECT_TRUE(window.summaryWindow()->isVisible());
    QTableWidget* list = window.summaryWindow()->tableList();
    QStringList summary;
    for (int row = 0; row < list->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << list->item(row, column)->text();
        summary << cells.join(QLatin1Char(' '));
    }
    EXPECT_EQ(summary, (QStringList{"ALFA 0 0 0 0", "BETA 1 1 1 3", "GAMA 0 0 1 1"}));
    EXPECT_EQ(child<QLabel>(&window, "countsLabel")->text(), QStringLiteral("1 de 3 · só local: 0 · só central: 0 · diferentes: 0"));

    list->setCurrentCell(1, 0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(window.summaryWindow()->isVisible());
    EXPECT_EQ(window.tableLabel()->text(), QStringLiteral("BETA"));
    EXPECT_EQ(child<QLabel>(&window, "countsLabel")->text(), QStringLiteral("2 de 3 · só local: 1 · só central: 1 · diferentes: 1"));

    // Both grids in key order: local 3 (differs), 5 (only local); central 3 (differs), 4 (only central).
    const QAbstractItemModel* local = window.grid(Side::Local)->model();
    const QAbstractItemModel* central = window.grid(Side::Central)->model();
    EXPECT_EQ(local->headerData(0, Qt::Vertical).toString(), QStringLiteral("≠"));
    EXPECT_EQ(local->headerData(1, Qt::Vertical).toString(), QStringLiteral("+"));
    EXPECT_EQ(central->headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(), QStringLiteral("Só no servidor central"));
    const QModelIndex localName = local->index(0, 1);
    EXPECT_TRUE(localName.data(GridRoles::Differing).toBool());
    EXPECT_FALSE(local->index(0, 0).data(GridRoles::Differing).toBool());
    EXPECT_EQ(localName.data(Qt::ToolTipRole).toString(), QStringLiteral("No servidor central: treze"));
    EXPECT_TRUE(window.grid(Side::Local)->rowDelegate()->canvasFor(0, false, window.palette(), true).frame.isValid());

    window.grid(Side::Local)->setFocus();
    EXPECT_EQ(child<QLabel>(&window, "rowStatusLabel")->text(), QStringLiteral("Registro 1 de 2 (local): Difere do servidor central em nome"));
    // Pairs are followed both ways; a row alone on its server leaves the other grid where it is.
    clickRow(window.grid(Side::Central), 1);
    EXPECT_EQ(window.shown().rows(Side::Local).currentRow(), 0);
    clickRow(window.grid(Side::Local), 1);
    EXPECT_EQ(window.shown().rows(Side::Central).currentRow(), 1);
    clickRow(window.grid(Side::Central), 0);
    EXPECT_EQ(window.shown().rows(Side::Local).currentRow(), 0);
    child<QAction>(&window, "followPairsAction")->setChecked(false);
    clickRow(window.grid(Side::Central), 1);
    clickRow(window.grid(Side::Local), 0);
    EXPECT_EQ(window.shown().rows(Side::Central).currentRow(), 1);
}

// A click on a column's title sorts a grid's rows, a second click reverses them; marks stay on
// their rows and pairs are still followed.
TEST_F(VerificationTest, SortingAGridKeepsItsMarksAndPairs)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    run({{QStringLiteral("BETA")}, 2});
    DataGrid* grid = window.grid(Side::Local);
    const auto shownIds = [grid] {
        QStringList ids;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            ids << grid->model()->index(row, 0).data().toString();
        return ids;
    };
    const auto clickTitle = [grid](int column) {
        QHeaderView* header = grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    EXPECT_EQ(shownIds(), (QStringList{"3", "5"}));
    // Mark 5 (cinco), then sort by nome: cinco before tres.
    grid->setFocus();
    clickRow(grid, 1);
    QTest::keyClick(grid, Qt::Key_F9);
    clickTitle(1);
    EXPECT_EQ(shownIds(), (QStringList{"5", "3"}));
    const QPalette palette = window.palette();
    const auto markedAt = [&](int shownRow) {
        const int record = grid->recordOf(shownRow);
        return grid->rowDelegate()->canvasFor({shownRow, record, false, false, false}, palette).brush ==
               GridColors::MarkedLocal;
    };
    EXPECT_TRUE(markedAt(0));
    EXPECT_FALSE(markedAt(1));
    // The shown row 1 is 3 (tres): its pair on the central grid is brought along.
    clickRow(grid, 1);
    EXPECT_EQ(window.shown().rows(Side::Local).text(QStringLiteral("id")), QStringLiteral("3"));
    EXPECT_EQ(window.shown().rows(Side::Central).text(QStringLiteral("id")), QStringLiteral("3"));
    clickTitle(1);
    EXPECT_EQ(shownIds(), (QStringList{"3", "5"}));
    EXPECT_TRUE(markedAt(1));
    EXPECT_TRUE(window.shown().isMarked(Side::Local, 1));
}

// After F3 the rewritten rows are shown as sent and the status line counts them, until the next
// run; stepping to another table and back keeps them so.
TEST_F(VerificationTest, RowsRewrittenByF3AreShownAsSentUntilTheNextRun)
{
    window.setBranchCode(QStringLiteral("12"));
    listTables({QStringLiteral("beta"), QStringLiteral("gama")});
    createBeta();
    createGama();
    run({{QStringLiteral("BETA"), QStringLiteral("GAMA")}, 2});
    ASSERT_EQ(window.tableLabel()->text(), QStringLiteral("BETA"));
    // Local 5 (cinco) and central 4 (quatro) are marked; local 3 is not.
    window.grid(Side::Local)->setFocus();
    clickRow(window.grid(Side::Local), 1);
    QTest::keyClick(window.grid(Side::Local), Qt::Key_F9);
    clickRow(window.grid(Side::Central), 1);
    QTest::keyClick(window.grid(Side::Central), Qt::Key_F5);
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Atualização realizada com sucesso!")});
    const auto sentSigns = [](const DataGrid* grid) {
        QStringList signs;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            signs << grid->model()->headerData(row, Qt::Vertical).toString() +
                         (grid->model()->index(row, 1).data(GridRoles::Sent).toBool() ? QStringLiteral(" sent") : QString());
        return signs;
    };
    EXPECT_EQ(sentSigns(window.grid(Side::Local)), (QStringList{"≠", "✓ sent"}));
    EXPECT_EQ(sentSigns(window.grid(Side::Central)), (QStringList{"≠", "✓ sent"}));
    EXPECT_EQ(child<QLabel>(&window, "updateStatusLabel")->text(), QStringLiteral("Reenviados: 1 local, 1 central · retidos: 0"));
    click(window.nextButton());
    click(window.priorButton());
    EXPECT_EQ(sentSigns(window.grid(Side::Local)), (QStringList{"≠", "✓ sent"}));
    // A new run starts without them.
    run({{QStringLiteral("BETA")}, 2});
    EXPECT_EQ(sentSigns(window.grid(Side::Local)), (QStringList{"≠", "+"}));
    EXPECT_TRUE(child<QLabel>(&window, "updateStatusLabel")->text().isEmpty());
}

TEST_F(VerificationTest, SessionsEndedWhileIdleCostTheNextRunAndItsUpdateNothing)
{
    window.setBranchCode(QStringLiteral("12"));
    listTables({QStringLiteral("beta")});
    createBeta();
    struct Case {
        const char* fault;
        std::function<void()> cause;
    };
    const Case cases[] = {
        {"both sessions killed", [&] {
             sandbox::killSession(sandbox::localHost(), servers.local.db.threadId());
             sandbox::killSession(sandbox::centralHost(), servers.central.db.threadId());
         }},
        {"the central server restarted", [] { sandbox::ServerProcess(sandbox::centralHost()).restart(); }},
        {"the sessions' wait_timeout passed", [&] {
             for (Side side : {Side::Local, Side::Central})
                 servers[side].db.exec(QStringLiteral("set session wait_timeout = 1"));
             QTest::qWait(2500);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // No run on screen: the last one was given up at the filters.
        run({{QStringLiteral("BETA")}, 2, true});
        messages.clear();
        c.cause();
        run({{QStringLiteral("BETA")}, 2});
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
        window.grid(Side::Local)->setFocus();
        clickRow(window.grid(Side::Local), 1);
        QTest::keyClick(window.grid(Side::Local), Qt::Key_F9);
        QTest::keyClick(&window, Qt::Key_F3);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Atualização realizada com sucesso!")});
    }
}

// A server down when a command needs it: the command says so, and once the server is back the
// next command works, on either server, as often as it happens.
TEST_F(VerificationTest, AServerBackAfterAFailedReconnectServesTheNextCommand)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    for (Side side : {Side::Local, Side::Central})
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE((side == Side::Local ? "local, time " : "central, time ") + std::to_string(time));
            sandbox::ServerProcess server(side == Side::Local ? sandbox::localHost() : sandbox::centralHost());
            server.stop();
            messages.clear();
            // The local server lists the tables; the central one is first needed by the snapshots.
            if (side == Side::Local)
                QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
            else
                EXPECT_TRUE(run({{QStringLiteral("BETA")}, 2}).directionSeen);
            ASSERT_FALSE(messages.texts().isEmpty());
            EXPECT_TRUE(messages.texts().first().contains(side == Side::Local ? sandbox::localHost() : sandbox::centralHost()))
                << messages.texts().first().toStdString();
            server.start();
            messages.clear();
            run({{QStringLiteral("BETA")}, 2});
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
            EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
        }
}

// A stop while the central server's side of the connection is gone but the program's socket stays
// open and silent (a NAT device that forgot the flow): the wait ends within two seconds, and the
// next run connects again.
TEST_F(VerificationTest, AStopEndsTheWaitWhenTheServerFallsSilent)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    SilentRelay relay(sandbox::centralHost());
    servers.central.db.open(relay.params(db.name()));
    QElapsedTimer sinceStop;
    runStoppedWhileBlocked({{QStringLiteral("BETA")}, 0}, QStringLiteral("beta"), [&] {
        relay.forget();
        sinceStop.start();
    });
    ASSERT_TRUE(sinceStop.isValid());
    EXPECT_LT(sinceStop.elapsed(), 2000 + 500) << "the stop waited for the silent socket";
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Verificação cancelada.\r\nO servidor central (127.0.0.1) não respondeu; sua "
                                         "conexão foi abandonada e será refeita no próximo comando.")});
    messages.clear();
    run({{QStringLiteral("BETA")}, 2});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
}

// Servers whose own mode refuses zero dates (STRICT_TRANS_TABLES,NO_ZERO_DATE) holding a table
// with them: each strategy compares it as usual.
TEST_F(VerificationTest, ZeroDatesCompareAsUsualOnServersWhoseModeRefusesThem)
{
    listTables({QStringLiteral("datas")});
    const QString table = QStringLiteral(
        "create table datas (id int primary key, nome varchar(20), quando date, lojas_leram varchar(60));\n"
        "set sql_mode = '';\n"
        "insert into datas values ");
    db.execLocal(table + QStringLiteral("(1,'zero','0000-00-00',''), (2,'um','0000-00-00',''), (3,'dois','2020-01-01','')"));
    db.execCentral(table + QStringLiteral("(1,'zero','0000-00-00',''), (2,'um','2020-01-01',''), (3,'dois','0000-00-00',''),"
                                          " (4,'quatro','0000-00-00','')"));
    const QString strict = QStringLiteral("STRICT_TRANS_TABLES,NO_ZERO_DATE");
    const GlobalSqlMode localMode(sandbox::localHost(), strict);
    const GlobalSqlMode centralMode(sandbox::centralHost(), strict);
    // The program's sessions start under the servers' mode.
    for (Side side : {Side::Local, Side::Central}) {
        Connection& connection = servers[side].db;
        connection.open();
        ASSERT_EQ(connection.query(QStringLiteral("select @@global.sql_mode")).field(0, 0).bytes(), strict.toStdString());
    }
    // Each strategy, known by the panel's first caption after the reading one.
    const std::pair<const char*, QString> strategies[] = {
        {"programa", LocalToCentral},
        {"servidores", QStringLiteral("Obtendo dados... (comparando resumos dos servidores, nível 1)")}};
    for (const auto& [strategy, caption] : strategies) {
        SCOPED_TRACE(strategy);
        useStrategy(strategy);
        messages.clear();
        window.captions.clear();
        ASSERT_TRUE(run({{QStringLiteral("DATAS")}, 2}).directionSeen);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_GE(window.captions.size(), 2);
        EXPECT_EQ(window.captions[1], caption);
        EXPECT_EQ(shownRows(window.grid(Side::Local)), (QStringList{"2:um", "3:dois"}));
        EXPECT_EQ(shownRows(window.grid(Side::Central)), (QStringList{"2:um", "3:dois", "4:quatro"}));
    }
}

TEST_F(VerificationTest, TwoCopiesPressingF3AtOnceKeepEachUpdatesLogWhole)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    db.execCentral(QStringLiteral("update beta set lojas_leram = '' where id = 4"));
    // Another copy of the program in the same folder: its own connections, the same files.
    ServerPair otherServers;
    otherServers.local.db.open(sandbox::params(sandbox::localHost(), db.name()));
    otherServers.central.db.open(sandbox::params(sandbox::centralHost(), db.name()));
    RecordingMain other{otherServers, ProgramConfig(file.path()), settingsIn(outputDir)};
    for (RecordingMain* copy : {&window, &other}) {
        copy->setBranchCode(QStringLiteral("12"));
        copy->show();
        const auto trace = expectRun({{QStringLiteral("BETA")}, 2});
        QTest::keyClick(copy, Qt::Key_D, Qt::ControlModifier);
        ASSERT_TRUE(trace->directionSeen);
    }
    // This copy marks both local rows (3 and 5), the other the central row 4.
    window.activateWindow();
    window.grid(Side::Local)->setFocus();
    for (int row : {0, 1}) {
        clickRow(window.grid(Side::Local), row);
        QTest::keyClick(window.grid(Side::Local), Qt::Key_F9);
    }
    other.activateWindow();
    clickRow(other.grid(Side::Central), 1);
    QTest::keyClick(other.grid(Side::Central), Qt::Key_F5);
    messages.clear();

    // The second statement of this copy waits for a row another session holds; meanwhile, with
    // its first statement in the log, the other copy presses F3.
    Connection holder = db.connectLocal();
    holder.exec(QStringLiteral("begin"));
    holder.exec(QStringLiteral("select * from beta where id = 5 for update"));
    const QString logPath = outputDir.filePath(QStringLiteral("listadivergencia.txt"));
    bool pressed = false;
    QString host;  // as the lock names this computer (Windows names it otherwise than QSysInfo)
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressed || !window.busy() || QFileInfo(logPath).size() == 0)
            return;
        pressed = true;
        qint64 pid = 0;
        QString program;
        QLockFile(logPath + QStringLiteral(".lock")).getLockInfo(&pid, &host, &program);
        QTest::keyClick(&other, Qt::Key_F3);
        holder.exec(QStringLiteral("commit"));
    });
    poll.start(10);
    QTimer::singleShot(GiveUpMs, [&] {
        if (!pressed)
            holder.exec(QStringLiteral("commit"));
    });
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_F3);
    poll.stop();
    ASSERT_TRUE(pressed);

    const QString lockFile = QDir::toNativeSeparators(logPath + QStringLiteral(".lock"));
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Outra cópia do programa está fazendo uma atualização e gravando o registro de "
                                          "comandos \"%1\" (%2, processo %3 no computador %4); nenhum comando foi "
                                          "enviado. Espere ela terminar e pressione F3 de novo. Se nenhuma outra cópia "
                                          "do programa estiver aberta, apague o arquivo \"%5\"")
                               .arg(QDir::toNativeSeparators(logPath), QCoreApplication::applicationName())
                               .arg(QCoreApplication::applicationPid())
                               .arg(host, lockFile),
                           QStringLiteral("Atualização realizada com sucesso!")}));
    EXPECT_EQ(markers(db.connectLocal(), QStringLiteral("beta")), QStringLiteral("1=* 2=* 3=C 5=C"));
    EXPECT_EQ(markers(db.connectCentral(), QStringLiteral("beta")), QStringLiteral("-2=* 1=* 2=*12 3=* 4="));
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray first = log.readAll();
    log.close();
    EXPECT_EQ(first, QByteArray("update `BETA` set lojas_leram = \"C\" where `id` = 3 \r\n"
                                "update `BETA` set lojas_leram = \"C\" where `id` = 5 \r\n"));

    // Once this copy is done, the other one's F3 goes through and keeps the first log beside its own.
    messages.clear();
    other.activateWindow();
    QTest::keyClick(&other, Qt::Key_F3);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Atualização realizada com sucesso!")});
    EXPECT_EQ(markers(db.connectCentral(), QStringLiteral("beta")), QStringLiteral("-2=* 1=* 2=*12 3=* 4=*"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("update `BETA` set lojas_leram = \"*\" where `id` = 4 \r\n"));
    QFile kept(QFileInfo(logPath).dir().filePath(QStringLiteral("listadivergencia.anterior.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), first);
    EXPECT_FALSE(QFile::exists(lockFile));
}

TEST_F(VerificationTest, TheProgressPanelShowsEachCaptionWhole)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    QByteArray content;
    const QMap<QString, QStringList> sections = sandbox::configFor(db);
    for (auto section = sections.begin(); section != sections.end(); ++section)
        content += "[" + section.key().toUtf8() + "]\r\n" + section.value().join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    file.rewrite(content + "[comparacao]\r\nestrategia=servidores\r\n");
    // Each caption as the panel shows it: every line of its text inside the label, the label
    // inside the panel, the panel inside the window.
    QStringList cut;
    window.afterShowProgress = [&](const QString& caption) {
        const ProgressPanel* panel = window.progressPanel();
        const QLabel* label = panel->messageLabel;
        const QRect room = label->contentsRect();
        // Measured as the label draws it: on one line unless it wraps.
        const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed = label->fontMetrics().boundingRect(room, wrap | label->alignment(), label->text());
        if (label->text() != caption || !room.contains(needed) || !panel->rect().contains(label->geometry()) ||
            !window.rect().contains(panel->geometry()))
            cut << caption;
    };
    ASSERT_TRUE(run({{QStringLiteral("BETA")}, 0}).directionSeen);
    EXPECT_TRUE(window.captions.contains(QStringLiteral("Obtendo dados... (comparando resumos dos servidores, nível 1)")))
        << window.captions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cut, QStringList());
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
}

TEST_F(VerificationTest, ASnapshotTheServerRefusesIsNamedWithTheServersWords)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    // The central server's user may read and write the tables but not make temporary ones.
    const QString user = QStringLiteral("semtemp_") + db.name();
    Connection admin;
    admin.open(sandbox::params(sandbox::centralHost()));
    admin.exec(QStringLiteral("create user %1@'%' identified by %2").arg(admin.quoteText(user), admin.quoteText(sandbox::password())));
    admin.exec(QStringLiteral("grant select, insert, update, delete on `%1`.* to %2@'%'").arg(db.name(), admin.quoteText(user)));
    struct DropUser {
        Connection& admin;
        QString user;
        ~DropUser() { admin.exec(QStringLiteral("drop user if exists %1@'%'").arg(admin.quoteText(user))); }
    } dropUser{admin, user};
    ConnectionParams limited = sandbox::params(sandbox::centralHost(), db.name());
    limited.user = user;
    servers.central.db.close();
    servers.central.db.open(limited);

    QByteArray content;
    const QMap<QString, QStringList> sections = sandbox::configFor(db);
    for (auto section = sections.begin(); section != sections.end(); ++section)
        content += "[" + section.key().toUtf8() + "]\r\n" + section.value().join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    for (const char* strategy : {"programa", "servidores"}) {
        SCOPED_TRACE(strategy);
        file.rewrite(content + "[comparacao]\r\nestrategia=" + strategy + "\r\n");
        messages.clear();
        ASSERT_TRUE(run({{QStringLiteral("BETA")}, 0}).directionSeen);
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("Não foi possível criar a cópia temporária tmp_div_BETA da tabela BETA no "
                                             "servidor central (%1), onde a verificação guarda os registros divergentes. "
                                             "O usuário %2 precisa do privilégio CREATE TEMPORARY TABLES no banco %3 desse "
                                             "servidor.\r\nDetalhes: Access denied for user '%2'@'%' to database '%3'")
                                  .arg(sandbox::centralHost(), user, db.name())});
        EXPECT_EQ(messages.messages().value(0).icon, MessageIcon::Error);
        EXPECT_TRUE(gridsDetached());
        EXPECT_FALSE(window.busy());
    }
}

namespace {

// Notes every table selection window that is shown.
class SelectionShowings : public QObject {
public:
    SelectionShowings() { qApp->installEventFilter(this); }
    ~SelectionShowings() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TableSelectionWindow*>(watched))
            ++count;
        return false;
    }
};

}  // namespace

TEST_F(VerificationTest, NoReplicatedTableIsSaidInsteadOfAnEmptyList)
{
    listTables({});
    createBeta();
    const QString table = QStringLiteral("tabela comunicacao do servidor local (%1, banco %2)").arg(sandbox::localHost(), db.name());
    const struct {
        const char* name;
        const char* rows;  // inserted into comunicacao before the run
        QString said;
    } cases[] = {
        {"empty", nullptr, QStringLiteral("Não há tabelas para verificar: a %1 está vazia.").arg(table)},
        // Received but deleted, or neither sent nor received.
        {"no row the listing takes", "('beta', 'N', 'S', 'S'), ('gama', 'N', 'N', 'N')",
         QStringLiteral("Não há tabelas para verificar: nenhuma das 2 linha(s) da %1 tem envia_matriz = \"S\", ou "
                        "recebe_matriz = \"S\" com apagado diferente de \"S\".")
             .arg(table)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rows)
            db.execLocal(QStringLiteral("insert into comunicacao values ") + QLatin1String(c.rows));
        messages.clear();
        SelectionShowings showings;
        QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(messages.texts(), QStringList{c.said});
        EXPECT_EQ(messages.messages().value(0).icon, MessageIcon::Information);
        EXPECT_EQ(showings.count, 0);
        EXPECT_FALSE(window.busy());
    }
    // One row the listing takes, and the window opens with it.
    db.execLocal(QStringLiteral("update comunicacao set apagado = 'N' where tabela = 'beta'"));
    messages.clear();
    const RunTrace trace = run({{QStringLiteral("BETA")}, 0});
    EXPECT_EQ(trace.selectionListed, QStringList{QStringLiteral("BETA")});
    EXPECT_EQ(shownRows(window.grid(Side::Local)), BetaLocal);
}

// A run whose central session was lost: a command that needs nothing of it leaves it alone, the
// first command that needs it says so once, as information, and a new verification starts at once.
TEST_F(VerificationTest, ALostRunIsSaidOnlyByACommandThatNeedsItAndANewRunStartsAtOnce)
{
    listTables({QStringLiteral("beta")});
    createBeta();
    const QString lost = QStringLiteral("A conexão com o servidor central (%1) foi perdida, e com ela as tabelas "
                                        "temporárias da verificação. Faça a verificação novamente.")
                             .arg(sandbox::centralHost());
    run({{QStringLiteral("BETA")}, 2});
    messages.clear();
    sandbox::killSession(sandbox::centralHost(), servers.central.db.threadId());

    QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("Dados Filial")));
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);

    window.grid(Side::Central)->setFocus();
    QTest::keyClick(&window, Qt::Key_F5);
    QTest::keyClick(&window, Qt::Key_F5);
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[1].text, lost);
    EXPECT_EQ(messages.messages()[1].icon, MessageIcon::Information);
    EXPECT_TRUE(gridsDetached());

    // Lost again, and this time the technician starts over: no box, the run goes on.
    run({{QStringLiteral("BETA")}, 2});
    sandbox::killSession(sandbox::centralHost(), servers.central.db.threadId());
    messages.clear();
    EXPECT_TRUE(run({{QStringLiteral("BETA")}, 2}).directionSeen);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shownRows(window.grid(Side::Central)), BetaCentral);
}

// An update whose central session is lost under its statement: the report of what each server got
// and where the log is reaches the technician, and the lost run is said after it.
TEST_F(VerificationTest, AnUpdateCutByALostConnectionReportsFirstAndThenTheLostRun)
{
    window.setBranchCode(QStringLiteral("12"));
    listTables({QStringLiteral("beta")});
    createBeta();
    run({{QStringLiteral("BETA")}, 2});
    window.grid(Side::Local)->setFocus();
    clickRow(window.grid(Side::Local), 0);
    QTest::keyClick(window.grid(Side::Local), Qt::Key_F9);
    window.grid(Side::Central)->setFocus();
    clickRow(window.grid(Side::Central), 1);
    QTest::keyClick(window.grid(Side::Central), Qt::Key_F5);
    messages.clear();

    // The central statement waits for a row another session holds; the server then ends the session.
    Connection holder = db.connectCentral();
    holder.exec(QStringLiteral("begin"));
    holder.exec(QStringLiteral("select * from beta where id = 4 for update"));
    const QString logPath = outputDir.filePath(QStringLiteral("listadivergencia.txt"));
    bool killed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile log(logPath);
        if (killed || !window.busy() || !log.open(QIODevice::ReadOnly) || !log.readAll().contains("\"*\""))
            return;
        killed = true;
        sandbox::killSession(sandbox::centralHost(), servers.central.db.threadId());
        holder.exec(QStringLiteral("rollback"));
    });
    poll.start(10);
    QTimer::singleShot(GiveUpMs, [&] { holder.exec(QStringLiteral("rollback")); });
    QTest::keyClick(&window, Qt::Key_F3);
    poll.stop();
    ASSERT_TRUE(killed);

    ASSERT_EQ(messages.messages().size(), 2) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QString report = messages.messages()[0].text;
    EXPECT_TRUE(report.startsWith(QStringLiteral("A atualização foi interrompida.\r\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Servidor local: 1 registro(s) reescrito(s); a passagem terminou.")));
    EXPECT_TRUE(report.contains(QStringLiteral("da linha 2 do registro de comandos"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QDir::toNativeSeparators(logPath)));
    EXPECT_EQ(messages.messages()[1].icon, MessageIcon::Information);
    EXPECT_TRUE(messages.messages()[1].text.startsWith(QStringLiteral("A conexão com o servidor central")));
}
