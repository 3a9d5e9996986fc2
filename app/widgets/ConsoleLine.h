#pragma once

#include <QString>

#include <cstdio>

namespace kestrow {

// A line for the person watching the program's console.
inline void consoleLine(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace kestrow
