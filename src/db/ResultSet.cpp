/*
 * Stores result rows in an arena of large blocks: each row is one contiguous run of varint-headed
 * fields, and rows_ holds one pointer per row. Blocks are never freed or moved while the set
 * lives, so row pointers and FieldRefs stay valid across appends and moves of the set.
 * Size-changing edits and removed rows leave dead bytes behind instead of compacting. The file
 * also turns raw server values into text. ResultStream reads rows one at a time from the client
 * library instead of holding them.
 */
#include "ResultSet.h"

#include "Connection.h"

#include <QDate>
#include <QTime>

#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Most rows of a table fit many to a block; a larger row gets a block of its own.
constexpr std::size_t BlockBytes = std::size_t{1} << 20;

// Field header: (size + 1) as a base-128 varint; 0 stands for NULL.
std::size_t headerBytes(std::uint64_t value)
{
    // Counts 7-bit groups: a value below 128 takes one byte, 201 (a 200-byte field) takes two, and
    // 16384 or more takes three.
    std::size_t bytes = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

char* writeHeader(char* at, std::uint64_t value)
{
    // The low 7 bits go first, with the high bit set on every byte but the last, so 201 is written
    // as 0xC9 then 0x01. decode() reverses this. The caller must have room for headerBytes(value)
    // bytes.
    while (value >= 0x80) {
        *at++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

FieldKind kindOf(const MYSQL_FIELD& field)
{
    // YEAR counts as an integer, and TIMESTAMP as a date-time like DATETIME; fieldInfoOf records
    // its zone dependence separately. String and blob types split into Binary or Text by the
    // column's character set number.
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
    case MYSQL_TYPE_BIT:
        return FieldKind::Bit;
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

FieldInfo fieldInfoOf(const MYSQL_FIELD& field)
{
    // Copies the name and org_table as UTF-8 and turns the flag bits into booleans. primaryKey,
    // notNull and isSet come only from those flags.
    FieldInfo info;
    info.name = QString::fromUtf8(field.name);
    info.table = QString::fromUtf8(field.org_table);
    info.kind = kindOf(field);
    info.mysqlType = field.type;
    info.primaryKey = (field.flags & PRI_KEY_FLAG) != 0;
    info.isUnsigned = (field.flags & UNSIGNED_FLAG) != 0;
    info.decimals = field.decimals;
    info.zoneDependent = field.type == MYSQL_TYPE_TIMESTAMP;
    info.singlePrecision = field.type == MYSQL_TYPE_FLOAT;
    info.isSet = (field.flags & SET_FLAG) != 0;
    info.notNull = (field.flags & NOT_NULL_FLAG) != 0;
    return info;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Display text

namespace {

// A FLOAT in the fewest digits that still name it, also when it was read through its double.
QString singleText(std::string_view bytes)
{
    // The server's text of a FLOAT is parsed as a double and printed back as the nearest float in
    // shortest form, so 0.10000000149011612 becomes 0.1.
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    // Text that is not wholly a number comes back unchanged.
    if (error != std::errc() || end != bytes.data() + bytes.size())
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    return QString::fromLatin1(text, static_cast<qsizetype>(written.ptr - text));
}

}  // namespace

std::uint64_t bitValue(std::string_view bytes)
{
    // Big-endian: each byte shifts the total left by 8, so the bytes 0x01 0x02 give 258.
    std::uint64_t number = 0;
    for (char byte : bytes)
        number = (number << 8) | static_cast<unsigned char>(byte);
    return number;
}

QString fieldText(const FieldInfo& field, FieldRef value)
{
    // NULL and an empty value both read as empty text.
    if (value.null)
        return {};
    if (field.kind == FieldKind::Bit)
        return QString::number(bitValue(value.bytes()));
    // singlePrecision is checked before the raw path, so only fields marked as FLOAT get
    // shortest-form text.
    if (field.singlePrecision)
        return singleText(value.bytes());
    return QString::fromUtf8(value.data, static_cast<qsizetype>(value.size));
}

QString fieldText(const FieldInfo& field, const FieldValue& value)
{
    if (!value)
        return {};
    return fieldText(field, FieldRef{value->constData(), static_cast<std::uint32_t>(value->size()), false});
}

QString displayText(const FieldInfo& field, FieldRef value, const QString& dateFormat)
{
    const QString raw = fieldText(field, value);
    // A DATE is re-read from the server's yyyy-MM-dd form and printed in the caller's format. Text
    // the parse rejects comes back as it was.
    if (field.kind == FieldKind::Date) {
        const QDate date = QDate::fromString(raw, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? date.toString(dateFormat) : raw;
    }
    if (field.kind == FieldKind::DateTime) {
        // Only the first 10 characters are read as the date and the 8 after the separator as the
        // time, so fractions are never read: 12:30:45.123 shows as 12:30:45. A midnight time is
        // left off entirely.
        const QDate date = QDate::fromString(raw.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(raw.mid(11, 8), QStringLiteral("hh:mm:ss"));
        if (!date.isValid() || !time.isValid())
            return raw;
        QString text = date.toString(dateFormat);
        if (time != QTime(0, 0))
            text += QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
        return text;
    }
    return raw;
}

QString displayText(const FieldInfo& field, const FieldValue& value, const QString& dateFormat)
{
    if (!value)
        return {};
    return displayText(field, FieldRef{value->constData(), static_cast<std::uint32_t>(value->size()), false}, dateFormat);
}

// ---------------------------------------------------------------------------------------------
// ResultSet

ResultSet::ResultSet(std::vector<FieldInfo> fields) : fields_(std::move(fields)) {}

int ResultSet::fieldIndex(const QString& name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QString ResultSet::text(int row, const QString& column) const
{
    const int index = fieldIndex(column);
    if (index < 0)
        throw DbError(missingFieldText(column));
    return fieldText(fields_[static_cast<std::size_t>(index)], field(row, index));
}

void ResultSet::relabel(std::vector<FieldInfo> fields)
{
    // Only the descriptions change and the stored bytes stay as read, which is why the column
    // count must match.
    if (fields.size() != fields_.size())
        throw DbError(QStringLiteral("O resultado tem %1 colunas, não %2").arg(fields_.size()).arg(fields.size()));
    fields_ = std::move(fields);
}

FieldRef ResultSet::decode(const char*& at)
{
    // Reads the varint header. 0 means NULL and returns the default FieldRef. Otherwise the field
    // is header - 1 bytes long, and at is left just past them; a 3-byte field has header 4.
    std::uint64_t header = 0;
    int shift = 0;
    unsigned char byte;
    do {
        byte = static_cast<unsigned char>(*at++);
        header |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    if (header == 0)
        return {};
    FieldRef ref{at, static_cast<std::uint32_t>(header - 1), false};
    at += ref.size;
    return ref;
}

FieldRef ResultSet::field(int row, int column) const
{
    // Fields have no index within a row, so reaching a column decodes every field before it, and
    // the cost grows with the column number. row and column are not checked here.
    const char* at = rows_[static_cast<std::size_t>(row)];
    for (int skipped = 0; skipped < column; ++skipped)
        decode(at);
    return decode(at);
}

std::vector<FieldValue> ResultSet::rowValues(int row) const
{
    // Copies every field out, so the result outlives later edits of the row.
    std::vector<FieldValue> values(fields_.size());
    forEachField(row, [&](int column, FieldRef ref) { values[static_cast<std::size_t>(column)] = ref.copy(); });
    return values;
}

char* ResultSet::allocate(std::size_t bytes)
{
    // When the request does not fit, a new block of at least BlockBytes starts and whatever was
    // left in the previous block is abandoned. A 2 MiB row gets a block of exactly 2 MiB.
    if (bytes > freeBytes_) {
        const std::size_t size = std::max(bytes, BlockBytes);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        blockSizes_.push_back(size);
        free_ = blocks_.back().get();
        freeBytes_ = size;
    }
    char* at = free_;
    free_ += bytes;
    freeBytes_ -= bytes;
    return at;
}

// get(column) returns the field as FieldRef.
template <class Get>
void ResultSet::appendEncoded(Get&& get)
{
    // Makes two passes over get. The first sizes the whole row so that one allocate() keeps it
    // contiguous; the second writes the headers and bytes. get must return the same field both
    // times.
    std::size_t bytes = 0;
    for (int column = 0; column < fieldCount(); ++column) {
        const FieldRef ref = get(column);
        // A NULL costs one header byte. A value costs its header plus its bytes, and an empty
        // non-NULL value has header 1.
        bytes += ref.null ? 1 : headerBytes(std::uint64_t{ref.size} + 1) + ref.size;
    }
    char* at = allocate(bytes);
    rows_.push_back(at);
    for (int column = 0; column < fieldCount(); ++column) {
        const FieldRef ref = get(column);
        at = writeHeader(at, ref.null ? 0 : std::uint64_t{ref.size} + 1);
        // An empty value has only its header, so the copy is skipped.
        if (!ref.null && ref.size > 0) {
            std::memcpy(at, ref.data, ref.size);
            at += ref.size;
        }
    }
}

void ResultSet::appendRow(const char* const* values, const unsigned long* lengths)
{
    // In the client library's row form a null pointer is NULL; otherwise lengths gives the size.
    appendEncoded([&](int column) {
        const auto i = static_cast<std::size_t>(column);
        return values[i] ? FieldRef{values[i], static_cast<std::uint32_t>(lengths[i]), false} : FieldRef{};
    });
}

void ResultSet::appendRow(const std::vector<FieldValue>& values)
{
    appendEncoded([&](int column) {
        const FieldValue& value = values[static_cast<std::size_t>(column)];
        return value ? FieldRef{value->constData(), static_cast<std::uint32_t>(value->size()), false} : FieldRef{};
    });
}

void ResultSet::appendRow(const FieldRef* fields)
{
    appendEncoded([&](int column) { return fields[column]; });
}

void ResultSet::setField(int row, int column, const FieldValue& value)
{
    // When the old and new values have the same size and neither is NULL, the bytes are
    // overwritten in the arena, and a FieldRef taken earlier sees the new value.
    const FieldRef old = field(row, column);
    if (!old.null && value && static_cast<std::size_t>(value->size()) == old.size) {
        std::memcpy(const_cast<char*>(old.data), value->constData(), old.size);
        return;
    }
    // Another size: the row is written anew at the arena's end and the old bytes are left behind.
    std::vector<FieldValue> values = rowValues(row);
    values[static_cast<std::size_t>(column)] = value;
    appendRow(values);
    // The freshly appended copy takes the row's place in the index, and its slot at the end is
    // dropped, so the row count is unchanged.
    rows_[static_cast<std::size_t>(row)] = rows_.back();
    rows_.pop_back();
}

void ResultSet::removeRows(const std::vector<bool>& flags)
{
    // One pass moves the kept pointers down, and rows past the end of flags are kept. The arena
    // bytes of removed rows stay allocated.
    std::size_t kept = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (row >= flags.size() || !flags[row])
            rows_[kept++] = rows_[row];
    rows_.resize(kept);
}

std::size_t ResultSet::memoryBytes() const
{
    // Counts whole block sizes, including free and abandoned space, plus the index's capacity
    // rather than its size.
    std::size_t bytes = rows_.capacity() * sizeof(const char*);
    for (std::size_t size : blockSizes_)
        bytes += size;
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// ResultStream

ResultStream::ResultStream(Connection& connection, const QString& sql) : connection_(connection), sql_(sql)
{
    // begin() hands out the connection's handle for this statement, and mysql_use_result then
    // fetches rows on demand rather than storing them.
    MYSQL* mysql = connection_.begin(sql_);
    result_ = mysql_use_result(mysql);
    // With no result, a nonzero field count means the statement should have returned rows, so the
    // server's error is thrown; otherwise it simply returns none. Either way the connection is
    // released first.
    if (!result_) {
        connection_.statementEnded();
        if (mysql_field_count(mysql) != 0)
            connection_.throwLastError(sql_);
        throw DbError(QStringLiteral("O comando não retornou um conjunto de registros"), 0, sql_);
    }
    // Column descriptions are copied now; the rows come later through next().
    const unsigned count = mysql_num_fields(result_);
    const MYSQL_FIELD* raw = mysql_fetch_fields(result_);
    fields_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        fields_.push_back(fieldInfoOf(raw[i]));
}

ResultStream::~ResultStream()
{
    if (result_)
        mysql_free_result(result_);  // reads and drops what is left of the result
    // A statement may leave further results behind; the connection must be free for the next one.
    MYSQL* mysql = connection_.handle();
    while (mysql && mysql_more_results(mysql) && mysql_next_result(mysql) == 0)
        if (MYSQL_RES* extra = mysql_store_result(mysql))
            mysql_free_result(extra);
    // statementEnded runs after the drain, so the connection is marked free only when nothing of
    // this statement is left to read.
    connection_.statementEnded();
}

bool ResultStream::next()
{
    // mysql_fetch_row gives null both at the end and on a read error. mysql_errno tells the two
    // apart, and an error is thrown through the connection.
    row_ = mysql_fetch_row(result_);
    if (!row_) {
        lengths_ = nullptr;
        if (mysql_errno(connection_.handle()) != 0)
            connection_.throwLastError(sql_);
        return false;
    }
    // Lengths are fetched for each row, so binary values containing zero bytes keep their full
    // size.
    lengths_ = mysql_fetch_lengths(result_);
    return true;
}

FieldRef ResultStream::field(int column) const
{
    // Valid only after next() returned true, and only until the next call to next().
    const auto i = static_cast<std::size_t>(column);
    return row_[i] ? FieldRef{row_[i], static_cast<std::uint32_t>(lengths_[i]), false} : FieldRef{};
}
