#pragma once
// Thin owner layer over MariaDB Connector/C: one connection type, one reusable statement object
// with a buffered cursor, one error type.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct st_mysql;

class DbError : public std::runtime_error {
public:
    DbError(const QString& message, unsigned errorNumber = 0, const QString& sql = {});
    QString message() const { return message_; }
    unsigned errorNumber() const { return errorNumber_; }
    QString sql() const { return sql_; }

private:
    QString message_;
    unsigned errorNumber_;
    QString sql_;
};

struct ConnectionParams {
    QString host;
    unsigned port = 3306;
    QString user;
    QString password;
    QString database;
    int connectTimeoutSeconds = 15;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The parameters are kept even when connecting fails: callers show what was tried.
    void setParams(const ConnectionParams& params) { params_ = params; }
    void open();
    void open(const ConnectionParams& params);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    const ConnectionParams& params() const { return params_; }

    // Runs a statement and discards any result; returns the affected row count.
    std::uint64_t exec(const QString& sql);

    // A string literal in double quotes, safe for this connection's escaping mode.
    QString quoteText(const QString& text) const;
    // A back-ticked identifier.
    static QString quoteName(const QString& name);

    st_mysql* handle() const;

private:
    st_mysql* requireHandle(const QString& sql) const;
    [[noreturn]] void throwLastError(const QString& sql) const;

    ConnectionParams params_;
    st_mysql* handle_ = nullptr;
    friend class Query;
};

// A field value as the server sent it: bytes, or nothing for NULL.
using FieldValue = std::optional<QByteArray>;

enum class FieldKind { Integer, Decimal, Float, Date, DateTime, Time, Text, Binary, Other };

struct FieldInfo {
    QString name;
    QString table;  // the base table (the server's org_table)
    FieldKind kind = FieldKind::Other;
    int mysqlType = 0;
    bool primaryKey = false;
    bool isNumeric() const { return kind == FieldKind::Integer || kind == FieldKind::Decimal || kind == FieldKind::Float; }
};

// Converts a server value to its display text: dates through the program-wide short date format,
// date-times without their time when it is midnight.
QString fieldText(const FieldInfo& field, const FieldValue& value);

// A reusable statement object with a fully buffered, navigable result. A pending edit of the
// current row is written back to the server (by the row's primary key) when the cursor leaves
// the row, when the statement closes, or on post().
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Connection& connection, QObject* parent = nullptr);
    ~Query() override;

    Connection& connection() const { return *connection_; }

    void clearSql() { sql_.clear(); }
    void addSql(const QString& line);
    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }

    void open();
    // Runs the statement without a result; returns the affected row count.
    std::uint64_t execSql();
    void close();
    bool isOpen() const { return open_; }

    int recordCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // Current row, counted from 0; -1 when there is none.
    int currentRow() const { return current_; }
    // Record number counted from 1; 0 when there is no current row.
    int recNo() const { return current_ + 1; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldInfo& field(int column) const;
    const std::vector<FieldInfo>& fields() const { return fields_; }
    int fieldIndex(const QString& name) const;  // case-insensitive; -1 when absent
    int requireField(const QString& name) const;

    FieldValue value(int row, int column) const;
    FieldValue value(int column) const { return value(current_, column); }
    FieldValue value(const QString& name) const { return value(current_, requireField(name)); }
    QString text(int row, int column) const;
    QString text(int column) const { return text(current_, column); }
    QString text(const QString& name) const { return text(current_, requireField(name)); }
    bool isNull(const QString& name) const { return !value(name).has_value(); }

    // Edits the current row in the buffer; the server sees it when the cursor leaves the row.
    void setValue(const QString& name, const FieldValue& value);
    void setText(const QString& name, const QString& text) { setValue(name, text.toUtf8()); }
    void post();
    // Deletes the current row on the server and from the buffer.
    void deleteCurrent();

    // Views stop following the cursor while many rows are walked; they refresh once afterwards.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return controlsDisabled_ > 0; }

signals:
    // Data-set events: always emitted.
    void afterOpen();
    void afterClose();
    void afterScroll();
    // View events: held back while controls are disabled, replaced by one reset afterwards.
    void aboutToReset();
    void cursorMoved(int row);
    void rowChanged(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void refreshed();

private:
    using Row = std::vector<FieldValue>;
    void setCurrent(int row);
    QString rowCondition(const Row& row, const QString& table) const;
    QString keyTable() const;
    QString literal(const FieldInfo& field, const FieldValue& value) const;

    Connection* connection_;
    QString sql_;
    bool open_ = false;
    std::vector<FieldInfo> fields_;
    std::vector<Row> rows_;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    Row pendingOriginal_;
    std::vector<int> pendingColumns_;
    int controlsDisabled_ = 0;
};
