#pragma once

#include <QString>

namespace kestrow {

// A failure of the store as the worker reports it: which operation failed, and
// a message made of the operation's fixed prefix and the store's description.
class StoreError {
public:
    enum class Case { cannotFetch, cannotSave, cannotDeleteAll, cannotDelete };

    // "Fetching Error: " + description
    static StoreError cannotFetch(const QString& description);
    // the description alone
    static StoreError cannotSave(const QString& description);
    // "Error deleting all records: " + description
    static StoreError cannotDeleteAll(const QString& description);
    // "Error deleting records: " + description
    static StoreError cannotDelete(const QString& description);

    Case errorCase() const { return case_; }
    const QString& message() const { return message_; }
    // What a console line shows of the error: its message.
    QString localizedDescription() const { return message_; }
    // The error itself: its case and message, as in cannotFetch("Fetching Error: ...").
    QString description() const;

    friend bool operator==(const StoreError&, const StoreError&) = default;

private:
    StoreError(Case errorCase, QString message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    QString message_;
};

} // namespace kestrow
