/*
 * Describes a database's schema as a sorted list of text lines, so that two schemas can be
 * compared as lists. read() takes the list from an open store; ofVersion() builds a schema by
 * running migrations in a throwaway in-memory database and reads it with the same query.
 */
#include "persistence/SchemaShape.h"

#include "persistence/StoreConnection.h"
#include "persistence/StoreContext.h"

#include <QString>

namespace kestrow {

// Gives none when the query fails. The first three result columns only sort: numbers are padded to
// five digits so that column 2 comes before column 10 as text. An index made by a constraint is
// listed without its name, which SQLite generates.
std::optional<QStringList> SchemaShape::read(StoreContext& context)
{
    // Declared types, NOT NULL, keys, defaults, references, unique and other
    // indexes and triggers all count: a file that names the same columns with
    // other rules would take rows in that this program cannot read back.
    QSqlQuery* query = context.execute(QStringLiteral(
        "WITH tables AS (SELECT name FROM sqlite_schema WHERE type = 'table' "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\') "
        "SELECT 1, t.name, printf('%05d', c.cid), "
        "printf('%s.%s %s notnull=%d pk=%d default=%s', t.name, c.name, c.type, c.\"notnull\", c.pk, "
        "quote(c.dflt_value)) FROM tables AS t, pragma_table_info(t.name) AS c "
        "UNION ALL SELECT 2, t.name, printf('%05d %05d', f.id, f.seq), "
        "printf('%s references %s(%s) from %s on update %s on delete %s', t.name, f.\"table\", f.\"to\", "
        "f.\"from\", f.on_update, f.on_delete) FROM tables AS t, pragma_foreign_key_list(t.name) AS f "
        "UNION ALL SELECT 3, t.name, printf('%s %s', i.origin, (SELECT group_concat(k.name, ',') "
        "FROM pragma_index_info(i.name) AS k)), "
        "printf('%s index %s unique=%d partial=%d on (%s)', t.name, CASE i.origin WHEN 'c' THEN i.name ELSE '' END, "
        "i.\"unique\", i.partial, (SELECT group_concat(k.name, ',') FROM pragma_index_info(i.name) AS k)) "
        "FROM tables AS t, pragma_index_list(t.name) AS i "
        "UNION ALL SELECT 4, tbl_name, name, printf('trigger %s on %s', name, tbl_name) "
        "FROM sqlite_schema WHERE type = 'trigger' "
        "ORDER BY 1, 2, 3"));
    if (!query)
        return std::nullopt;
    QStringList shape;
    while (query->next())
        shape << query->value(3).toString();
    // Ends the read so that the statement does not stay open.
    query->finish();
    return shape;
}

QStringList SchemaShape::ofVersion(const std::vector<SchemaMigration>& migrations, int version)
{
    StoreConnection memory(QStringLiteral(":memory:"), std::chrono::milliseconds(0));
    StoreContext context(&memory);
    context.beginWriting();
    // Version n is the first n migrations: 3 runs steps 0, 1 and 2. A version past the end of the
    // list runs them all.
    for (int step = 0; step < version && step < static_cast<int>(migrations.size()); ++step)
        migrations[static_cast<std::size_t>(step)](context);
    std::optional<QStringList> shape = read(context);
    context.commit();
    return shape.value_or(QStringList());
}

} // namespace kestrow
