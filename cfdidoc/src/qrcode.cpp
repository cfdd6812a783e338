#include "qrcode.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

namespace cfdidoc::qrcode {
namespace {

// Error correction level M: codewords per block and the two groups of blocks, per version
// (ISO/IEC 18004 Table 9). Index 0 is unused.
struct BlockLayout {
    int ecPerBlock;
    int blocks1, data1;  // first group: blocks and data codewords in each
    int blocks2, data2;  // second group: one data codeword more per block
};

constexpr BlockLayout kLevelM[41] = {
    {0, 0, 0, 0, 0},
    {10, 1, 16, 0, 0},   {16, 1, 28, 0, 0},   {26, 1, 44, 0, 0},   {18, 2, 32, 0, 0},
    {24, 2, 43, 0, 0},   {16, 4, 27, 0, 0},   {18, 4, 31, 0, 0},   {22, 2, 38, 2, 39},
    {22, 3, 36, 2, 37},  {26, 4, 43, 1, 44},  {30, 1, 50, 4, 51},  {22, 6, 36, 2, 37},
    {22, 8, 37, 1, 38},  {24, 4, 40, 5, 41},  {24, 5, 41, 5, 42},  {28, 7, 45, 3, 46},
    {28, 10, 46, 1, 47}, {26, 9, 43, 4, 44},  {26, 3, 44, 11, 45}, {26, 3, 41, 13, 42},
    {26, 17, 42, 0, 0},  {28, 17, 46, 0, 0},  {28, 4, 47, 14, 48}, {28, 6, 45, 14, 46},
    {28, 8, 47, 13, 48}, {28, 19, 46, 4, 47}, {28, 22, 45, 3, 46}, {28, 3, 45, 23, 46},
    {28, 21, 45, 7, 46}, {28, 19, 47, 10, 48}, {28, 2, 46, 29, 47}, {28, 10, 46, 23, 47},
    {28, 14, 46, 21, 47}, {28, 14, 46, 23, 47}, {28, 12, 47, 26, 48}, {28, 6, 47, 34, 48},
    {28, 29, 46, 14, 47}, {28, 13, 46, 32, 47}, {28, 40, 47, 7, 48}, {28, 18, 47, 31, 48},
};

constexpr int kLevelMBits = 0b00;  // format information's level field for M

int dataCodewords(int version) {
    const BlockLayout& b = kLevelM[version];
    return b.blocks1 * b.data1 + b.blocks2 * b.data2;
}

int countBits(int version) { return version <= 9 ? 8 : 16; }

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1, as the standard's Reed-Solomon code uses.
struct Galois {
    std::array<std::uint8_t, 512> exp{};
    std::array<int, 256> log{};
    Galois() {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = static_cast<std::uint8_t>(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100) x ^= 0x11d;
        }
        for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    }
    std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const {
        return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]];
    }
};

const Galois& galois() {
    static const Galois g;
    return g;
}

// Generator polynomial of degree n, highest coefficient (always 1) left out.
std::vector<std::uint8_t> generator(int degree) {
    const Galois& gf = galois();
    std::vector<std::uint8_t> g(static_cast<std::size_t>(degree), 0);
    g[degree - 1] = 1;  // the polynomial "1", stored low-order last
    std::uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        for (int j = 0; j < degree; ++j) {
            g[j] = gf.multiply(g[j], root);
            if (j + 1 < degree) g[j] ^= g[j + 1];
        }
        root = gf.multiply(root, 0x02);
    }
    return g;
}

// The generator's coefficients are never zero, so their logarithms are taken once.
std::vector<std::uint8_t> errorCorrection(const std::uint8_t* data, int length,
                                          const std::vector<std::uint8_t>& g) {
    const Galois& gf = galois();
    const std::size_t degree = g.size();
    std::vector<int> gLog(degree);
    for (std::size_t j = 0; j < degree; ++j) gLog[j] = gf.log[g[j]];
    std::vector<std::uint8_t> remainder(degree, 0);
    for (int i = 0; i < length; ++i) {
        const std::uint8_t factor = data[i] ^ remainder[0];
        std::copy(remainder.begin() + 1, remainder.end(), remainder.begin());
        remainder[degree - 1] = 0;
        if (factor == 0) continue;
        const int factorLog = gf.log[factor];
        for (std::size_t j = 0; j < degree; ++j) remainder[j] ^= gf.exp[gLog[j] + factorLog];
    }
    return remainder;
}

// Data codewords of byte mode: indicator, count, bytes, terminator, pad codewords.
std::vector<std::uint8_t> dataStream(std::string_view bytes, int version) {
    const int capacityBits = dataCodewords(version) * 8;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(dataCodewords(version)));
    std::uint32_t buffer = 0;
    int buffered = 0;
    int written = 0;
    auto put = [&](std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            buffer = (buffer << 1) | ((value >> i) & 1u);
            if (++buffered == 8) {
                out.push_back(static_cast<std::uint8_t>(buffer));
                buffer = 0;
                buffered = 0;
            }
        }
        written += bits;
    };
    put(0b0100, 4);
    put(static_cast<std::uint32_t>(bytes.size()), countBits(version));
    for (char c : bytes) put(static_cast<unsigned char>(c), 8);
    put(0, std::min(4, capacityBits - written));
    if (buffered > 0) put(0, 8 - buffered);
    for (std::uint8_t pad = 0xec; static_cast<int>(out.size()) < dataCodewords(version); pad ^= 0xec ^ 0x11)
        out.push_back(pad);
    return out;
}

// Data and error correction codewords, interleaved block by block.
std::vector<std::uint8_t> codewords(std::string_view bytes, int version) {
    const BlockLayout& layout = kLevelM[version];
    const std::vector<std::uint8_t> data = dataStream(bytes, version);
    const std::vector<std::uint8_t> g = generator(layout.ecPerBlock);
    const int blocks = layout.blocks1 + layout.blocks2;
    std::vector<const std::uint8_t*> starts;
    std::vector<int> lengths;
    std::vector<std::vector<std::uint8_t>> ec;
    int offset = 0;
    for (int b = 0; b < blocks; ++b) {
        const int length = b < layout.blocks1 ? layout.data1 : layout.data2;
        starts.push_back(data.data() + offset);
        lengths.push_back(length);
        ec.push_back(errorCorrection(data.data() + offset, length, g));
        offset += length;
    }
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + static_cast<std::size_t>(blocks * layout.ecPerBlock));
    const int longest = layout.blocks2 > 0 ? layout.data2 : layout.data1;
    for (int i = 0; i < longest; ++i)
        for (int b = 0; b < blocks; ++b)
            if (i < lengths[b]) out.push_back(starts[b][i]);
    for (int i = 0; i < layout.ecPerBlock; ++i)
        for (int b = 0; b < blocks; ++b) out.push_back(ec[b][i]);
    return out;
}

// BCH code of the format (15,5) and version (18,6) information.
std::uint32_t bchRemainder(std::uint32_t value, std::uint32_t poly, int polyDegree) {
    std::uint32_t r = value << polyDegree;
    for (int bit = 31; bit >= polyDegree; --bit)
        if (r & (1u << bit)) r ^= poly << (bit - polyDegree);
    return r;
}

std::vector<int> alignmentCentres(int version) {
    if (version == 1) return {};
    const int count = version / 7 + 2;
    const int last = 4 * version + 10;
    const int step = version == 32 ? 26 : (4 * version + 2 * count + 1) / (2 * count - 2) * 2;
    std::vector<int> centres(static_cast<std::size_t>(count));
    centres[0] = 6;
    for (int i = count - 1, position = last; i >= 1; --i, position -= step) centres[i] = position;
    return centres;
}

// The symbol before masking, and which modules are function patterns (never masked).
struct Frame {
    int width;
    std::vector<std::uint8_t> dark;
    std::vector<std::uint8_t> function;

    explicit Frame(int version)
        : width(17 + 4 * version),
          dark(static_cast<std::size_t>(width) * width, 0),
          function(static_cast<std::size_t>(width) * width, 0) {}

    void set(int x, int y, bool isDark) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        dark[i] = isDark ? 1 : 0;
        function[i] = 1;
    }
    bool isFunction(int x, int y) const { return function[static_cast<std::size_t>(y) * width + x] != 0; }
};

void drawFinder(Frame& f, int cx, int cy) {
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= f.width || y >= f.width) continue;
            const int ring = std::max(std::abs(dx), std::abs(dy));
            f.set(x, y, ring != 2 && ring != 4);  // ring 4 is the light separator
        }
}

std::uint32_t formatBits(int mask) {
    const std::uint32_t data = static_cast<std::uint32_t>(kLevelMBits << 3 | mask);
    return (data << 10 | bchRemainder(data, 0x537, 10)) ^ 0x5412;
}

// Where format bit i (0 = least significant) goes: two copies, (x, y) each.
struct FormatPlaces {
    std::array<std::array<int, 2>, 15> first, second;
};

FormatPlaces formatPlaces(int w) {
    FormatPlaces p;
    // Around the top left finder, stepping over the timing row and column.
    for (int i = 0; i <= 5; ++i) p.first[i] = {8, i};
    p.first[6] = {8, 7};
    p.first[7] = {8, 8};
    p.first[8] = {7, 8};
    for (int i = 9; i < 15; ++i) p.first[i] = {14 - i, 8};
    // Split between the other two finders.
    for (int i = 0; i < 8; ++i) p.second[i] = {w - 1 - i, 8};
    for (int i = 8; i < 15; ++i) p.second[i] = {8, w - 15 + i};
    return p;
}

void drawFormat(Frame& f, int mask) {
    const std::uint32_t bits = formatBits(mask);
    const FormatPlaces places = formatPlaces(f.width);
    for (int i = 0; i < 15; ++i) {
        const bool d = ((bits >> i) & 1u) != 0;
        f.set(places.first[i][0], places.first[i][1], d);
        f.set(places.second[i][0], places.second[i][1], d);
    }
    f.set(8, f.width - 8, true);  // the dark module
}

void drawFunctionPatterns(Frame& f, int version) {
    const int w = f.width;
    for (int i = 0; i < w; ++i) {
        f.set(6, i, i % 2 == 0);
        f.set(i, 6, i % 2 == 0);
    }
    drawFinder(f, 3, 3);
    drawFinder(f, w - 4, 3);
    drawFinder(f, 3, w - 4);
    const std::vector<int> centres = alignmentCentres(version);
    const std::size_t n = centres.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            // The three corners taken by finders carry none.
            if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    f.set(centres[i] + dx, centres[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
        }
    drawFormat(f, 0);  // reserves the areas; rewritten once the mask is known
    if (version >= 7) {
        const std::uint32_t bits = static_cast<std::uint32_t>(version) << 12 |
                                   bchRemainder(static_cast<std::uint32_t>(version), 0x1f25, 12);
        for (int i = 0; i < 18; ++i) {
            const bool d = ((bits >> i) & 1u) != 0;
            const int a = w - 11 + i % 3, b = i / 3;
            f.set(a, b, d);
            f.set(b, a, d);
        }
    }
}

// Two-module columns from the right, snaking up and down, around the timing column.
void placeCodewords(Frame& f, const std::vector<std::uint8_t>& words) {
    const int w = f.width;
    const std::size_t totalBits = words.size() * 8;
    std::size_t i = 0;
    for (int right = w - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        const bool upward = ((right + 1) & 2) == 0;
        for (int step = 0; step < w; ++step) {
            const int y = upward ? w - 1 - step : step;
            for (int x = right; x >= right - 1; --x) {
                if (f.isFunction(x, y)) continue;
                if (i < totalBits) {
                    f.dark[static_cast<std::size_t>(y) * w + x] = (words[i >> 3] >> (7 - (i & 7))) & 1;
                    ++i;
                }
                // Remainder bits stay light.
            }
        }
    }
}

bool maskBit(int mask, int x, int y) {
    switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

// Bits set in v. Written out because without a CPU-specific build the compiler's builtin
// becomes a library call per word.
inline int popcount64(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

// A row or column of up to 64 * N modules as bits (bit i = module i, 1 = dark). The penalty
// rules become a few shifts and population counts per line instead of a branch per module.
// N = 1 covers versions up to 11, and with them every verification URL; wider symbols take 3.
template <std::size_t N>
struct Line {
    std::array<std::uint64_t, N> w{};

    template <typename Op>
    static Line each(Op op) {
        Line r;
        for (std::size_t i = 0; i < N; ++i) r.w[i] = op(i);
        return r;
    }
    Line operator&(const Line& o) const { return each([&](std::size_t i) { return w[i] & o.w[i]; }); }
    Line operator|(const Line& o) const { return each([&](std::size_t i) { return w[i] | o.w[i]; }); }
    Line operator^(const Line& o) const { return each([&](std::size_t i) { return w[i] ^ o.w[i]; }); }
    Line operator~() const { return each([&](std::size_t i) { return ~w[i]; }); }
    // Module i + k moves to i (0 < k < 64); beyond the end reads light.
    Line operator>>(int k) const {
        return each([&](std::size_t i) { return w[i] >> k | (i + 1 < N ? w[i + 1] << (64 - k) : 0); });
    }
    // Module i - k moves to i; before the start reads light.
    Line operator<<(int k) const {
        return each([&](std::size_t i) { return w[i] << k | (i > 0 ? w[i - 1] >> (64 - k) : 0); });
    }
    int count() const {
        int n = 0;
        for (std::uint64_t v : w) n += popcount64(v);
        return n;
    }
    bool any() const {
        std::uint64_t v = 0;
        for (std::uint64_t x : w) v |= x;
        return v != 0;
    }
    void set(int i, bool dark) {
        const std::uint64_t bit = std::uint64_t{1} << (i & 63);
        if (dark) w[static_cast<std::size_t>(i >> 6)] |= bit;
        else w[static_cast<std::size_t>(i >> 6)] &= ~bit;
    }
    static Line ones(int n) {
        return each([&](std::size_t i) {
            const int bits = std::clamp(n - 64 * static_cast<int>(i), 0, 64);
            return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        });
    }
    // The first N words of a wider line.
    template <std::size_t M>
    static Line of(const Line<M>& wide) {
        static_assert(M >= N);
        return each([&](std::size_t i) { return wide.w[i]; });
    }
};

constexpr std::size_t kWideWords = 3;  // 192 modules: version 40 is 177 wide

// N1 (runs of five or more) and N3 (1:1:3:1:1 with four light modules on one side; the
// quiet zone outside the symbol counts as light) of one line.
template <std::size_t N>
int linePenalty(const Line<N>& d, const Line<N>& pairs) {
    // Bit i: modules i and i + 1 alike; then i..i + 4 alike.
    const Line<N> same = ~(d ^ (d >> 1)) & pairs;
    const Line<N> five = same & (same >> 1) & (same >> 2) & (same >> 3);
    // A run of n >= 5 has n - 4 such starts and scores 3 + (n - 5).
    int score = five.count() + 2 * (five & ~(five << 1)).count();
    const Line<N> finder = d & ~(d >> 1) & (d >> 2) & (d >> 3) & (d >> 4) & ~(d >> 5) & (d >> 6);
    if (finder.any()) {
        const Line<N> lightBefore = ~((d << 1) | (d << 2) | (d << 3) | (d << 4));
        const Line<N> lightAfter = ~((d >> 7) | (d >> 8) | (d >> 9) | (d >> 10));
        score += 40 * ((finder & lightBefore).count() + (finder & lightAfter).count());
    }
    return score;
}

template <std::size_t N>
int linesPenalty(const std::vector<Line<N>>& rows, const std::vector<Line<N>>& columns, int w) {
    const Line<N> pairs = Line<N>::ones(w - 1);
    int score = 0;
    int darkCount = 0;
    for (const Line<N>& r : rows) {
        score += linePenalty(r, pairs);
        darkCount += r.count();
    }
    for (const Line<N>& c : columns) score += linePenalty(c, pairs);
    // N2: each 2x2 block of one colour.
    for (int y = 0; y + 1 < w; ++y) {
        const Line<N>& a = rows[static_cast<std::size_t>(y)];
        const Line<N>& b = rows[static_cast<std::size_t>(y) + 1];
        const Line<N> block = ~(a ^ (a >> 1)) & ~(b ^ (b >> 1)) & ~(a ^ b) & pairs;
        score += 3 * block.count();
    }
    // N4: 10 points for each full 5 % step away from half dark.
    const int total = w * w;
    const int k = (std::abs(darkCount * 20 - total * 10) + total - 1) / total - 1;
    return score + 10 * std::max(k, 0);
}

// Mask patterns repeat every 12 rows (and every 12 columns): bit x of kRowMask[m][y % 12]
// is whether mask m flips module (x, y); kColumnMask[m][x % 12] holds the same by y.
struct MaskTables {
    using Wide = Line<kWideWords>;
    std::array<std::array<Wide, 12>, 8> rows{}, columns{};
    MaskTables() {
        for (int m = 0; m < 8; ++m)
            for (int r = 0; r < 12; ++r)
                for (int i = 0; i < 192; ++i) {
                    rows[m][r].set(i, maskBit(m, i, r));
                    columns[m][r].set(i, maskBit(m, r, i));
                }
    }
};

const MaskTables& maskTables() {
    static const MaskTables tables;
    return tables;
}

bool flips(const MaskTables& tables, int mask, int x, int y) {
    return (tables.rows[mask][y % 12].w[static_cast<std::size_t>(x >> 6)] >> (x & 63)) & 1u;
}

Symbol applyMask(Frame f, int version, int mask) {
    drawFormat(f, mask);
    const MaskTables& tables = maskTables();
    for (int y = 0; y < f.width; ++y)
        for (int x = 0; x < f.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * f.width + x;
            if (!f.function[i] && flips(tables, mask, x, y)) f.dark[i] ^= 1;
        }
    Symbol s;
    s.version = version;
    s.mask = mask;
    s.width = f.width;
    s.dark = std::move(f.dark);
    return s;
}

template <std::size_t N>
void toLines(const std::vector<std::uint8_t>& modules, int w, std::vector<Line<N>>& rows,
             std::vector<Line<N>>& columns) {
    rows.assign(static_cast<std::size_t>(w), Line<N>{});
    columns.assign(static_cast<std::size_t>(w), Line<N>{});
    for (int y = 0; y < w; ++y) {
        const std::uint8_t* row = modules.data() + static_cast<std::size_t>(y) * w;
        Line<N>& r = rows[static_cast<std::size_t>(y)];
        const std::uint64_t columnBit = std::uint64_t{1} << (y & 63);
        for (int x = 0; x < w; ++x) {
            const std::uint64_t d = row[x] & 1u;
            r.w[static_cast<std::size_t>(x >> 6)] |= d << (x & 63);
            columns[static_cast<std::size_t>(x)].w[static_cast<std::size_t>(y >> 6)] |= columnBit & (0 - d);
        }
    }
}

// Lowest-penalty mask of a frame; ties go to the lower mask number.
template <std::size_t N>
int chooseMask(const Frame& frame) {
    const int w = frame.width;
    std::vector<Line<N>> dataRows, dataColumns;
    toLines(frame.dark, w, dataRows, dataColumns);
    // Which modules a mask may flip depends on the version alone, and a run of receipts
    // keeps to one or two versions.
    struct Maskable {
        int width = 0;
        std::vector<Line<N>> rows, columns;
    };
    thread_local Maskable maskable;
    if (maskable.width != w) {
        std::vector<std::uint8_t> free(frame.function.size());
        for (std::size_t i = 0; i < free.size(); ++i) free[i] = frame.function[i] ? 0 : 1;
        toLines(free, w, maskable.rows, maskable.columns);
        maskable.width = w;
    }
    const std::vector<Line<N>>& freeRows = maskable.rows;
    const std::vector<Line<N>>& freeColumns = maskable.columns;

    // This symbol's slice of the mask tables.
    const MaskTables& tables = maskTables();
    std::array<std::array<Line<N>, 12>, 8> rowMasks, columnMasks;
    for (int m = 0; m < 8; ++m)
        for (int r = 0; r < 12; ++r) {
            rowMasks[m][r] = Line<N>::of(tables.rows[m][r]);
            columnMasks[m][r] = Line<N>::of(tables.columns[m][r]);
        }

    const FormatPlaces places = formatPlaces(w);
    std::vector<Line<N>> rows(static_cast<std::size_t>(w)), columns(static_cast<std::size_t>(w));
    int best = 0;
    int bestScore = std::numeric_limits<int>::max();
    for (int m = 0; m < 8; ++m) {
        for (int i = 0; i < w; ++i) {
            const std::size_t s = static_cast<std::size_t>(i);
            rows[s] = dataRows[s] ^ (rowMasks[m][i % 12] & freeRows[s]);
            columns[s] = dataColumns[s] ^ (columnMasks[m][i % 12] & freeColumns[s]);
        }
        const std::uint32_t bits = formatBits(m);
        for (int i = 0; i < 15; ++i) {
            const bool d = ((bits >> i) & 1u) != 0;
            for (const auto& place : {places.first[i], places.second[i]}) {
                rows[static_cast<std::size_t>(place[1])].set(place[0], d);
                columns[static_cast<std::size_t>(place[0])].set(place[1], d);
            }
        }
        const int score = linesPenalty(rows, columns, w);
        if (score < bestScore) {
            bestScore = score;
            best = m;
        }
    }
    return best;
}

int chooseMask(const Frame& frame) {
    return frame.width <= 64 ? chooseMask<1>(frame) : chooseMask<kWideWords>(frame);
}

template <std::size_t N>
int penaltyOf(const Symbol& s) {
    std::vector<Line<N>> rows, columns;
    toLines(s.dark, s.width, rows, columns);
    return linesPenalty(rows, columns, s.width);
}

}  // namespace

int penalty(const Symbol& s) { return s.width <= 64 ? penaltyOf<1>(s) : penaltyOf<kWideWords>(s); }

std::optional<Symbol> encodeBytes(std::string_view bytes, int mask) {
    if (mask < -1 || mask > 7) return std::nullopt;
    int version = 1;
    while (version <= 40 &&
           4 + countBits(version) + 8 * static_cast<long>(bytes.size()) > 8L * dataCodewords(version))
        ++version;
    if (version > 40) return std::nullopt;

    Frame frame(version);
    drawFunctionPatterns(frame, version);
    placeCodewords(frame, codewords(bytes, version));
    const int chosen = mask >= 0 ? mask : chooseMask(frame);
    return applyMask(std::move(frame), version, chosen);
}

}  // namespace cfdidoc::qrcode
