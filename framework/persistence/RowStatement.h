#pragma once

#include "model/Firmware.h"
#include "model/Submix.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace kestrow {

class StoreContext;

// One write statement of a task, found once and run row after row. A writer
// lists a row's values into it in column order, keys first (the sink of
// RowValues.h), and write() runs the row: each value is bound as it comes,
// straight from the row's own fields, as StoreContext::write would bind it.
class RowStatement {
public:
    RowStatement(StoreContext& context, const QString& sql);
    RowStatement(const RowStatement&) = delete;
    RowStatement& operator=(const RowStatement&) = delete;

    // A key as given: a null text is NULL.
    void key(const QString& value) { bindExact(value); }
    void key(std::int64_t value) { integer(value); }
    // A value bound as StoreContext::write binds it.
    void value(const QVariant& value);

    void text(const QString& value);
    void nullableText(const std::optional<QString>& value);
    void integer(std::int64_t value);
    void nullableInteger(const std::optional<std::int64_t>& value);
    void real(double value, double fallback = 0);
    void firmware(const std::optional<Firmware>& value);
    void submixSlots(const Submix& submix);
    // A text made from other values of the same row (a fingerprint skips it).
    template <typename Make>
    void derivedText(Make make)
    {
        bindExact(make());
    }

    // Writes the row listed since the last write. False after a failure (this
    // one or an earlier in the task).
    bool write();

private:
    // The next parameter's index, or 0 past the statement's last one (counted only).
    int nextIndex();
    void bindNull();
    // A null text as an empty one.
    void bindText(const QString& value);
    // A null text as NULL.
    void bindExact(const QString& value);
    void bindBytes(const QByteArray& value);
    void bindDouble(double value);
    void bound(int result);

    StoreContext& context_;
    sqlite3_stmt* statement_ = nullptr;
    int parameterCount_ = 0;
    int listed_ = 0;
    int bindFailure_ = 0;
    // What the statement points into until the row is written.
    std::vector<QString> texts_;
    std::vector<QByteArray> bytes_;
};

} // namespace kestrow
