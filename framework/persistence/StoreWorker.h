/*
 * Turns fetches, stores and deletes of one entity type into tasks for the stack. Each public
 * method packs its arguments into a closure and returns; the work happens when the stack runs that
 * closure with a context. Inside a task the order is fixed: begin reading or writing, run the
 * statements, then commit, whose result decides what the completion receives. RecordConvertible
 * supplies the record type, the table name and the conversion both ways, so the class itself knows
 * no columns.
 */
#pragma once

#include "persistence/SqliteStore.h"
#include "persistence/StoreWorkerContract.h"
#include "persistence/RecordConvertible.h"
#include "persistence/PersistenceLog.h"
#include "persistence/StoreContext.h"
#include "persistence/StoreStack.h"

#include <optional>

namespace kestrow {

// The worker over the store's stack. It keeps no state of its own: a task
// captures what it needs, so a worker may go before its tasks have run. The
// stack must outlive every task handed to it.
template <StoredEntity Entity>
class StoreWorker final : public StoreWorkerContract<Entity> {
public:
    using typename StoreWorkerContract<Entity>::Entities;
    using typename StoreWorkerContract<Entity>::FetchCompletion;
    using typename StoreWorkerContract<Entity>::StoreCompletion;

    // Stores and writes count as `writtenAs` when given (the session, the
    // settings): the store then keeps track of one that failed.
    explicit StoreWorker(StoreStack& stack, std::optional<WrittenAs> writtenAs = std::nullopt)
        : stack_(stack), writtenAs_(std::move(writtenAs))
    {
    }

    void get_in_background(FetchRequest request, FetchCompletion completion) override
    {
        stack_.performBackgroundTask(fetchTask(std::move(request), std::move(completion)));
    }

    // Uses the same task as get_in_background, so the query and the conversion of its rows also
    // run on the main thread here, not just the completion.
    void get(FetchRequest request, FetchCompletion completion) override
    {
        stack_.performForegroundTask(fetchTask(std::move(request), std::move(completion)));
    }

    void insert(Entities entities, StoreCompletion completion) override
    {
        // Nothing to store is a success, also while the store is unavailable.
        const bool anything = !entities.empty();
        // Emptiness is read before this call because the capture moves the list away; asked
        // afterwards, it would describe a moved-from vector.
        performWrite(writeTask(
            [entities = std::move(entities)](StoreContext& context) {
                for (const Entity& entity : entities)
                    Convertible::toRecord(entity, context);
            },
            std::move(completion), anything));
    }

    void write(std::function<void(StoreContext&)> writing, StoreCompletion completion) override
    {
        performWrite(writeTask(std::move(writing), std::move(completion), true));
    }

    void remove(Entities entities, StoreCompletion completion) override
    {
        // Goes straight to the background queue, so a failed delete is not tracked under
        // writtenAs_. An empty list runs no iteration and therefore no completion.
        stack_.performBackgroundTask(
            [entities = std::move(entities), completion = std::move(completion)](StoreContext& context) {
                for (const Entity& entity : entities) {
                    // Each value begins and commits separately, so a failure on the second of
                    // three leaves the first deleted and the third still attempted, with three
                    // completions in all.
                    context.beginWriting();
                    if (const std::optional<QString> identifier = Convertible::identifier(entity))
                        context.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(Object::entityName),
                                        {*identifier});
                    else
                        context.fail(QStringLiteral("the value has no identifier"));
                    const std::optional<StoreFailure> failure = context.commit();
                    if (completion)
                        completion(failure ? std::optional(StoreError::cannotDelete(failure->description))
                                           : std::nullopt);
                }
            });
    }

    void deleteAll(FetchCompletion completion) override
    {
        // Success here holds no list at all, unlike a fetch that found nothing, which succeeds
        // with an empty one.
        stack_.performBackgroundTask([completion = std::move(completion)](StoreContext& context) {
            context.beginWriting();
            context.execute(QStringLiteral("DELETE FROM %1").arg(Object::entityName));
            const std::optional<StoreFailure> failure = context.commit();
            if (completion)
                completion(failure ? Result::failure(StoreError::cannotDeleteAll(failure->description))
                                   : Result::success());
        });
    }

private:
    using Convertible = RecordConvertible<Entity>;
    using Object = typename Convertible::Record;
    using Result = StoreResult<Entities>;

    // Without writtenAs_ the task is an ordinary background task, and the stack is given no name
    // under which to remember its failure.
    void performWrite(StoreStack::Task task)
    {
        if (writtenAs_)
            stack_.performWrite(writtenAs_->what, writtenAs_->rewrite, std::move(task));
        else
            stack_.performBackgroundTask(std::move(task));
    }

    static StoreStack::Task writeTask(std::function<void(StoreContext&)> writing,
                                                   StoreCompletion completion, bool inTransaction)
    {
        // The closure is not mutable, so a run cannot consume what it captured. That matters
        // because a write kept by the store may run again; the completion then runs once for each
        // run.
        return [writing = std::move(writing), completion = std::move(completion),
                inTransaction](StoreContext& context) {
            if (inTransaction) {
                context.beginWriting();
                writing(context);
            }
            // The commit is reached even when no transaction was begun, so an empty insert takes
            // the same path to its completion.
            const std::optional<StoreFailure> failure = context.commit();
            if (completion)
                completion(failure ? std::optional(StoreError::cannotSave(failure->description))
                                   : std::nullopt);
        };
    }

    // Builds the task behind both kinds of fetch; the completion runs on whichever thread the
    // stack runs the task.
    static StoreStack::Task fetchTask(FetchRequest request, FetchCompletion completion)
    {
        return [request = std::move(request), completion = std::move(completion)](StoreContext& context) {
            context.beginReading();
            const std::vector<Object> objects = Object::fetch(context, request);
            // The commit comes before any conversion, so rows from a failed read are dropped whole
            // and never handed on as a partial list.
            if (const std::optional<StoreFailure> failure = context.commit()) {
                if (completion)
                    completion(Result::failure(StoreError::cannotFetch(failure->description)));
                return;
            }
            Entities entities;
            entities.reserve(objects.size());
            // A row that cannot become an entity costs only itself: of five rows with one
            // unreadable, four are returned as a success and a warning is logged.
            for (const Object& object : objects) {
                if (std::optional<Entity> entity = object.toEntity())
                    entities.push_back(std::move(*entity));
                else
                    qCWarning(persistenceLog).noquote()
                        << "Skipped a stored" << Object::entityName << "that cannot be read";
            }
            if (completion)
                completion(Result::success(std::move(entities)));
        };
    }

    StoreStack& stack_;
    const std::optional<WrittenAs> writtenAs_;
};

} // namespace kestrow
