#pragma once
// The rows of one result, kept compactly: every row is one run of bytes in a shared arena (a
// length header per field, then its bytes), and the set holds one pointer per row. Removing many
// rows at once is linear; a changed field is rewritten in place when its size stays the same.

#include "Field.h"

#include <cstddef>
#include <memory>
#include <vector>

class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(std::vector<FieldInfo> fields);
    ResultSet(ResultSet&&) noexcept = default;
    ResultSet& operator=(ResultSet&&) noexcept = default;

    const std::vector<FieldInfo>& fields() const { return fields_; }
    // Says what the columns are when they were read through expressions (a FLOAT read through
    // its double, say): same count, same order.
    void relabel(std::vector<FieldInfo> fields);
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }

    FieldRef field(int row, int column) const;
    // The column of that name, in any letter case; -1 when there is none.
    int fieldIndex(const QString& name) const;
    // A field as display text (NULL reads as the empty text); fails on a column that is not there.
    QString text(int row, const QString& column) const;
    // Calls f(column, FieldRef) for every field of the row, in column order.
    template <class F>
    void forEachField(int row, F&& f) const
    {
        const char* at = rows_[static_cast<std::size_t>(row)];
        for (int column = 0; column < fieldCount(); ++column)
            f(column, decode(at));
    }
    std::vector<FieldValue> rowValues(int row) const;

    void appendRow(const char* const* values, const unsigned long* lengths);
    void appendRow(const std::vector<FieldValue>& values);
    // One field per column, taken from wherever the caller holds them.
    void appendRow(const FieldRef* fields);
    void setField(int row, int column, const FieldValue& value);
    // Removes the rows whose flag is set (flags has one entry per row), keeping the order of the rest.
    void removeRows(const std::vector<bool>& flags);

    // Client memory held by the rows: arena blocks and the row index.
    std::size_t memoryBytes() const;

private:
    static FieldRef decode(const char*& at);
    char* allocate(std::size_t bytes);
    template <class Get>
    void appendEncoded(Get&& get);

    std::vector<FieldInfo> fields_;
    std::vector<const char*> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> blockSizes_;
    char* free_ = nullptr;
    std::size_t freeBytes_ = 0;
};

// A forward-only read of a query's rows as the server sends them: constant client memory, for
// one-pass work. The connection is busy until the stream is destroyed.
class Connection;
struct st_mysql_res;

class ResultStream {
public:
    ResultStream(Connection& connection, const QString& sql);
    ~ResultStream();
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    const std::vector<FieldInfo>& fields() const { return fields_; }
    // Moves to the next row; false at the end.
    bool next();
    FieldRef field(int column) const;
    // The current row in the client library's own form.
    const char* const* rowData() const { return row_; }
    const unsigned long* rowLengths() const { return lengths_; }

private:
    Connection& connection_;
    QString sql_;
    st_mysql_res* result_ = nullptr;
    std::vector<FieldInfo> fields_;
    char** row_ = nullptr;
    unsigned long* lengths_ = nullptr;
};
