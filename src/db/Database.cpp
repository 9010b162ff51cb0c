/*
 * Wraps the MariaDB client library for the rest of the program. Connection owns one MYSQL handle,
 * runs statements while draining every result they leave, and quotes literals and names. Query
 * runs its SQL on a Connection, copies the whole result into fields_ and rows_ (optional byte
 * arrays, empty for NULL) and moves a cursor over them. Edits of the current row are kept in
 * pendingColumns_ beside a copy of the row taken before the first edit; post() turns them into an
 * UPDATE, and setCurrent and close call post() before they move or clear. View signals wait while
 * controlsDisabled_ is above zero and become one reset when it returns to zero.
 */
#include "Database.h"

#include "DateFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <utility>

// The QString is kept beside the UTF-8 text given to runtime_error, so callers get the message
// back without converting it.
DbError::DbError(const QString& message, unsigned errorNumber, const QString& sql)
    : std::runtime_error(message.toStdString()), message_(message), errorNumber_(errorNumber), sql_(sql)
{
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection() = default;

Connection::~Connection() { close(); }

// Only params and handle move; the handle is exchanged for nullptr so the moved-from object's
// destructor closes nothing.
Connection::Connection(Connection&& other) noexcept
    : params_(std::move(other.params_)), handle_(std::exchange(other.handle_, nullptr))
{
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        // The handle held so far is closed first, or it would leak when overwritten.
        close();
        params_ = std::move(other.params_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void Connection::open(const ConnectionParams& params)
{
    params_ = params;
    open();
}

void Connection::open()
{
    // Any earlier session is closed first, so a failed reopen leaves handle_ null while params_
    // still shows what was tried.
    close();
    const ConnectionParams& params = params_;
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw DbError(QStringLiteral("Sem memória para abrir a conexão"));
    // The timeout is at least one second: 0 or -5 both become 1.
    const unsigned timeout = static_cast<unsigned>(std::max(params.connectTimeoutSeconds, 1));
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // utf8mb4 matches the toUtf8 and fromUtf8 conversions used for every statement and result.
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");

    // These byte arrays must outlive mysql_real_connect, since only their constData pointers are
    // passed.
    const QByteArray host = params.host.toUtf8();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray database = params.database.toUtf8();
    // An empty database name passes nullptr, so the session starts without a default schema.
    if (!mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), params.port, nullptr, 0)) {
        // The message and number are read before mysql_close frees the handle that holds them.
        const DbError error(QString::fromUtf8(mysql_error(mysql)), mysql_errno(mysql));
        mysql_close(mysql);
        throw error;
    }
    handle_ = mysql;
}

void Connection::close()
{
    if (handle_) {
        mysql_close(handle_);
        handle_ = nullptr;
    }
}

st_mysql* Connection::handle() const { return handle_; }

// Every statement path calls this first; a closed connection throws CR_CONNECTION_ERROR naming the
// statement.
st_mysql* Connection::requireHandle(const QString& sql) const
{
    if (!handle_)
        throw DbError(QStringLiteral("Não conectado ao servidor"), CR_CONNECTION_ERROR, sql);
    return handle_;
}

void Connection::throwLastError(const QString& sql) const
{
    throw DbError(QString::fromUtf8(mysql_error(handle_)), mysql_errno(handle_), sql);
}

std::uint64_t Connection::exec(const QString& sql)
{
    MYSQL* mysql = requireHandle(sql);
    const QByteArray bytes = sql.toUtf8();
    if (mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throwLastError(sql);
    // Ends as the count of the last result without a row set; a text whose statements all return
    // rows gives 0.
    std::uint64_t affected = 0;
    // Drains every result of the text, so the connection is free for the next statement; row sets
    // are freed, and a missing set where columns were expected throws.
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(mysql))
            mysql_free_result(result);
        else if (mysql_field_count(mysql) != 0)
            throwLastError(sql);
        else
            affected = mysql_affected_rows(mysql);
        // 0 means another result follows, -1 that none does, and above 0 that a later statement
        // failed.
        const int more = mysql_next_result(mysql);
        if (more > 0)
            throwLastError(sql);
        if (more < 0)
            break;
    }
    return affected;
}

QString Connection::quoteText(const QString& text) const
{
    const QByteArray bytes = text.toUtf8();
    // The flag comes from the server_status of the last reply, so it follows a sql_mode change
    // made by a statement.
    const bool noBackslashEscapes = handle_ && (handle_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
    // Without a handle both the quote and the backslash are doubled: a"b\c becomes "a""b\\c". With
    // the mode set, only the quote: "a""b\c".
    if (!handle_ || noBackslashEscapes) {
        // Only the quote itself needs doubling when backslashes are ordinary characters.
        QString doubled = text;
        doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
        if (!handle_)
            doubled.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        return QLatin1Char('"') + doubled + QLatin1Char('"');
    }
    // 2n+1 bytes is the most the escape can write (each byte escaped plus a terminator); the
    // result is cut to the returned length.
    QByteArray escaped(bytes.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long length =
        mysql_real_escape_string(handle_, escaped.data(), bytes.constData(), static_cast<unsigned long>(bytes.size()));
    escaped.truncate(static_cast<qsizetype>(length));
    return QLatin1Char('"') + QString::fromUtf8(escaped) + QLatin1Char('"');
}

// A backtick inside is doubled: a`b becomes `a``b`.
QString Connection::quoteName(const QString& name)
{
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}

// ---------------------------------------------------------------------------------------------
// Field values

namespace {

// YEAR counts as Integer; string and blob types split on the character set number, 63 giving
// Binary and any other Text; types not listed become Other.
FieldKind kindOf(const MYSQL_FIELD& field)
{
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return FieldKind::Integer;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return FieldKind::Decimal;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldKind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldKind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return FieldKind::DateTime;
    case MYSQL_TYPE_TIME:
        return FieldKind::Time;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return field.charsetnr == 63 ? FieldKind::Binary : FieldKind::Text;
    default:
        return FieldKind::Other;
    }
}

}  // namespace

// NULL gives an empty string. A value that does not parse, such as a zero date, is returned as
// sent; a date-time reads the date from its first 10 characters and the time from the 8 after the
// space, so fractional seconds are dropped and 00:00:00 shows the date alone.
QString fieldText(const FieldInfo& field, const FieldValue& value)
{
    if (!value)
        return {};
    const QString raw = QString::fromUtf8(*value);
    if (field.kind == FieldKind::Date) {
        const QDate date = QDate::fromString(raw, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? date.toString(shortDateFormat()) : raw;
    }
    if (field.kind == FieldKind::DateTime) {
        const QDate date = QDate::fromString(raw.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(raw.mid(11, 8), QStringLiteral("hh:mm:ss"));
        if (!date.isValid() || !time.isValid())
            return raw;
        QString text = date.toString(shortDateFormat());
        if (time != QTime(0, 0))
            text += QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
        return text;
    }
    return raw;
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(Connection& connection, QObject* parent) : QObject(parent), connection_(&connection) {}

Query::~Query() = default;

// Lines are joined with a newline; the first gets none in front.
void Query::addSql(const QString& line)
{
    if (!sql_.isEmpty())
        sql_ += QLatin1Char('\n');
    sql_ += line;
}

void Query::open()
{
    // Closing first writes any pending edit of the previous result.
    close();
    MYSQL* mysql = connection_->requireHandle(sql_);
    const QByteArray bytes = sql_.toUtf8();
    if (mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        connection_->throwLastError(sql_);
    // The unique_ptr frees the buffered result if a later step throws.
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(mysql), &mysql_free_result);
    if (!result) {
        if (mysql_field_count(mysql) != 0)
            connection_->throwLastError(sql_);
        // A statement without a row set (an UPDATE, say) is an error here; execSql runs those.
        throw DbError(QStringLiteral("O comando não retornou um conjunto de registros"), 0, sql_);
    }
    // Further results are read and discarded so the connection can take the next statement.
    while (mysql_more_results(mysql)) {
        if (mysql_next_result(mysql) > 0)
            connection_->throwLastError(sql_);
        if (MYSQL_RES* extra = mysql_store_result(mysql))
            mysql_free_result(extra);
    }

    std::vector<FieldInfo> fields;
    const unsigned columnCount = mysql_num_fields(result.get());
    const MYSQL_FIELD* raw = mysql_fetch_fields(result.get());
    fields.reserve(columnCount);
    for (unsigned i = 0; i < columnCount; ++i) {
        FieldInfo info;
        info.name = QString::fromUtf8(raw[i].name);
        // org_table names the base table even when the query aliases it, which post and
        // deleteCurrent need.
        info.table = QString::fromUtf8(raw[i].org_table);
        info.kind = kindOf(raw[i]);
        info.mysqlType = raw[i].type;
        info.primaryKey = (raw[i].flags & PRI_KEY_FLAG) != 0;
        fields.push_back(std::move(info));
    }
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(mysql_num_rows(result.get())));
    while (MYSQL_ROW values = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        Row row(columnCount);
        for (unsigned i = 0; i < columnCount; ++i)
            if (values[i])
                row[i] = QByteArray(values[i], static_cast<qsizetype>(lengths[i]));
        rows.push_back(std::move(row));
    }

    // The state is swapped between aboutToReset and refreshed, so a view never reads half-replaced
    // rows.
    if (controlsDisabled_ == 0)
        emit aboutToReset();
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    open_ = true;
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
    bof_ = true;
    if (controlsDisabled_ == 0)
        emit refreshed();
    emit afterOpen();
    emit afterScroll();
}

std::uint64_t Query::execSql()
{
    // Closing first writes any pending edit before the statement runs.
    close();
    return connection_->exec(sql_);
}

void Query::close()
{
    if (!open_)
        return;
    // A failing post throws here and leaves the result open with its edit.
    post();
    if (controlsDisabled_ == 0)
        emit aboutToReset();
    open_ = false;
    fields_.clear();
    rows_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    if (controlsDisabled_ == 0)
        emit refreshed();
    emit afterClose();
}

void Query::setCurrent(int row)
{
    if (row != current_) {
        // The edit is written before the cursor moves, so a failed write keeps the cursor on the
        // edited row.
        post();
        current_ = row;
        if (controlsDisabled_ == 0)
            emit cursorMoved(row);
    }
    // afterScroll is emitted even when the row does not change.
    emit afterScroll();
}

void Query::first()
{
    if (!rows_.empty())
        setCurrent(0);
    eof_ = rows_.empty();
    bof_ = true;
}

void Query::last()
{
    if (!rows_.empty())
        setCurrent(recordCount() - 1);
    // On a non-empty result the last row counts as the end; bof is true only when empty.
    eof_ = true;
    bof_ = rows_.empty();
}

void Query::next()
{
    if (current_ + 1 < recordCount()) {
        bof_ = false;
        eof_ = false;
        setCurrent(current_ + 1);
    } else {
        // At the last row, or with no rows, only eof changes; the cursor stays.
        eof_ = true;
    }
}

void Query::prior()
{
    if (current_ > 0) {
        bof_ = false;
        eof_ = false;
        setCurrent(current_ - 1);
    } else {
        bof_ = true;
    }
}

void Query::moveTo(int row)
{
    // A row out of range is ignored without a signal.
    if (row < 0 || row >= recordCount())
        return;
    eof_ = bof_ = false;
    setCurrent(row);
}

const FieldInfo& Query::field(int column) const
{
    if (column < 0 || column >= fieldCount())
        throw DbError(QStringLiteral("Índice de campo fora dos limites: %1").arg(column));
    return fields_[static_cast<std::size_t>(column)];
}

int Query::fieldIndex(const QString& name) const
{
    // A linear search; with duplicate names the first column wins.
    for (int i = 0; i < fieldCount(); ++i)
        if (fields_[static_cast<std::size_t>(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Query::requireField(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return index;
}

FieldValue Query::value(int row, int column) const
{
    // An out-of-range row gives the same empty value as NULL; a bad column still throws through
    // field().
    if (row < 0 || row >= recordCount())
        return std::nullopt;
    field(column);
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

QString Query::text(int row, int column) const { return fieldText(field(column), value(row, column)); }

void Query::setValue(const QString& name, const FieldValue& newValue)
{
    const int column = requireField(name);
    if (current_ < 0)
        throw DbError(QStringLiteral("Não há registro atual para alterar"));
    Row& row = rows_[static_cast<std::size_t>(current_)];
    // The original row is copied only at the first edit, so the WHERE of post matches the row as
    // the server still has it.
    if (pendingColumns_.empty())
        pendingOriginal_ = row;
    row[static_cast<std::size_t>(column)] = newValue;
    if (std::find(pendingColumns_.begin(), pendingColumns_.end(), column) == pendingColumns_.end())
        pendingColumns_.push_back(column);
    if (controlsDisabled_ == 0)
        emit rowChanged(current_);
}

void Query::post()
{
    if (pendingColumns_.empty())
        return;
    // Only the edited columns are assigned; limit 1 changes one row when several identical rows
    // match the condition.
    const Row& row = rows_[static_cast<std::size_t>(current_)];
    const QString table = keyTable();
    QString assignments;
    for (int column : pendingColumns_) {
        const FieldInfo& info = field(column);
        if (!assignments.isEmpty())
            assignments += QLatin1String(", ");
        assignments += Connection::quoteName(info.name) + QLatin1String(" = ") +
                       literal(info, row[static_cast<std::size_t>(column)]);
    }
    const QString sql = QStringLiteral("update %1 set %2 where %3 limit 1")
                            .arg(Connection::quoteName(table), assignments, rowCondition(pendingOriginal_, table));
    connection_->exec(sql);
    // The pending edit is cleared only after exec succeeds, so a failure keeps it for another try.
    pendingColumns_.clear();
    pendingOriginal_.clear();
}

void Query::deleteCurrent()
{
    if (current_ < 0)
        throw DbError(QStringLiteral("Não há registro atual para excluir"));
    if (!pendingColumns_.empty()) {
        // An unwritten edit is dropped and the buffer row restored, so the delete's condition
        // matches the server's copy.
        rows_[static_cast<std::size_t>(current_)] = pendingOriginal_;
        pendingColumns_.clear();
        pendingOriginal_.clear();
    }
    const QString table = keyTable();
    connection_->exec(QStringLiteral("delete from %1 where %2 limit 1")
                          .arg(Connection::quoteName(table), rowCondition(rows_[static_cast<std::size_t>(current_)], table)));
    const int removed = current_;
    if (controlsDisabled_ == 0)
        emit rowAboutToBeRemoved(removed);
    rows_.erase(rows_.begin() + removed);
    // Deleting the last row moves the cursor to the new last one; deleting the only row leaves -1
    // with eof set.
    if (current_ >= recordCount()) {
        current_ = recordCount() - 1;
        eof_ = true;
    }
    if (controlsDisabled_ == 0) {
        emit rowRemoved(removed);
        emit cursorMoved(current_);
    }
    emit afterScroll();
}

QString Query::keyTable() const
{
    // The table of a primary-key column is preferred, then the first column with a table; computed
    // columns have none.
    for (const FieldInfo& info : fields_)
        if (info.primaryKey && !info.table.isEmpty())
            return info.table;
    for (const FieldInfo& info : fields_)
        if (!info.table.isEmpty())
            return info.table;
    throw DbError(QStringLiteral("O resultado não vem de uma tabela que possa ser alterada"), 0, sql_);
}

QString Query::rowCondition(const Row& row, const QString& table) const
{
    // The primary key finds the row; without one, every column of the table must match.
    const bool hasKey = std::any_of(fields_.begin(), fields_.end(),
                                    [&](const FieldInfo& f) { return f.primaryKey && f.table == table; });
    QString condition;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldInfo& info = fields_[i];
        // With a key only key columns of the table are compared, e.g. `id` = 5; without one every
        // column of the table must match.
        if (info.table != table || (hasKey && !info.primaryKey))
            continue;
        if (!condition.isEmpty())
            condition += QLatin1String(" and ");
        condition += Connection::quoteName(info.name);
        // NULL is written as is null, since = null never matches a row.
        condition += row[i] ? QLatin1String(" = ") + literal(info, row[i]) : QStringLiteral(" is null");
    }
    return condition;
}

QString Query::literal(const FieldInfo& info, const FieldValue& value) const
{
    if (!value)
        return QStringLiteral("null");
    if (info.isNumeric()) {
        // Numeric values made only of digits, signs, point and exponent letters go in bare;
        // anything else falls through to quoting.
        const bool plainNumber = !value->isEmpty() && std::all_of(value->begin(), value->end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        });
        if (plainNumber)
            return QString::fromLatin1(*value);
    }
    if (info.kind == FieldKind::Binary)
        return QLatin1String("x'") + QString::fromLatin1(value->toHex()) + QLatin1Char('\'');
    return connection_->quoteText(QString::fromUtf8(*value));
}

void Query::disableControls() { ++controlsDisabled_; }

void Query::enableControls()
{
    // Calls nest; only the enable that brings the count back to zero emits the reset, and one more
    // at zero does nothing.
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0) {
        emit aboutToReset();
        emit refreshed();
    }
}
