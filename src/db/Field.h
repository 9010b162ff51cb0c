#pragma once
// What a result column is, and how a value of it reads as text.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

// A field value as the server sent it: bytes, or nothing for NULL.
using FieldValue = std::optional<QByteArray>;

// Bit: a BIT column, sent as its bytes (big-endian), meaning the number they hold.
enum class FieldKind { Integer, Decimal, Float, Date, DateTime, Time, Text, Binary, Bit, Other };

// Integers, decimals and floating point: their text is a number.
inline bool isNumericKind(FieldKind kind)
{
    return kind == FieldKind::Integer || kind == FieldKind::Decimal || kind == FieldKind::Float;
}

struct FieldInfo {
    QString name;
    QString table;  // the base table (the server's org_table)
    FieldKind kind = FieldKind::Other;
    int mysqlType = 0;
    bool primaryKey = false;
    bool isUnsigned = false;
    unsigned decimals = 0;
    // A TIMESTAMP: the server shows its instant in the session's time zone.
    bool zoneDependent = false;
    // A FLOAT (single precision) rather than a DOUBLE.
    bool singlePrecision = false;
    // A SET: its text lists the members in the order the column defines them.
    bool isSet = false;
    // The column is declared NOT NULL.
    bool notNull = false;
    bool isNumeric() const { return isNumericKind(kind); }
};

// A field of a row held elsewhere (a result set or a stream): valid while that row is.
struct FieldRef {
    const char* data = nullptr;
    std::uint32_t size = 0;
    bool null = true;

    std::string_view bytes() const { return {data, size}; }
    FieldValue copy() const { return null ? FieldValue() : FieldValue(QByteArray(data, static_cast<qsizetype>(size))); }
};

// The number a BIT value's bytes hold.
std::uint64_t bitValue(std::string_view bytes);

// A server value as text: as the server sent it, except BIT values as their number and FLOAT
// values in the fewest digits that name them.
QString fieldText(const FieldInfo& field, const FieldValue& value);
QString fieldText(const FieldInfo& field, FieldRef value);

// The same value as a window or a report shows it: dates in the given date format, date-times
// without their time when it is midnight and without fractions of a second.
QString displayText(const FieldInfo& field, FieldRef value, const QString& dateFormat);
QString displayText(const FieldInfo& field, const FieldValue& value, const QString& dateFormat);
