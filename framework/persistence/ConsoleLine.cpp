#include "persistence/ConsoleLine.h"

#include <cstdio>

namespace kestrow {

void printConsoleLine(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    // One write per line, so that lines from several threads do not interleave.
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace kestrow
