#pragma once
// The forms in which two servers' values are compared: equal values get equal bytes, whatever
// the column's width, scale or precision on either server.

#include "Field.h"

#include <QString>

#include <string>
#include <vector>

enum class CompareAs {
    Bytes,     // text and everything else: byte for byte, case and trailing blanks count
    Number,    // integers, decimals, DOUBLE and BIT: by numeric value
    Single,    // a pair with a FLOAT side: both sides rounded to single precision
    DateTime,  // dates and date-times: by instant (a date is its midnight)
    Time,
    SetMembers,  // a SET: by its members, whatever order each server defines them in
};

// How a column pair compares, from what the two servers say of it.
CompareAs compareAsFor(const FieldInfo& a, const FieldInfo& b);

// Appends the canonical form of a non-NULL value read from a column of the given kind; false
// when the value cannot be read that way (a text that is no number, say).
bool appendCanonical(CompareAs as, const FieldInfo& read, std::string_view value, std::string& out);

// Appends one column's value to a row's digest input so that the whole row stays one-to-one:
// NULL is a tag of its own, a value is a tag, its length, then its bytes.
bool appendDigestField(CompareAs as, const FieldInfo& read, FieldRef value, std::string& out);

// A value for a message: as text when it is printable UTF-8, otherwise its bytes in hex (0x...).
QString readableValue(std::string_view bytes);

// The select list that reads every column of the shape exactly: a FLOAT through its double (the
// server prints FLOAT with six digits only), everything else as the server sends it.
QString exactSelectList(const std::vector<FieldInfo>& shape);

class Connection;
class ResultSet;

// The rows of "select * from <from><tail>" read exactly and labelled as the table's own columns.
ResultSet readExactly(Connection& db, const QString& from, const QString& tail = {});
