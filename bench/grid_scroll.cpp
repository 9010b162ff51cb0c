// How a grid of the main window copes with a table of many divergent rows: showing them, jumping
// to the last row, painting there, and sorting by a column and back. Run by hand through
// bench/run-grid.
//
//   tessivar-bench-grid --host 127.0.0.8 --database bench --table produto --key produto_id
//
// The password comes from MYSQL_PWD. The grid runs on Qt's offscreen platform.

#include "BenchSupport.h"
#include "Connection.h"
#include "DataGrid.h"
#include "Query.h"

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Seconds that work took, the events it queued handled and the grid painted.
double timed(QWidget& grid, const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    QApplication::processEvents();
    grid.repaint();
    return bench::secondsSince(start);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::TableOptions options;
    options.database = QStringLiteral("bench");
    options.table = QStringLiteral("produto");
    QString host;
    if (!bench::parseOptions(argc, argv, options, [&](const std::string& name, const QString& value) {
            if (name != "--host")
                return false;
            host = value;
            return true;
        }) || host.isEmpty())
        return bench::usage(argv[0], "--host IP [--port N] [--database D] [--table T] [--key K]");

    Connection db;
    db.open(bench::connectionParams(host, options.port, QStringLiteral("root"), options.database));
    Query rows(db);
    const QString sql = QStringLiteral("select * from ") + Connection::quoteName(options.table);
    const auto readStart = std::chrono::steady_clock::now();
    ResultSet read = db.query(sql);
    const double readSeconds = bench::secondsSince(readStart);
    const int count = read.rowCount();
    rows.adopt(std::move(read), sql);

    DataGrid grid;
    grid.resize(800, 400);
    grid.show();
    std::printf("rows in the grid: %d (read in %.3f s)\n", count, readSeconds);
    std::printf("%-44s | %8s\n", "step", "seconds");
    const auto report = [](const char* step, double seconds) { std::printf("%-44s | %8.3f\n", step, seconds); };
    report("show the rows (model, sorting proxy, paint)", timed(grid, [&] { grid.setQuery(&rows); }));
    report("cursor to the last row (grid follows)", timed(grid, [&] { rows.seek(count - 1); }));
    report("scroll to the top, paint", timed(grid, [&] { grid.verticalScrollBar()->setValue(0); }));
    report("scroll to the middle, paint", timed(grid, [&] {
               grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
           }));
    report("sort by the second column", timed(grid, [&] { grid.sortByColumn(1, Qt::AscendingOrder); }));
    report("reverse it", timed(grid, [&] { grid.sortByColumn(1, Qt::DescendingOrder); }));
    report("scroll to the bottom, paint (sorted)", timed(grid, [&] {
               grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
           }));
    report("back to the query's order", timed(grid, [&] { grid.sortByColumn(-1, Qt::AscendingOrder); }));
    return 0;
}
