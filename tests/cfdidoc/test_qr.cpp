// The SAT verification URL and the QR images that carry it.
#include "qr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

class QrImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "zelqor-qr-tests";
        std::filesystem::create_directories(dir_);
        base_ = (dir_ / "X-A15.XML").string();
        url_ = cfdidoc::verificationUrl(kUuid, "A&B010101AB1", "XOJI740919U48", "1079.50", kSello);
        std::string error;
        ASSERT_TRUE(cfdidoc::writeQrImages(url_, base_, &error)) << error;
    }
    static std::string decode(const std::string& path) {
        FILE* pipe = popen(("zbarimg -q --raw '" + path + "' 2>/dev/null").c_str(), "r");
        std::string text;
        char buffer[4096];
        std::size_t n;
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        if (pipe) pclose(pipe);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    static bool haveZbar() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

    std::filesystem::path dir_;
    std::string base_;
    std::string url_;
};

// Bottom-up 24-bit rows padded to four bytes; the corners are the white quiet zone.
TEST_F(QrImagesTest, BmpIsUncompressed24BitWithPaddedRows) {
    const std::string bmp = readAll(base_ + ".bmp");
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    const std::uint32_t width = le32(bmp, 18), height = le32(bmp, 22), offset = le32(bmp, 10);
    EXPECT_EQ(width, height);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[28]), 24);  // bits per pixel
    EXPECT_EQ(le32(bmp, 30), 0u);                       // no compression
    const std::uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    EXPECT_EQ(bmp.size(), offset + rowBytes * height);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[offset]), 255);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[bmp.size() - rowBytes]), 255);
}

TEST_F(QrImagesTest, PngHasSignatureAndChunks) {
    const std::string png = readAll(base_ + ".png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_NE(png.find("IDAT"), std::string::npos);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST_F(QrImagesTest, BothImagesDecodeToTheUrl) {
    if (!haveZbar()) GTEST_SKIP() << "zbarimg not available";
    EXPECT_EQ(decode(base_ + ".png"), url_);
    EXPECT_EQ(decode(base_ + ".bmp"), url_);
}

TEST(QrImages, UnwritableFolderIsReported) {
    std::string error;
    EXPECT_FALSE(cfdidoc::writeQrImages("x", "/nonexistent-folder/qr", &error));
    EXPECT_NE(error.find("/nonexistent-folder/qr.bmp"), std::string::npos) << error;
}

}  // namespace
