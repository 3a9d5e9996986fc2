#include "SoftLightBlend.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <memory>

namespace kestrow {

namespace {

// Look-ups for the divisions and square roots of the soft-light formula.
struct SoftLightTables {
    SoftLightTables();
    quint64 reciprocal[256] = {}; // ceil(2^32 / d): n / d for n < 2^16 is (n * r) >> 32
    int root[256] = {};           // int(sqrt(v * 255))
    // The mode between an opaque source and an opaque surface, by [dst][src]:
    // the common case under a sheen, a look-up instead of the formula.
    quint8 opaque[256][256] = {};
};

// One colour channel of the soft-light mode on premultiplied values:
//   2.Sca <= Sa: Dca.(Sa + (2.Sca - Sa).(1 - Dca/Da)) + Sca.(1 - Da) + Dca.(1 - Sa)
//   4.Dca <= Da: Dca.Sa + Da.(2.Sca - Sa).(4.Dca/Da.(4.Dca/Da + 1).(Dca/Da - 1) + 7.Dca/Da) + Sca.(1 - Da) + Dca.(1 - Sa)
//   otherwise:   Dca.Sa + Da.(2.Sca - Sa).((Dca/Da)^0.5 - Dca/Da) + Sca.(1 - Da) + Dca.(1 - Sa)
// Every numerator is positive, so the divisions by 65025 are multiplications.
Q_ALWAYS_INLINE int softLight(const SoftLightTables& t, int dst, int src, int da, int sa)
{
    const int src2 = src << 1;
    const int dstNp = da == 255 ? dst : da != 0 ? static_cast<int>((quint64(255 * dst) * t.reciprocal[da]) >> 32) : 0;
    const unsigned temp = unsigned((src * (255 - da) + dst * (255 - sa)) * 255);
    if (src2 < sa)
        return int((unsigned(dst * (sa * 255 + (src2 - sa) * (255 - dstNp))) + temp) / 65025u);
    if (4 * dst <= da) {
        const unsigned curve = unsigned(((16 * dstNp - 12 * 255) * dstNp + 3 * 65025) * dstNp) / 65025u;
        return int((unsigned(dst * sa * 255) + unsigned(da * (src2 - sa)) * curve + temp) / 65025u);
    }
    return int((unsigned(dst * sa * 255) + unsigned(da * (src2 - sa) * (t.root[std::min(dstNp, 255)] - dstNp)) + temp) / 65025u);
}

SoftLightTables::SoftLightTables()
{
    for (quint64 d = 1; d < 256; ++d)
        reciprocal[d] = ((quint64(1) << 32) + d - 1) / d;
    for (int v = 0; v < 256; ++v)
        root[v] = int(qSqrt(qreal(v * 255)));
    for (int dst = 0; dst < 256; ++dst)
        for (int src = 0; src < 256; ++src)
            opaque[dst][src] = static_cast<quint8>(softLight(*this, dst, src, 255, 255));
}

const SoftLightTables& tables()
{
    static const SoftLightTables made;
    return made;
}

// x.a + y.b per channel, divided by 255 and rounded, two channels at a time.
Q_ALWAYS_INLINE uint interpolate255(uint x, uint a, uint y, uint b)
{
    uint t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// The opaque case already faded towards the surface by a constant alpha, as
// interpolate255 would: one look-up per channel for a sheen drawn translucent.
struct FadedTable {
    quint8 channel[256][256]; // [dst][src]
};

const FadedTable& fadedOpaque(const SoftLightTables& t, int constAlpha)
{
    // Per thread, so that no lock is needed; made once for each alpha in use.
    thread_local std::array<std::unique_ptr<FadedTable>, 256> made;
    std::unique_ptr<FadedTable>& table = made[static_cast<size_t>(constAlpha)];
    if (!table) {
        table = std::make_unique<FadedTable>();
        for (int dst = 0; dst < 256; ++dst)
            for (int src = 0; src < 256; ++src) {
                const int v = t.opaque[dst][src] * constAlpha + dst * (255 - constAlpha);
                table->channel[dst][src] = static_cast<quint8>((v + (v >> 8) + 128) >> 8);
            }
    }
    return *table;
}

// Out of line, so that the common opaque case keeps a tight loop.
Q_NEVER_INLINE QRgb translucentSoftLight(const SoftLightTables& t, QRgb dst, QRgb src, int constAlpha)
{
    const int da = qAlpha(dst), sa = qAlpha(src);
    const int alpha = sa + da - ((sa * da + 127) / 255);
    const QRgb blended = qRgba(softLight(t, qRed(dst), qRed(src), da, sa), softLight(t, qGreen(dst), qGreen(src), da, sa),
                               softLight(t, qBlue(dst), qBlue(src), da, sa), alpha);
    return constAlpha >= 255 ? blended : interpolate255(blended, uint(constAlpha), dst, uint(255 - constAlpha));
}

} // namespace

void softLightOnto(QImage& surface, const QRect& within, QPoint at, const QImage& source, int constAlpha)
{
    const SoftLightTables& t = tables();
    constAlpha = std::clamp(constAlpha, 0, 255);
    const quint8(*opaque)[256] = constAlpha == 255 ? t.opaque : fadedOpaque(t, constAlpha).channel;
    const QRect target = QRect(at, source.size()) & within & surface.rect();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        auto* d = reinterpret_cast<QRgb*>(surface.scanLine(y)) + target.left();
        const auto* s = reinterpret_cast<const QRgb*>(source.constScanLine(y - at.y())) + (target.left() - at.x());
        for (int x = 0; x < target.width(); ++x) {
            const QRgb src = s[x];
            if (src == 0)
                continue; // a transparent source leaves the surface as it is
            const QRgb dst = d[x];
            if ((src & dst) >= 0xff000000u)
                d[x] = 0xff000000u | uint(opaque[qRed(dst)][qRed(src)]) << 16 | uint(opaque[qGreen(dst)][qGreen(src)]) << 8
                    | opaque[qBlue(dst)][qBlue(src)];
            else
                d[x] = translucentSoftLight(t, dst, src, constAlpha);
        }
    }
}

} // namespace kestrow
