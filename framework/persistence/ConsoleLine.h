#pragma once

#include <QString>

namespace kestrow {

// One line on standard output: the data controllers' failure reports go to the
// console, not to a log category.
void printConsoleLine(const QString& text);

} // namespace kestrow
