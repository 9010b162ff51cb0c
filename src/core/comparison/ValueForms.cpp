/*
 * Turns each column value into a canonical byte form, so the same value read from two servers
 * gives identical bytes. compareAsFor picks the form from both servers' field descriptions,
 * appendCanonical hands the value to the normaliser for that form, and appendDigestField wraps the
 * result in a tag and a length so a row's fields concatenate without ambiguity. readExactly reads
 * FLOAT columns through a double, so the single-precision rounding starts from full digits rather
 * than the server's six.
 */
#include "ValueForms.h"

#include "Connection.h"
#include "ResultSet.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// A BIT compares by the number it holds.
bool comparesAsNumber(FieldKind kind) { return isNumericKind(kind) || kind == FieldKind::Bit; }
bool isDate(FieldKind kind) { return kind == FieldKind::Date || kind == FieldKind::DateTime; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal with its point moved: digits, the position of the point among them, a sign.
bool appendNumber(std::string_view text, std::string& out)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::string digits;
    // -1 means no point yet; only the first '.' is taken, and a second one stops the scan and then
    // fails the end check.
    long long point = -1;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c))
            digits += c;
        else if (c == '.' && point < 0)
            point = static_cast<long long>(digits.size());
        else
            break;
    }
    if (digits.empty())
        return false;
    // No point means it stands after the last digit.
    if (point < 0)
        point = static_cast<long long>(digits.size());
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negativeExponent = text[at++] == '-';
        long long exponent = 0;
        bool any = false;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            any = true;
            // The exponent stops growing once it reaches 100000, so a long run of digits cannot
            // overflow the long long.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[at] - '0');
        }
        if (!any)
            return false;
        point += negativeExponent ? -exponent : exponent;
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    // Anything else left after the number and its trailing blanks makes it unreadable as a number.
    if (at != text.size())
        return false;
    // Leading and trailing zeros carry no value.
    std::size_t first = digits.find_first_not_of('0');
    // All zeros gives "0" whatever the sign, point or exponent, so "-0", "0.00" and "0e5" agree.
    if (first == std::string::npos) {
        out += '0';
        return true;
    }
    std::size_t last = digits.find_last_not_of('0');
    // "-012.300" gives digits "012300" with the point at 3; dropping one leading zero moves it to
    // 2, leaving "-123e2". "12.3" and "1.23e1" both give "123e2" in the same way.
    point -= static_cast<long long>(first);
    digits = digits.substr(first, last - first + 1);
    if (negative)
        out += '-';
    // Scientific form keeps huge exponents short; equal values still give equal bytes.
    out += digits;
    out += 'e';
    out += std::to_string(point);
    return true;
}

// The value rounded to single precision, as the bits of that float (-0 is 0).
bool appendSingle(std::string_view text, std::string& out)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // from_chars rejects a leading '+', so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    float single = static_cast<float>(value);
    // -0.0f compares equal to 0.0f, so this assignment turns negative zero into positive zero and
    // both give the same bits.
    if (single == 0.0f)
        single = 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    return true;
}

// "hh:mm:ss[.ffffff]" with the fraction's trailing zeros dropped.
bool appendClock(std::string_view text, std::string& out)
{
    const std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    // Only the part before the first dot is checked for being non-empty; it is copied unchanged.
    if (whole.empty())
        return false;
    out.append(whole);
    if (dot != std::string_view::npos) {
        std::string_view fraction = text.substr(dot + 1);
        // "10:00:00.500000" gives "10:00:00.5" and "10:00:00.000" gives "10:00:00".
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
        if (!fraction.empty()) {
            out += '.';
            out.append(fraction);
        }
    }
    return true;
}

bool appendDateTime(std::string_view text, std::string& out)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    out.append(text.substr(0, 10));
    out += ' ';
    // A bare date gets midnight, so "2023-11-05" and "2023-11-05 00:00:00" agree; a 'T' separator
    // is written as a space.
    if (text.size() == 10)
        return appendClock("00:00:00", out);
    if (text[10] != ' ' && text[10] != 'T')
        return false;
    return appendClock(text.substr(11), out);
}

// The members in byte order: a SET's text lists them in its own definition's order.
void appendSetMembers(std::string_view text, std::string& out)
{
    std::vector<std::string_view> members;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // Every comma splits, so an empty text yields one empty member.
        members.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // Sorting and removing repeats make "b,a", "a,b" and "a,a,b" all give "a,b".
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out.append(members[i]);
    }
}

void appendLength(std::size_t length, std::string& out)
{
    // Seven bits at a time, lowest first, the high bit marking that more follow: 300 gives 0xAC
    // then 0x02.
    while (length >= 0x80) {
        out += static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    out += static_cast<char>(length);
}

}  // namespace

CompareAs compareAsFor(const FieldInfo& a, const FieldInfo& b)
{
    // The order of the checks sets precedence: a FLOAT on either side wins over number, number
    // over SET, SET over date. Time applies only when both sides are TIME, so TIME against text
    // compares as bytes.
    if (a.singlePrecision || b.singlePrecision)
        return CompareAs::Single;
    if (comparesAsNumber(a.kind) || comparesAsNumber(b.kind))
        return CompareAs::Number;
    if (a.isSet || b.isSet)
        return CompareAs::SetMembers;
    if (isDate(a.kind) || isDate(b.kind))
        return CompareAs::DateTime;
    if (a.kind == FieldKind::Time && b.kind == FieldKind::Time)
        return CompareAs::Time;
    return CompareAs::Bytes;
}

bool appendCanonical(CompareAs as, const FieldInfo& read, std::string_view value, std::string& out)
{
    // A BIT value is its bytes; what it means is the number they hold.
    std::string bitNumber;
    // The bytes become the decimal text of bitValue's number, which the number or single path then
    // reads.
    if (read.kind == FieldKind::Bit && (as == CompareAs::Number || as == CompareAs::Single)) {
        bitNumber = std::to_string(bitValue(value));
        value = bitNumber;
    }
    switch (as) {
    case CompareAs::Number:
        return appendNumber(value, out);
    case CompareAs::Single:
        return appendSingle(value, out);
    case CompareAs::DateTime:
        return appendDateTime(value, out);
    case CompareAs::Time:
        return appendClock(value, out);
    case CompareAs::SetMembers:
        appendSetMembers(value, out);
        return true;
    case CompareAs::Bytes:
        break;
    }
    out.append(value);
    return true;
}

bool appendDigestField(CompareAs as, const FieldInfo& read, FieldRef value, std::string& out)
{
    // NULL is a bare '\0' with no length, while an empty value is '\1' and length 0, so the two
    // never collide.
    if (value.null) {
        out += '\0';
        return true;
    }
    // One buffer per thread is reused across calls and cleared each time; when the value cannot be
    // read, nothing has been appended to out.
    thread_local std::string canonical;
    canonical.clear();
    if (!appendCanonical(as, read, value.bytes(), canonical))
        return false;
    out += '\1';
    appendLength(canonical.size(), out);
    out += canonical;
    return true;
}

QString readableValue(std::string_view bytes)
{
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // fromUtf8 replaces bad sequences, so encoding back and comparing tells whether the bytes were
    // valid UTF-8; a valid text with unprintable characters still goes to hex.
    const bool printable = text.toUtf8() == QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())) &&
                           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    if (printable)
        return text;
    return QStringLiteral("0x") + QString::fromLatin1(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toUpper());
}

QString exactSelectList(const std::vector<FieldInfo>& shape)
{
    QStringList list;
    for (const FieldInfo& field : shape) {
        const QString name = Connection::quoteName(field.name);
        // Adding a double zero makes the server send the FLOAT as a double, and the alias keeps
        // the column's name.
        list << (field.singlePrecision ? QStringLiteral("(%1 + 0e0) as %1").arg(name) : name);
    }
    return list.join(QLatin1Char(','));
}

ResultSet readExactly(Connection& db, const QString& from, const QString& tail)
{
    // "limit 0" fetches only the columns' descriptions.
    std::vector<FieldInfo> shape = db.query(QStringLiteral("select * from ") + from + QStringLiteral(" limit 0")).fields();
    if (std::none_of(shape.begin(), shape.end(), [](const FieldInfo& field) { return field.singlePrecision; }))
        return db.query(QStringLiteral("select * from ") + from + tail);
    ResultSet rows = db.query(QStringLiteral("select ") + exactSelectList(shape) + QStringLiteral(" from ") + from + tail);
    // The rows take the original shape back, so the column keeps its single-precision description
    // and compareAsFor still chooses Single.
    rows.relabel(std::move(shape));
    return rows;
}
