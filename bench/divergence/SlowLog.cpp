/*
 * Switches one server's slow log to record every statement in the mysql.slow_log table, over a
 * connection of its own, and later puts the saved settings back. The constructor saves all three
 * global settings before it changes any of them. stop() restores them and runs its body only once,
 * so both statements() and the destructor may call it. statements() then reads one session's rows
 * and empties the table, so a second call for any thread finds nothing.
 */
#include "SlowLog.h"

#include "BenchSupport.h"
#include "ResultSet.h"
#include "Servers.h"

#include <cstdlib>
#include <exception>

namespace bench::divergence {

SlowLog::SlowLog(const Options& options, const QString& host) : connection_()
{
    connection_.open(params(options, host, QString()));
    const ResultSet saved = connection_.query(
        QStringLiteral("select @@global.slow_query_log, @@global.long_query_time, @@global.log_output"));
    enabled_ = QString::fromStdString(fieldString(saved.field(0, 0)));
    longQueryTime_ = QString::fromStdString(fieldString(saved.field(0, 1)));
    output_ = QString::fromStdString(fieldString(saved.field(0, 2)));
    // Logging stays off until the new output and threshold are both in place, so nothing is logged
    // under a mix of old and new settings.
    connection_.exec(QStringLiteral("set global slow_query_log = 0"));
    connection_.exec(QStringLiteral("truncate table mysql.slow_log"));
    // Sessions opened from now on log every statement.
    connection_.exec(QStringLiteral("set global log_output = 'TABLE', global long_query_time = 0"));
    connection_.exec(QStringLiteral("set global slow_query_log = 1"));
}

SlowLog::~SlowLog()
{
    // A destructor must not throw, so a failure to restore the settings is dropped here.
    try {
        stop();
    } catch (const std::exception&) {
    }
}

void SlowLog::stop()
{
    if (stopped_)
        return;
    // The flag is set before the statements run, so a restore that fails partway is not tried
    // again by the destructor.
    stopped_ = true;
    connection_.exec(QStringLiteral("set global slow_query_log = 0"));
    // long_query_time and the saved enabled flag go in as the server returned them; only
    // log_output is quoted, because it is a string value.
    connection_.exec(QStringLiteral("set global long_query_time = %1, global log_output = %2")
                         .arg(longQueryTime_, connection_.quoteText(output_)));
    connection_.exec(QStringLiteral("set global slow_query_log = %1").arg(enabled_));
}

std::vector<LoggedStatement> SlowLog::statements(unsigned long threadId)
{
    // The settings are restored first, so this read and the truncate below no longer run with a
    // zero threshold.
    stop();
    const ResultSet rows = connection_.query(
        QStringLiteral("select unix_timestamp(start_time), time_to_sec(query_time), left(sql_text, 1000), "
                       "length(sql_text), rows_sent, rows_examined from mysql.slow_log where thread_id = %1 order by start_time")
            .arg(threadId));
    std::vector<LoggedStatement> list;
    for (int row = 0; row < rows.rowCount(); ++row)
        list.push_back({std::atof(fieldString(rows.field(row, 0)).c_str()), std::atof(fieldString(rows.field(row, 1)).c_str()),
                        fieldString(rows.field(row, 2)), fieldUnsigned(rows.field(row, 3)),
                        fieldUnsigned(rows.field(row, 4)),
                        fieldUnsigned(rows.field(row, 5))});
    // The table is emptied after reading, so the next profiled run starts from an empty log.
    connection_.exec(QStringLiteral("truncate table mysql.slow_log"));
    return list;
}

}  // namespace bench::divergence
