/*
 * Builds a SELECT statement from a request and runs it through the store context. Conditions,
 * ordering and limit are gathered in clause order, and the bound values are gathered in the order
 * of their question marks, predicate first and limit last. A bad attribute name fails the context
 * and gives a null query before any SQL runs.
 */
#include "persistence/FetchRequest.h"

#include "persistence/StoreContext.h"

#include <QRegularExpression>

namespace kestrow {

namespace {

// The column named with its table: SQLite takes an unqualified double-quoted
// name it cannot find for a string, which would compare or sort by a constant.
std::optional<QString> qualifiedAttribute(QLatin1StringView entity, const QString& attribute)
{
    // SQL cannot bind a column name, so it is checked before it joins the text: `id` of HubMO
    // becomes HubMO."id", while an empty name or `a b` gives none.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(attribute).hasMatch())
        return std::nullopt;
    return entity + QLatin1String(".\"") + attribute + QLatin1Char('"');
}

} // namespace

QSqlQuery* FetchRequest::select(StoreContext& context, QLatin1StringView entity, const QString& columns,
                                QLatin1StringView scope) const
{
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, entity);
    QStringList conditions;
    // Goes in as it stands, with no bound values: a ? in it would take the predicate's value, and
    // a top-level OR needs its own brackets.
    if (!scope.isEmpty())
        conditions << scope;
    QVariantList values;
    if (predicate) {
        const std::optional<QString> attribute = qualifiedAttribute(entity, predicate->attribute());
        if (!attribute) {
            context.fail(QStringLiteral("\"%1\" is not an attribute name").arg(predicate->attribute()));
            return nullptr;
        }
        conditions << QStringLiteral("%1 = ?").arg(*attribute);
        values << predicate->value();
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QStringList order;
    for (const SortDescriptor& descriptor : sortDescriptors) {
        const std::optional<QString> attribute = qualifiedAttribute(entity, descriptor.attribute);
        if (!attribute) {
            context.fail(QStringLiteral("\"%1\" is not an attribute name").arg(descriptor.attribute));
            return nullptr;
        }
        order << *attribute + (descriptor.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (fetchLimit) {
        sql += QStringLiteral(" LIMIT ?");
        values << *fetchLimit;
    }
    return context.execute(sql, values);
}

} // namespace kestrow
