/*
 * Builds the worker's errors and turns them into text. Each factory pairs a case with a message
 * whose prefix is added once, here, so callers pass the store's bare description.
 */
#include "persistence/CoreDataWorkerError.h"

namespace kestrow {

CoreDataWorkerError CoreDataWorkerError::cannotFetch(const QString& description)
{
    return {Case::cannotFetch, QStringLiteral("Fetching Error: ") + description};
}

CoreDataWorkerError CoreDataWorkerError::cannotSave(const QString& description)
{
    return {Case::cannotSave, description};
}

CoreDataWorkerError CoreDataWorkerError::cannotDeleteAll(const QString& description)
{
    return {Case::cannotDeleteAll, QStringLiteral("Error deleting all records: ") + description};
}

CoreDataWorkerError CoreDataWorkerError::cannotDelete(const QString& description)
{
    return {Case::cannotDelete, QStringLiteral("Error deleting records: ") + description};
}

QString CoreDataWorkerError::description() const
{
    // Starts as the first case's name, so cannotFetch only has to break.
    const char* name = "cannotFetch";
    switch (m_case) {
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
    // Both values go in through one arg call, so a "%1" inside the message stays as it is.
    return QStringLiteral("%1(\"%2\")").arg(QLatin1StringView(name), m_message);
}

} // namespace kestrow
