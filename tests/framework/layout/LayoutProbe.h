#pragma once

#include <QRectF>

#include <memory>
#include <vector>

namespace kestrow::test {

// A leaf with reference semantics, like a view: every copy reports its frame
// to the same place, so a layout that lays out a copy still reaches it.
struct ViewProbe {
    using Content = int;
    int id = 0;
    std::shared_ptr<QRectF> frame = std::make_shared<QRectF>(-1, -1, -1, -1);

    void layout(const QRectF& r) { *frame = r; }
    std::vector<int> contents() const { return {id}; }
};

// A leaf with value semantics: it records the frame in itself only.
struct ValueProbe {
    using Content = int;
    int id = 0;
    QRectF frame{-1, -1, -1, -1};

    void layout(const QRectF& r) { frame = r; }
    std::vector<int> contents() const { return {id}; }
};

} // namespace kestrow::test
