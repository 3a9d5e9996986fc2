#include "persistence/SchemaShape.h"

#include "persistence/StoreConnection.h"
#include "persistence/StoreContext.h"

#include <QString>

namespace kestrow {

std::optional<QStringList> SchemaShape::read(StoreContext& context)
{
    QSqlQuery* query = context.execute(
        QStringLiteral("SELECT t.name || '.' || c.name FROM sqlite_schema AS t, pragma_table_info(t.name) AS c "
                       "WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                       "ORDER BY t.name, c.cid"));
    if (!query)
        return std::nullopt;
    QStringList shape;
    while (query->next())
        shape << query->value(0).toString();
    query->finish();
    return shape;
}

QStringList SchemaShape::ofVersion(const std::vector<SchemaMigration>& migrations, int version)
{
    StoreConnection memory(QStringLiteral(":memory:"), std::chrono::milliseconds(0));
    StoreContext context(&memory);
    context.beginWriting();
    for (int step = 0; step < version && step < static_cast<int>(migrations.size()); ++step)
        migrations[static_cast<std::size_t>(step)](context);
    std::optional<QStringList> shape = read(context);
    context.commit();
    return shape.value_or(QStringList());
}

} // namespace kestrow
