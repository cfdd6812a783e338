// The SAT verification URL and the QR images that carry it.
#include "qr.h"
#include "qrcode.h"
#include "tool_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct UrlCase {
    const char* name;
    const char* rfcEmisor;
    const char* rfcReceptor;
    const char* total;
    const char* expectedTail;  // everything after "...default.aspx?id=<uuid>"
};

const char* const kUuid = "5FB2822E-396D-4725-8521-CDC4BDD20CCF";
const char* const kSello = "QWERTYUIOPASDFGHJKLZXCVBNM0123456789abcdefghijkl+/yzQzRiw==";

class VerificationUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(VerificationUrlTest, FieldsAreWrittenAsSatReadsThem) {
    const auto& c = GetParam();
    const std::string url = cfdidoc::verificationUrl(kUuid, c.rfcEmisor, c.rfcReceptor, c.total, kSello);
    EXPECT_EQ(url, std::string("https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=") + kUuid +
                       c.expectedTail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerificationUrlTest,
    ::testing::Values(
        UrlCase{"TotalPaddedToTenAndSixDigits", "EKU9003173C9", "XOJI740919U48", "1079.50",
                "&re=EKU9003173C9&rr=XOJI740919U48&tt=0000001079.500000&fe=zQzRiw=="},
        UrlCase{"WholeTotal", "EKU9003173C9", "XOJI740919U48", "7", "&re=EKU9003173C9&rr=XOJI740919U48&tt=0000000007.000000&fe=zQzRiw=="},
        UrlCase{"ZeroTotal", "EKU9003173C9", "XOJI740919U48", "0.00", "&re=EKU9003173C9&rr=XOJI740919U48&tt=0000000000.000000&fe=zQzRiw=="},
        UrlCase{"TenIntegerDigits", "EKU9003173C9", "XOJI740919U48", "1234567890.12",
                "&re=EKU9003173C9&rr=XOJI740919U48&tt=1234567890.120000&fe=zQzRiw=="},
        // '&' would end the parameter early; it travels percent-encoded.
        UrlCase{"AmpersandInRfc", "A&B010101AB1", "X&YZ740919U48", "1.5",
                "&re=A%26B010101AB1&rr=X%26YZ740919U48&tt=0000000001.500000&fe=zQzRiw=="},
        UrlCase{"EnyeInRfc", "MUÑ010101AB1", "XOJI740919U48", "1.00",
                "&re=MU%C3%91010101AB1&rr=XOJI740919U48&tt=0000000001.000000&fe=zQzRiw=="}),
    [](const auto& info) { return std::string(info.param.name); });

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

class QrBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "zelqor-qr-tests";
        std::filesystem::create_directories(dir_);
        base_ = (dir_ / "X-A15.XML").string();
        url_ = cfdidoc::verificationUrl(kUuid, "A&B010101AB1", "XOJI740919U48", "1079.50", kSello);
        std::string error;
        ASSERT_TRUE(cfdidoc::writeQrBitmap(url_, base_, &error)) << error;
    }

    std::filesystem::path dir_;
    std::string base_;
    std::string url_;
};

// Bottom-up 1-bit rows padded to four bytes, black and white in the palette; the corners are
// the white quiet zone.
TEST_F(QrBitmapTest, BmpIsUncompressedOneBitWithPaddedRows) {
    const std::string bmp = readAll(base_ + ".bmp");
    ASSERT_GT(bmp.size(), 62u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    const std::uint32_t width = le32(bmp, 18), height = le32(bmp, 22), offset = le32(bmp, 10);
    EXPECT_EQ(width, height);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[28]), 1);  // bits per pixel
    EXPECT_EQ(le32(bmp, 30), 0u);                      // no compression
    EXPECT_EQ(le32(bmp, 46), 2u);                      // colours in the palette
    EXPECT_EQ(le32(bmp, 54) & 0xffffffu, 0x000000u);   // index 0 black
    EXPECT_EQ(le32(bmp, 58) & 0xffffffu, 0xffffffu);   // index 1 white
    const std::uint32_t rowBytes = (width + 31) / 32 * 4;
    EXPECT_EQ(bmp.size(), offset + rowBytes * height);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[offset]), 0xff);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[bmp.size() - rowBytes]), 0xff);
}

TEST_F(QrBitmapTest, BitmapDecodesToTheUrl) {
    if (!tools::haveTool("zbarimg")) GTEST_SKIP() << "zbarimg not available";
    EXPECT_EQ(tools::zbarDecode(base_ + ".bmp"), url_);
}

TEST(QrBitmap, UnwritableFolderIsReported) {
    std::string error;
    EXPECT_FALSE(cfdidoc::writeQrBitmap("x", "/nonexistent-folder/qr", &error));
    EXPECT_NE(error.find("/nonexistent-folder/qr."), std::string::npos) << error;
    // What failed is said once, and why.
    const std::string prefix = "No se pudo escribir la imagen del c\xC3\xB3" "digo QR ";
    EXPECT_EQ(error.find(prefix), 0u) << error;
    EXPECT_EQ(error.find(prefix, 1), std::string::npos) << error;
    EXPECT_NE(error.find(": " + std::generic_category().message(ENOENT) + "."), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------
// The symbol itself: version by length, every mask, a reference symbol, the penalty choice.

namespace qrcode = cfdidoc::qrcode;

std::string sampleText(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
}

std::filesystem::path symbolDir() {
    auto dir = std::filesystem::temp_directory_path() / "zelqor-qr-symbols";
    std::filesystem::create_directories(dir);
    return dir;
}

struct VersionCase {
    const char* name;
    std::size_t length;
    int version;
};

class SymbolVersionTest : public ::testing::TestWithParam<VersionCase> {};

// Lengths at the edges of level M's byte capacity; version 10 is where the count field
// widens to 16 bits and version 7 where version information appears.
TEST_P(SymbolVersionTest, SmallestVersionThatHoldsTheBytesAndDecodes) {
    const auto& c = GetParam();
    const std::string text = sampleText(c.length);
    const auto symbol = qrcode::encodeBytes(text);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->version, c.version);
    EXPECT_EQ(symbol->width, 17 + 4 * c.version);
    if (!tools::haveTool("zbarimg")) GTEST_SKIP() << "zbarimg not available";
    const std::string base = (symbolDir() / (std::string("v-") + c.name)).string();
    std::string error;
    ASSERT_TRUE(cfdidoc::writeQrBitmap(*symbol, base, &error)) << error;
    EXPECT_EQ(tools::zbarDecode(base + ".bmp"), text);
}

INSTANTIATE_TEST_SUITE_P(
    Capacity, SymbolVersionTest,
    ::testing::Values(VersionCase{"one_byte", 1, 1}, VersionCase{"v1_full", 14, 1},
                      VersionCase{"v2_first", 15, 2}, VersionCase{"v7_full", 122, 7},
                      VersionCase{"v8_first", 123, 8}, VersionCase{"v9_full", 180, 9},
                      VersionCase{"v10_first", 181, 10}, VersionCase{"v10_full", 213, 10},
                      VersionCase{"v11_first", 214, 11}, VersionCase{"v40_full", 2331, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Symbol, MoreThanVersion40HoldsIsRefused) {
    EXPECT_FALSE(qrcode::encodeBytes(sampleText(2332)));
    std::string error;
    EXPECT_FALSE(cfdidoc::writeQrBitmap(sampleText(2332), (symbolDir() / "too-long").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(symbolDir() / "too-long.bmp"));
}

class SymbolMaskTest : public ::testing::TestWithParam<int> {};

// Each mask changes the data modules and the format information together; a reader that
// decodes all eight has checked both.
TEST_P(SymbolMaskTest, EveryMaskDecodes) {
    const std::string url =
        cfdidoc::verificationUrl(kUuid, "EKU9003173C9", "XOJI740919U48", "1079.50", kSello);
    const auto symbol = qrcode::encodeBytes(url, GetParam());
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->mask, GetParam());
    if (!tools::haveTool("zbarimg")) GTEST_SKIP() << "zbarimg not available";
    const std::string base = (symbolDir() / ("mask-" + std::to_string(GetParam()))).string();
    std::string error;
    ASSERT_TRUE(cfdidoc::writeQrBitmap(*symbol, base, &error)) << error;
    EXPECT_EQ(tools::zbarDecode(base + ".bmp"), url);
}

INSTANTIATE_TEST_SUITE_P(Masks, SymbolMaskTest, ::testing::Range(0, 8));

// "Zelqor 3.3" at version 1-M with mask 3, as an independent encoder draws it: finders,
// timing, format bits, codeword placement and Reed-Solomon bytes all show in these modules.
TEST(Symbol, MatchesAReferenceSymbol) {
    const std::vector<std::string> expected = {
        "#######.#...#.#######", "#.....#.#...#.#.....#", "#.###.#..#..#.#.###.#",
        "#.###.#.###.#.#.###.#", "#.###.#..#....#.###.#", "#.....#.......#.....#",
        "#######.#.#.#.#######", "........###..........", "#.##.###......#..#.##",
        "..##.#....#.#...###.#", "...####.#.#.##.....##", ".#..##...##.##..##.##",
        ".#.#.##.#.##..##....#", "........#....#..#.###", "#######.###..##.#....",
        "#.....#.##.##..####.#", "#.###.#...##.#....#..", "#.###.#.###..#.#...#.",
        "#.###.#.##.#.##..##..", "#.....#..####.###...#", "#######.#..###.#..#..",
    };
    const auto symbol = qrcode::encodeBytes("Zelqor 3.3", 3);
    ASSERT_TRUE(symbol);
    ASSERT_EQ(symbol->width, 21);
    for (int y = 0; y < 21; ++y) {
        std::string row;
        for (int x = 0; x < 21; ++x) row += symbol->isDark(x, y) ? '#' : '.';
        EXPECT_EQ(row, expected[static_cast<std::size_t>(y)]) << "row " << y;
    }
}

TEST(Symbol, ChosenMaskHasTheLowestPenalty) {
    for (const std::string& text :
         {std::string("Zelqor 3.3"), sampleText(100),
          cfdidoc::verificationUrl(kUuid, "EKU9003173C9", "XOJI740919U48", "1079.50", kSello)}) {
        const auto chosen = qrcode::encodeBytes(text);
        ASSERT_TRUE(chosen);
        const int score = qrcode::penalty(*chosen);
        for (int mask = 0; mask < 8; ++mask) {
            const auto other = qrcode::encodeBytes(text, mask);
            EXPECT_LE(score, qrcode::penalty(*other)) << text << " mask " << mask;
        }
    }
}

// Hand-counted penalties of small symbols built to show one rule each.
struct PenaltyCase {
    const char* name;
    std::vector<std::string> rows;
    int expected;
};

class PenaltyTest : public ::testing::TestWithParam<PenaltyCase> {};

TEST_P(PenaltyTest, ScoresTheRulesOfTheStandard) {
    const auto& c = GetParam();
    qrcode::Symbol s;
    s.width = static_cast<int>(c.rows.size());
    for (const std::string& row : c.rows)
        for (char m : row) s.dark.push_back(m == '#' ? 1 : 0);
    EXPECT_EQ(qrcode::penalty(s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PenaltyTest,
    ::testing::Values(
        // Checkerboard: no runs, no blocks, half dark.
        PenaltyCase{"checkerboard", {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}, 0},
        // All light 6x6: 12 runs of 6 (4 each), 25 blocks (3 each), 100 % from half: 9 steps.
        PenaltyCase{"all_light", {"......", "......", "......", "......", "......", "......"},
                    12 * 4 + 25 * 3 + 90},
        // 11x11 light but for "#.###.#" in row 5: the finder look-alike has four light
        // modules (quiet zone included) on both sides, 2 x 40; light rows 10 x 9; light
        // columns 6 x 9; columns cut in two runs of 5, 5 x 6; 84 light blocks x 3; 5 dark
        // of 121 is 9 steps from half, 90.
        PenaltyCase{"finder_look_alike",
                    {"...........", "...........", "...........", "...........", "...........",
                     "..#.###.#..", "...........", "...........", "...........", "...........",
                     "..........."},
                    80 + 90 + 54 + 30 + 252 + 90}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
