#include "Connection.h"

#include "ResultSet.h"

#include <QFile>
#include <QScopeGuard>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Modes that change what our statements mean or what a value reads as, taken out of every session:
// ANSI_QUOTES (and the modes that bring it: ANSI, ORACLE, MSSQL, DB2, POSTGRESQL, MAXDB, which also
// turns TIMESTAMP into DATETIME in a created table) would read our double-quoted literals as names;
// EMPTY_STRING_IS_NULL turns the literal '' into NULL; PAD_CHAR_TO_FULL_LENGTH pads CHAR values on
// one server only; PIPES_AS_CONCAT changes an operator; NO_ZERO_DATE and NO_ZERO_IN_DATE (with
// strict mode) refuse to copy a zero date that the table holds into a snapshot.
const char* const NeutralisedModes[] = {"ANSI_QUOTES", "ANSI", "ORACLE", "MSSQL", "DB2", "POSTGRESQL", "MAXDB",
                                        "EMPTY_STRING_IS_NULL", "PAD_CHAR_TO_FULL_LENGTH", "PIPES_AS_CONCAT",
                                        "NO_ZERO_DATE", "NO_ZERO_IN_DATE"};

QByteArray neutralisingStatement()
{
    QByteArray expression = "CONCAT(',', @@SESSION.sql_mode, ',')";
    for (const char* mode : NeutralisedModes)
        expression = "REPLACE(" + expression + ", '," + mode + ",', ',')";
    return "SET SESSION sql_mode = TRIM(BOTH ',' FROM " + expression + ")";
}

// Errors after which the session is gone: the server went away, closed or killed it. Over TLS
// the end of an established session is the TLS layer's error ("unexpected eof while reading"),
// and a TLS session that failed once cannot go on.
bool losesConnection(unsigned number)
{
    switch (number) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_SSL_CONNECTION_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

// Stops the statement session id runs now, as the server allows. whileCurrent(f) runs f only while
// the stop is still the current one, and keeps it current until f returns.
void stopStatement(MYSQL* killer, unsigned long id, const ServerFeatures& features,
                   const std::function<void(const std::function<void()>&)>& whileCurrent)
{
    QByteArray found;
    const QByteArray find = features.findStatementSql(id);
    if (!find.isEmpty()) {
        whileCurrent([&] {
            if (mysql_real_query(killer, find.constData(), static_cast<unsigned long>(find.size())) != 0)
                return;
            MYSQL_RES* result = mysql_store_result(killer);
            MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
            if (row && row[0])
                found = QByteArray(row[0]);
            if (result)
                mysql_free_result(result);
        });
        if (found.isEmpty())
            return;
    }
    const QByteArray kill = features.stopStatementSql(id, found);
    whileCurrent([&] { mysql_real_query(killer, kill.constData(), static_cast<unsigned long>(kill.size())); });
}

// Runs work on a thread of its own that nobody waits for; false when no thread could be started.
// Nothing the work throws may end the program from a thread that nobody waits for.
bool runDetached(std::function<void()> work)
{
    try {
        std::thread([work = std::move(work)] {
            try {
                work();
            } catch (...) {
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Waits for what a non-blocking call needs (the socket ready, or its time-out), in slices short
// enough that a stop is seen within a tenth of a second; the events that happened, 0 on a stop.
int awaitConnectStep(MYSQL* mysql, int status, const std::atomic<bool>& stop)
{
    short events = 0;
    if (status & MYSQL_WAIT_READ)
        events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE)
        events |= POLLOUT;
#ifndef _WIN32
    // Windows' poll refuses to watch for urgent data.
    if (status & MYSQL_WAIT_EXCEPT)
        events |= POLLPRI;
#endif
    const bool timed = (status & MYSQL_WAIT_TIMEOUT) != 0;
    long long left = timed ? static_cast<long long>(mysql_get_timeout_value_ms(mysql)) : -1;
    for (;;) {
        if (stop)
            return 0;
        const int slice = timed ? static_cast<int>(std::min<long long>(left, 100)) : 100;
#ifdef _WIN32
        WSAPOLLFD watch{mysql_get_socket(mysql), events, 0};
        const int ready = WSAPoll(&watch, 1, slice);
#else
        pollfd watch{static_cast<int>(mysql_get_socket(mysql)), events, 0};
        const int ready = ::poll(&watch, 1, slice);
#endif
        if (ready > 0) {
            int happened = 0;
            if (watch.revents & (POLLIN | POLLHUP | POLLERR))
                happened |= MYSQL_WAIT_READ;
            if (watch.revents & POLLOUT)
                happened |= MYSQL_WAIT_WRITE;
            if (watch.revents & POLLPRI)
                happened |= MYSQL_WAIT_EXCEPT;
            return happened ? happened : status;
        }
        if (timed && (left -= slice) <= 0)
            return MYSQL_WAIT_TIMEOUT;
    }
}

MYSQL* connectWith(const ConnectionParams& params, int connectTimeoutSeconds, const std::atomic<bool>* stop = nullptr)
{
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw DbError(QStringLiteral("Sem memória para abrir a conexão"));
    const unsigned connectTimeout = static_cast<unsigned>(std::max(connectTimeoutSeconds, 1));
    const unsigned readTimeout = static_cast<unsigned>(std::max(params.readTimeoutSeconds, 1));
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &readTimeout);
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    static const QByteArray neutralise = neutralisingStatement();
    mysql_optionsv(mysql, MYSQL_INIT_COMMAND, neutralise.constData());
    if (params.tlsRequired) {
        // The handshake fails before the password or any statement is sent when the server offers
        // no TLS or its certificate is not trusted for this host; no CA file means the system's.
        const my_bool on = 1;
        mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        if (!params.tlsAuthorities.isEmpty())
            mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, QFile::encodeName(params.tlsAuthorities).constData());
    }

    const QByteArray host = params.host.toUtf8();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray database = params.database.toUtf8();
    // Found rows, not changed rows: a write that matches its row is done even when the row
    // already held the values.
    const char* const schema = database.isEmpty() ? nullptr : database.constData();
    MYSQL* connected = nullptr;
    if (!stop) {
        connected = mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(), schema,
                                       params.port, nullptr, CLIENT_FOUND_ROWS);
    } else {
        // Step by step, so that a stop abandons a server that does not answer at once.
        mysql_optionsv(mysql, MYSQL_OPT_NONBLOCK, 0);
        int status = mysql_real_connect_start(&connected, mysql, host.constData(), user.constData(),
                                              password.constData(), schema, params.port, nullptr, CLIENT_FOUND_ROWS);
        while (status) {
            const int happened = awaitConnectStep(mysql, status, *stop);
            if (happened == 0) {
                mysql_close(mysql);
                throw DbError::cancellation();
            }
            status = mysql_real_connect_cont(&connected, mysql, happened);
        }
    }
    if (!connected) {
        const DbError error(QString::fromUtf8(mysql_error(mysql)), mysql_errno(mysql));
        mysql_close(mysql);
        throw error;
    }
    return mysql;
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept
    : params_(std::move(other.params_)),
      serverName_(std::move(other.serverName_)),
      socket_(std::exchange(other.socket_, std::make_shared<Socket>())),
      sessionNumber_(other.sessionNumber_.load()),
      lost_(other.lost_.load()),
      sessionStatements_(std::move(other.sessionStatements_)),
      holdsRunTables_(other.holdsRunTables_),
      handle_(std::exchange(other.handle_, nullptr)),
      threadId_(other.threadId_.exchange(0)),
      noBackslashEscapes_(other.noBackslashEscapes_.load()),
      features_(std::move(other.features_)),
      forcedFeatures_(std::move(other.forcedFeatures_)),
      cancelRequested_(other.cancelRequested_.load())
{
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        close();
        params_ = std::move(other.params_);
        serverName_ = std::move(other.serverName_);
        socket_ = std::exchange(other.socket_, std::make_shared<Socket>());
        sessionNumber_ = other.sessionNumber_.load();
        lost_ = other.lost_.load();
        sessionStatements_ = std::move(other.sessionStatements_);
        holdsRunTables_ = other.holdsRunTables_;
        handle_ = std::exchange(other.handle_, nullptr);
        threadId_ = other.threadId_.exchange(0);
        noBackslashEscapes_ = other.noBackslashEscapes_.load();
        features_ = std::move(other.features_);
        forcedFeatures_ = std::move(other.forcedFeatures_);
        cancelRequested_ = other.cancelRequested_.load();
    }
    return *this;
}

void Connection::setParams(const ConnectionParams& params)
{
    const std::lock_guard lock(paramsMutex_);
    params_ = params;
}

ConnectionParams Connection::params() const
{
    const std::lock_guard lock(paramsMutex_);
    return params_;
}

void Connection::setServerName(const QString& name)
{
    const std::lock_guard lock(paramsMutex_);
    serverName_ = name;
}

QString Connection::serverText() const
{
    const std::lock_guard lock(paramsMutex_);
    if (serverName_.isEmpty())
        return {};
    return params_.host.isEmpty() ? serverName_ : QStringLiteral("%1 (%2)").arg(serverName_, params_.host);
}

void Connection::open(const ConnectionParams& params)
{
    setParams(params);
    open();
}

void Connection::open()
{
    close();
    sessionStatements_.clear();
    const ConnectionParams params = this->params();
    try {
        handle_ = connectWith(params, params.connectTimeoutSeconds, &cancelRequested_);
    } catch (DbError& error) {
        // A stop while connecting leaves the session to be made again by the next statement.
        throw error.fromServer(serverText(), lost_ || error.cancelled());
    }
    {
        const std::lock_guard lock(socket_->mutex);
        socket_->fd = static_cast<int>(mysql_get_socket(handle_));
    }
    ++sessionNumber_;
    lost_ = false;
    threadId_ = mysql_thread_id(handle_);
    noBackslashEscapes_ = (handle_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
    cancelRequested_ = false;
    try {
        std::optional<ServerFeatures> forced;
        {
            const std::lock_guard lock(paramsMutex_);
            forced = forcedFeatures_;
        }
        const ServerFeatures features = forced ? *forced : ServerFeatures::of(*this);
        {
            const std::lock_guard lock(paramsMutex_);
            features_ = features;
        }
        for (const QString& statement : features.sessionStatements())
            exec(statement);
    } catch (const DbError&) {
        // A session whose server could not say what it has is not opened.
        close();
        throw;
    }
}

ServerFeatures Connection::features() const
{
    const std::lock_guard lock(paramsMutex_);
    return features_;
}

void Connection::forceFeatures(const std::optional<ServerFeatures>& features)
{
    const std::lock_guard lock(paramsMutex_);
    forcedFeatures_ = features;
    if (features)
        features_ = *features;
}

void Connection::neutraliseSessionModes() { exec(QString::fromLatin1(neutralisingStatement())); }

void Connection::reopenIfLost()
{
    if (!lost_)
        return;
    // The work tables that lived in the lost session are made again in the new one.
    const auto kept = sessionStatements_;
    try {
        open();
    } catch (const DbError&) {
        sessionStatements_ = kept;  // for the attempt after this one
        throw;
    }
    sessionStatements_ = kept;
    holdsRunTables_ = false;
    for (const auto& statement : kept)
        exec(statement.second);
}

bool Connection::closedWhileIdle(bool mayAsk)
{
    if (!handle_ || lost_)
        return lost_;
    const auto fd = mysql_get_socket(handle_);
#ifdef _WIN32
    WSAPOLLFD watch{fd, POLLRDNORM, 0};
    const int ready = WSAPoll(&watch, 1, 0);
#else
    pollfd watch{static_cast<int>(fd), POLLIN, 0};
    const int ready = ::poll(&watch, 1, 0);
#endif
    if (ready <= 0)
        return false;
    // An idle session gets bytes only when the server ends it (its goodbye, or the end of the
    // stream); over TLS they may also be the protocol's own, which only the server can tell apart.
    char byte = 0;
    const bool ended = ::recv(fd, &byte, 1, MSG_PEEK) <= 0 || !mysql_get_ssl_cipher(handle_);
    if (ended || (mayAsk && mysql_ping(handle_) != 0 && losesConnection(mysql_errno(handle_))))
        lost_ = true;
    return lost_;
}

void Connection::execForSession(const QString& group, const QString& sql, bool restarts)
{
    exec(sql);
    if (restarts)
        std::erase_if(sessionStatements_, [&](const auto& kept) { return kept.first == group; });
    sessionStatements_.emplace_back(group, sql);
}

void Connection::close()
{
    if (handle_) {
        const std::lock_guard lock(socket_->mutex);
        socket_->fd = -1;
        mysql_close(handle_);
        handle_ = nullptr;
        threadId_ = 0;
    }
}

st_mysql* Connection::begin(const QString& sql, const QString& errorSql)
{
    // A session lost, whose replacement failed to connect, is tried again by every statement.
    if (!handle_ && !lost_)
        throw DbError(QStringLiteral("Não conectado ao servidor"), CR_CONNECTION_ERROR, sql);
    if (cancelRequested_)
        throw DbError::cancellation(sql);
    // The last session was lost, or the server ended it since: this statement runs in a new one,
    // with the same settings and work tables.
    // Reported once, as a lost connection; the statement after it opens a new session.
    if (!lost_ && closedWhileIdle(true) && holdsRunTables_) {
        holdsRunTables_ = false;
        throw DbError(QStringLiteral("O servidor encerrou a sessão"), CR_SERVER_GONE_ERROR, sql).fromServer(serverText(), true);
    }
    reopenIfLost();
    const QByteArray bytes = sql.toUtf8();
    socket_->running = true;
    if (mysql_real_query(handle_, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0) {
        statementEnded();
        throwLastError(errorSql.isEmpty() ? sql : errorSql);
    }
    // A statement may change the session's escaping mode; quoteText() must follow it.
    noBackslashEscapes_ = (handle_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
    return handle_;
}

void Connection::throwLastError(const QString& sql) const
{
    const unsigned number = mysql_errno(handle_);
    // The handle stays until the next statement: a stream may still hold a result of it.
    if (losesConnection(number))
        lost_ = true;
    if (cancelRequested_ || number == ER_QUERY_INTERRUPTED)
        throw DbError::cancellation(sql).fromServer(serverText(), lost_);
    throw DbError(QString::fromUtf8(mysql_error(handle_)), number, sql).fromServer(serverText(), losesConnection(number));
}

std::uint64_t Connection::exec(const QString& sql)
{
    MYSQL* mysql = begin(sql);
    const auto ended = qScopeGuard([this] { statementEnded(); });
    std::uint64_t affected = 0;
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(mysql))
            mysql_free_result(result);
        else if (mysql_field_count(mysql) != 0)
            throwLastError(sql);
        else
            affected = mysql_affected_rows(mysql);
        const int more = mysql_next_result(mysql);
        if (more > 0)
            throwLastError(sql);
        if (more < 0)
            break;
    }
    return affected;
}

void Connection::execBatch(const QStringList& statements, const std::function<void(int, std::uint64_t)>& done)
{
    if (statements.isEmpty())
        return;
    MYSQL* mysql = begin(statements.join(QStringLiteral(";\n")), statements.first());
    const auto ended = qScopeGuard([this] { statementEnded(); });
    for (int index = 0;; ++index) {
        if (MYSQL_RES* result = mysql_store_result(mysql))
            mysql_free_result(result);
        else if (mysql_field_count(mysql) != 0)
            throwLastError(statements.value(index));
        else
            done(index, mysql_affected_rows(mysql));
        const int more = mysql_next_result(mysql);
        if (more > 0)
            throwLastError(statements.value(index + 1));
        if (more < 0)
            break;
    }
}

void Connection::allowMultiStatements(bool allowed)
{
    if (!handle_)
        return;
    if (mysql_set_server_option(handle_, allowed ? MYSQL_OPTION_MULTI_STATEMENTS_ON : MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0)
        throwLastError(QStringLiteral("set multi-statements"));
}

StatementBatches::~StatementBatches()
{
    try {
        db_.allowMultiStatements(false);
    } catch (const DbError&) {
        // A session that is gone or refusing statements takes no batch any more either.
    }
}

ResultSet Connection::query(const QString& sql)
{
    ResultStream stream(*this, sql);
    ResultSet rows(stream.fields());
    while (stream.next())
        rows.appendRow(stream.rowData(), stream.rowLengths());
    return rows;
}

Connection::Warnings Connection::lastWarnings()
{
    Warnings warnings;
    const unsigned count = handle_ ? mysql_warning_count(handle_) : 0;
    if (count == 0)
        return warnings;
    const ResultSet rows = query(QStringLiteral("show warnings"));
    for (int row = 0; row < rows.rowCount(); ++row) {
        const FieldRef code = rows.field(row, 1);
        warnings.codes.push_back(QByteArray(code.data, static_cast<qsizetype>(code.size)).toUInt());
    }
    warnings.complete = warnings.codes.size() >= count;
    return warnings;
}

void Connection::cancelRunning()
{
    cancelRequested_ = true;
    const unsigned long id = threadId_;
    if (id == 0)
        return;
    ConnectionParams killerParams = params();
    killerParams.readTimeoutSeconds = 1;
    const ServerFeatures features = this->features();
    // A second session of the same account may stop this one's statement. Connecting may take as
    // long as the server lets it, so the window never waits for it.
    const std::uint64_t stop = socket_->stop.load();
    const std::shared_ptr<Socket> socket = socket_;
    const bool killing = runDetached([killerParams, id, features, socket, stop] {
        MYSQL* killer = nullptr;
        try {
            killer = connectWith(killerParams, 1);
            stopStatement(killer, id, features, [&](const std::function<void()>& step) {
                const std::lock_guard lock(socket->stopMutex);
                if (socket->stop == stop)
                    step();
            });
        } catch (const DbError&) {
        }
        if (killer)
            mysql_close(killer);
    });
    // Whatever the server does with the stop, the wait ends: a statement still in flight after the
    // grace has its connection given up, and ends at once.
    const bool watching = runDetached([socket, stop] {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(StopGraceMs);
        while (steady_clock::now() < deadline) {
            if (socket->stop != stop || !socket->running)
                return;
            std::this_thread::sleep_for(milliseconds(20));
        }
        abandonStatement(*socket, stop);
    });
    // Without threads to stop it kindly, the statement is stopped at once.
    if (!killing || !watching)
        abandonStatement(*socket, stop);
}

void Connection::abandonStatement(Socket& socket, std::uint64_t stop)
{
    const std::lock_guard lock(socket.mutex);
    if (socket.fd >= 0 && socket.stop == stop && socket.running)
#ifdef _WIN32
        ::shutdown(static_cast<SOCKET>(socket.fd), SD_BOTH);
#else
        ::shutdown(socket.fd, SHUT_RDWR);
#endif
}

void Connection::clearCancel()
{
    {
        // Waits for a KILL on its way: once this returns, no stop of before reaches the server.
        const std::lock_guard lock(socket_->stopMutex);
        ++socket_->stop;
    }
    cancelRequested_ = false;
}

QString Connection::quoteText(const QString& text) const
{
    // Byte-wise escaping is exact for UTF-8, whose multi-byte sequences hold no ASCII bytes.
    const QByteArray bytes = text.toUtf8();
    QByteArray quoted;
    quoted.reserve(bytes.size() + 8);
    quoted += '"';
    if (noBackslashEscapes_) {
        for (char c : bytes) {
            if (c == '"')
                quoted += '"';
            quoted += c;
        }
    } else {
        for (char c : bytes) {
            switch (c) {
            case '\0': quoted += "\\0"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\\': quoted += "\\\\"; break;
            case '\'': quoted += "\\'"; break;
            case '"': quoted += "\\\""; break;
            case '\032': quoted += "\\Z"; break;
            default: quoted += c;
            }
        }
    }
    quoted += '"';
    return QString::fromUtf8(quoted);
}

QString Connection::quoteName(const QString& name)
{
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}
