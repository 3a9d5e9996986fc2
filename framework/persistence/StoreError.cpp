/*
 * Builds the store's errors, putting the operation's fixed prefix before the description at
 * creation, so that the message is complete wherever it is shown.
 */
#include "persistence/StoreError.h"

namespace kestrow {

StoreError StoreError::cannotFetch(const QString& description)
{
    return {Case::cannotFetch, QStringLiteral("Fetching Error: ") + description};
}

StoreError StoreError::cannotSave(const QString& description)
{
    return {Case::cannotSave, description};
}

StoreError StoreError::cannotDeleteAll(const QString& description)
{
    return {Case::cannotDeleteAll, QStringLiteral("Error deleting all records: ") + description};
}

StoreError StoreError::cannotDelete(const QString& description)
{
    return {Case::cannotDelete, QStringLiteral("Error deleting records: ") + description};
}

QString StoreError::description() const
{
    const char* name = "cannotFetch";
    switch (case_) {
    case Case::cannotFetch:
        break;
    case Case::cannotSave:
        name = "cannotSave";
        break;
    case Case::cannotDeleteAll:
        name = "cannotDeleteAll";
        break;
    case Case::cannotDelete:
        name = "cannotDelete";
        break;
    }
    // Both values go in with one arg() call, so a "%1" inside the message stays as it is. A failed
    // save with the message "disk full" reads cannotSave("disk full").
    return QStringLiteral("%1(\"%2\")").arg(QLatin1StringView(name), message_);
}

} // namespace kestrow
