#pragma once

// Qt Test data from a table of structs, one struct a row, as Qt Creator's tests write them. Each
// row has a name; the test fetches the whole struct as "row".
#include <QtTest>

namespace fixture {

template <class Row, size_t N> void addRows(const Row (&rows)[N])
{
    QTest::addColumn<Row>("row");
    for (const Row &row : rows)
        QTest::newRow(row.name) << row;
}

} // namespace fixture
