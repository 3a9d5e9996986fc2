#pragma once

#include <QString>

namespace kestrow {

// A failure of the store as the worker reports it: which operation failed, and
// a message made of the operation's fixed prefix and the store's description.
class CoreDataWorkerError {
public:
    enum class Case { cannotFetch, cannotSave, cannotDeleteAll, cannotDelete };

    // "Fetching Error: " + description
    static CoreDataWorkerError cannotFetch(const QString& description);
    // the description alone
    static CoreDataWorkerError cannotSave(const QString& description);
    // "Error deleting all records: " + description
    static CoreDataWorkerError cannotDeleteAll(const QString& description);
    // "Error deleting records: " + description
    static CoreDataWorkerError cannotDelete(const QString& description);

    Case errorCase() const { return m_case; }
    const QString& message() const { return m_message; }
    // What a console line shows of the error: its message.
    QString localizedDescription() const { return m_message; }
    // The error itself: its case and message, as in cannotFetch("Fetching Error: ...").
    QString description() const;

    friend bool operator==(const CoreDataWorkerError&, const CoreDataWorkerError&) = default;

private:
    CoreDataWorkerError(Case errorCase, QString message) : m_case(errorCase), m_message(std::move(message)) {}

    Case m_case;
    QString m_message;
};

} // namespace kestrow
