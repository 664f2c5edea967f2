#include "framework/text_view/internal/byte_text_gbk.h"

#include <QString>
#include <string>
#include <string_view>

#include "framework/strings/gbk.h"

namespace byte_text {

namespace {

// Builds the GBK tables once through the program's own converter, so the view and every other
// text path agree. The pairs are decoded in one pass, each followed by LF (never a trail byte),
// so a pair the converter does not take as one character cannot swallow its neighbour.
DecodeTables BuildTables()
{
    DecodeTables t;
    for (int b = 0; b < 0x20; ++b)
        t.single[static_cast<std::size_t>(b)] = static_cast<char16_t>(0x2400 + b); // Control Pictures
    t.single[0x09] = u'\t';
    t.single[kCR] = u'\n';
    t.single[kLF] = u'\n';
    for (int b = 0x20; b < 0x7F; ++b)
        t.single[static_cast<std::size_t>(b)] = static_cast<char16_t>(b);
    t.single[0x7F] = 0x2421;
    for (int b = 0x80; b < 0x100; ++b)
        t.single[static_cast<std::size_t>(b)] = kReplacement;
    const QString euro = GbkToUnicode(std::string_view("\x80", 1));
    if (euro.size() == 1 && !euro.at(0).isSurrogate() && euro.at(0).unicode() >= 0x80)
        t.single[0x80] = euro.at(0).unicode();

    std::string all;
    all.reserve(static_cast<std::size_t>(126 * kTrailCount * 3));
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            all.push_back(static_cast<char>(lead));
            all.push_back(static_cast<char>(trail));
            all.push_back('\n');
        }
    }
    const QString decoded = GbkToUnicode(std::string_view(all));
    t.pairs.assign(static_cast<std::size_t>(126 * kTrailCount), kReplacement);
    std::size_t pair = 0;
    qsizetype unitStart = 0;
    for (qsizetype i = 0; i < decoded.size() && pair < t.pairs.size(); ++i) {
        if (decoded.at(i) != u'\n')
            continue;
        if (i - unitStart == 1) {
            const QChar c = decoded.at(unitStart);
            if (!c.isSurrogate() && c.unicode() >= 0x80)
                t.pairs[pair] = c.unicode();
        }
        ++pair;
        unitStart = i + 1;
    }
    return t;
}

} // namespace

const DecodeTables& DisplayTables()
{
    static const DecodeTables tables = BuildTables();
    return tables;
}

} // namespace byte_text
