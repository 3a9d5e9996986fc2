#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class QSqlQuery;

namespace kestrow {

class StoreContext;

// An attribute compared with a value. The value is always bound to the
// statement; only the attribute's name, a plain identifier, enters the SQL text.
class FetchPredicate {
public:
    static FetchPredicate equals(QString attribute, QVariant value)
    {
        return FetchPredicate(std::move(attribute), std::move(value));
    }
    // The device-id lookup of hubs and mixers: `id` holds the id in decimal.
    static FetchPredicate idEquals(quint16 deviceID)
    {
        return equals(QStringLiteral("id"), QString::number(deviceID));
    }

    const QString& attribute() const { return attribute_; }
    const QVariant& value() const { return value_; }

private:
    FetchPredicate(QString attribute, QVariant value) : attribute_(std::move(attribute)), value_(std::move(value)) {}

    QString attribute_;
    QVariant value_;
};

struct SortDescriptor {
    QString attribute;
    bool ascending = true;
};

// Which stored objects a fetch returns and in what order: no predicate matches
// all, no sort descriptor leaves the store's order, no limit returns every match.
struct FetchRequest {
    std::optional<FetchPredicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    std::optional<int> fetchLimit;

    // Runs SELECT `columns` FROM `entity` narrowed, ordered and limited by this
    // request, among the rows that meet `scope` (a fixed condition of the caller's,
    // none when empty). An attribute that is not a plain identifier fails the context.
    QSqlQuery* select(StoreContext& context, QLatin1StringView entity, const QString& columns,
                      QLatin1StringView scope = {}) const;
};

} // namespace kestrow
