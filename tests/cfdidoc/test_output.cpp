// The files a receipt leaves on disk: never written through a link or into a device, never
// mixed between two calls writing the same names, and older files kept whole on failure.
#include "document_fixture.h"
#include "encoding.h"
#include "messages.h"
#include "output_files.h"
#include "qr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Handle {
    int32_t h;
    explicit Handle(int32_t handle) : h(handle) {}
    ~Handle() { CfdiDoc_Free(h); }
};

// An empty folder of the test's own, made afresh.
std::string freshFolder(const std::string& name) {
    const std::string folder = fixture::tempDir() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

int issue(int32_t h, const std::string& out) {
    const fixture::CsdFiles csd = fixture::demoCsd();
    return CfdiDoc_ProcesaDocumento(h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(), out.c_str());
}

std::string valueOf(int32_t h, int index) { return CfdiDoc_GetValue(h, index); }

// A path as value 2 names it (a long temporary folder may be cut short).
std::string named(const std::string& path) { return cfdidoc::utf8ToCp1252(cfdidoc::shown(path)); }

bool isRegularFile(const std::string& path) { return fs::is_regular_file(fs::symlink_status(path)); }

const char* const kOutputSuffixes[] = {"", ".bmp"};

// ---------------------------------------------------------------------------------------
// Links planted at every name the library writes or ever wrote.

struct LinkCase {
    const char* name;
    const char* linkSuffix;  // the link's name is x.XML + this
    const char* points;      // "file", "folder" or "nothing"
    bool refused;            // the link is at an output's own name
};

class PlantedLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLink, IsNeverWrittenThrough) {
    const LinkCase& c = GetParam();
    const std::string folder = freshFolder(std::string("link-") + c.name);
    const std::string out = folder + "/x.XML";
    const std::string link = out + c.linkSuffix;
    // The target lives elsewhere, as a file an attacker would want overwritten would.
    const std::string targetFolder = freshFolder(std::string("link-target-") + c.name);
    const std::string target = targetFolder + "/precious";
    if (std::string(c.points) == "file") fixture::writeFile(target, "precious bytes");
    if (std::string(c.points) == "folder") fs::create_directory(target);
    fs::create_symlink(target, link);
    const auto before = listing(folder);

    Handle doc(fixture::newReceipt());
    const int code = issue(doc.h, out);

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), fs::path(target));
    if (std::string(c.points) == "file") {
        EXPECT_EQ(tools::readFile(target), "precious bytes");
    } else if (std::string(c.points) == "folder") {
        EXPECT_TRUE(fs::is_empty(target));
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    EXPECT_EQ(listing(targetFolder).size(), std::string(c.points) == "nothing" ? 0u : 1u);

    if (c.refused) {
        EXPECT_EQ(code, CFDIDOC_E_WRITE) << valueOf(doc.h, 2);
        EXPECT_NE(valueOf(doc.h, 2).find(cfdidoc::utf8ToCp1252("enlace simb\xC3\xB3lico")), std::string::npos)
            << valueOf(doc.h, 2);
        EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 1), "");
        EXPECT_EQ(listing(folder), before);
    } else {
        ASSERT_EQ(code, CFDIDOC_OK) << valueOf(doc.h, 2);
        for (const char* suffix : kOutputSuffixes) {
            SCOPED_TRACE(suffix);
            ASSERT_TRUE(isRegularFile(out + suffix));
            struct stat info {};
            ASSERT_EQ(::stat((out + suffix).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
        EXPECT_NE(tools::readFile(out).find(valueOf(doc.h, 1)), std::string::npos);
        auto expected = before;
        expected.insert({"x.XML", "x.XML.bmp"});
        EXPECT_EQ(listing(folder), expected);  // and no temporary left behind
    }
}

const LinkCase kLinks[] = {
    {"xml", "", "file", true},
    {"xml_dangling", "", "nothing", true},
    {"xml_to_folder", "", "folder", true},
    {"bmp", ".bmp", "file", true},
    {"bmp_dangling", ".bmp", "nothing", true},
    // Names the library used to write: the QR's PNG, and temporaries before renaming.
    {"png", ".png", "file", false},
    {"png_dangling", ".png", "nothing", false},
    {"old_temporary", ".part", "file", false},
    {"old_temporary_dangling", ".part", "nothing", false},
    {"bmp_temporary", ".bmp.part", "file", false},
    {"png_temporary", ".png.part", "file", false},
};

INSTANTIATE_TEST_SUITE_P(Names, PlantedLink, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// An output name taken by something that is not a regular file is refused before anything.

struct OccupiedCase {
    const char* name;
    const char* suffix;  // which output name is taken
    const char* kind;    // "fifo", "folder", "device"
    const char* fragment;
};

class OccupiedOutput : public ::testing::TestWithParam<OccupiedCase> {};

TEST_P(OccupiedOutput, IsRefusedAndLeftAsItWas) {
    const OccupiedCase& c = GetParam();
    const std::string folder = freshFolder(std::string("occ-") + c.name);
    const std::string out = folder + "/x.XML";
    const std::string taken = out + c.suffix;
    const std::string kind = c.kind;
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(taken.c_str(), 0644), 0);
    } else if (kind == "folder") {
        fs::create_directory(taken);
        fixture::writeFile(taken + "/inside", "kept");
    } else if (::mknod(taken.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "cannot make a device node here; see OutputIsTheFullDevice";
    }
    struct stat before {};
    ASSERT_EQ(::lstat(taken.c_str(), &before), 0);
    const auto namesBefore = listing(folder);

    Handle doc(fixture::newReceipt());
    EXPECT_EQ(issue(doc.h, out), CFDIDOC_E_WRITE) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find(c.fragment), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find(named(taken)), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 1), "");

    struct stat after {};
    ASSERT_EQ(::lstat(taken.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(listing(folder), namesBefore);
    if (kind == "folder") {
        EXPECT_EQ(listing(taken), std::set<std::string>{"inside"});
        EXPECT_EQ(tools::readFile(taken + "/inside"), "kept");
    }
}

const OccupiedCase kOccupied[] = {
    {"xml_fifo", "", "fifo", "FIFO"},
    {"xml_folder", "", "folder", "carpeta"},
    {"bmp_folder", ".bmp", "folder", "carpeta"},
    {"xml_device", "", "device", "dispositivo"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, OccupiedOutput, ::testing::ValuesIn(kOccupied),
                         [](const auto& info) { return std::string(info.param.name); });

// The device itself as the output path. Only where the test cannot change /dev should the
// library ever fail to refuse it: as root a regression would replace the device.
TEST(OutputIsTheFullDevice, IsRefused) {
    struct stat before {};
    if (::lstat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
    if (::geteuid() == 0) GTEST_SKIP() << "as root a device made in the test's folder stands in for it";
    Handle doc(fixture::newReceipt());
    EXPECT_EQ(issue(doc.h, "/dev/full"), CFDIDOC_E_WRITE);
    EXPECT_NE(valueOf(doc.h, 2).find("dispositivo"), std::string::npos) << valueOf(doc.h, 2);
    struct stat after {};
    ASSERT_EQ(::lstat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_FALSE(fs::exists("/dev/full.bmp"));
}

// ---------------------------------------------------------------------------------------
// Two calls, two threads, one output path: the files on disk always come from one call.

struct Outcome {
    int code = -1;
    std::string uuid;
    std::string qrText;
    std::string error;
};

std::string attributeIn(const std::string& xml, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const auto at = xml.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return xml.substr(start, xml.find('"', start) - start);
}

TEST(SameOutputPath, TwoThreadsNeverMixTheirFiles) {
    const std::string folder = freshFolder("race");
    const std::string out = folder + "/x.XML";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Outcome outcomes[2];
        std::atomic<int> ready{0};
        auto run = [&](int which) {
            Handle doc(fixture::newReceipt());
            const std::string folio = std::to_string(1000 + round * 2 + which);
            CfdiDoc_SetComprobanteInfo_cfdi33(doc.h, "A", folio.c_str(), fixture::localNow().c_str(), "99", "",
                                              "1000.00", "150.50", "MXN", "", "849.50", "N", "PUE", "64000", "");
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            Outcome& o = outcomes[which];
            o.code = issue(doc.h, out);
            o.uuid = valueOf(doc.h, 1);
            o.qrText = valueOf(doc.h, 9);
            o.error = valueOf(doc.h, 2);
        };
        std::thread first(run, 0), second(run, 1);
        first.join();
        second.join();
        for (const Outcome& o : outcomes) {
            EXPECT_TRUE(o.code == CFDIDOC_OK || o.code == CFDIDOC_E_WRITE) << o.code << " " << o.error;
        }

        ASSERT_TRUE(isRegularFile(out));
        const std::string uuid = attributeIn(tools::readFile(out), "UUID");
        const Outcome* winner = nullptr;
        for (const Outcome& o : outcomes)
            if (o.code == CFDIDOC_OK && o.uuid == uuid) winner = &o;
        ASSERT_NE(winner, nullptr) << "the XML on disk (" << uuid << ") is no successful call's";
        cfdidoc::QrBitmap bitmap;
        std::string error;
        ASSERT_TRUE(cfdidoc::encodeQrBitmap(winner->qrText, &bitmap, &error)) << error;
        ASSERT_TRUE(isRegularFile(out + ".bmp"));
        EXPECT_TRUE(tools::readFile(out + ".bmp") == bitmap.bytes) << "the .bmp is another call's";
        EXPECT_EQ(listing(folder), (std::set<std::string>{"x.XML", "x.XML.bmp"}));
    }
}

// ---------------------------------------------------------------------------------------
// A failure part-way through placing the files leaves every older file as it was.

struct PlacementFailureCase {
    const char* name;
    const char* failingSuffix;  // the rename of x.XML + this fails
    bool olderFiles;            // x.XML and .bmp exist beforehand
};

class PlacementFailure : public ::testing::TestWithParam<PlacementFailureCase> {};

TEST_P(PlacementFailure, LeavesOlderFilesByteForByte) {
    const PlacementFailureCase& c = GetParam();
    const std::string folder = freshFolder(std::string("pf-") + c.name);
    const std::string out = folder + "/x.XML";
    if (c.olderFiles) {
        for (const char* suffix : kOutputSuffixes) fixture::writeFile(out + suffix, std::string("older") + suffix);
    }
    const auto before = listing(folder);
    const std::string failing = out + c.failingSuffix;
    fixture::HookGuard hook([&](const std::string& destination) {
        return destination == failing ? std::make_error_code(std::errc::io_error) : std::error_code();
    });

    Handle doc(fixture::newReceipt());
    EXPECT_EQ(issue(doc.h, out), CFDIDOC_E_WRITE);
    const std::string message = valueOf(doc.h, 2);
    EXPECT_NE(message.find(named(failing) + ":"), std::string::npos) << message;
    EXPECT_NE(message.find(std::make_error_code(std::errc::io_error).message()), std::string::npos) << message;
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 1), "");

    EXPECT_EQ(listing(folder), before);  // nothing added, nothing taken away
    if (c.olderFiles) {
        for (const char* suffix : kOutputSuffixes) {
            EXPECT_EQ(tools::readFile(out + suffix), std::string("older") + suffix);
        }
    }
}

const PlacementFailureCase kPlacementFailures[] = {
    {"bmp_over_older", ".bmp", true},
    {"xml_over_older", "", true},
    {"bmp_first_time", ".bmp", false},
    {"xml_first_time", "", false},
};

INSTANTIATE_TEST_SUITE_P(Steps, PlacementFailure, ::testing::ValuesIn(kPlacementFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A real failing rename: a folder with a file in it appears at the XML's name after the check.
TEST(PlacementFailure, FolderAppearingAtTheXmlNameKeepsTheOlderImage) {
    const std::string folder = freshFolder("placement-real");
    const std::string out = folder + "/x.XML";
    fixture::writeFile(out + ".bmp", "older bmp");
    fixture::HookGuard hook([&](const std::string& destination) {
        if (destination == out) {
            fs::create_directory(out);
            fixture::writeFile(out + "/inside", "kept");
        }
        return std::error_code();
    });

    Handle doc(fixture::newReceipt());
    EXPECT_EQ(issue(doc.h, out), CFDIDOC_E_WRITE);
    EXPECT_NE(valueOf(doc.h, 2).find(named(out)), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_EQ(tools::readFile(out + ".bmp"), "older bmp");
    EXPECT_EQ(listing(folder), (std::set<std::string>{"x.XML", "x.XML.bmp"}));
    EXPECT_EQ(listing(out), std::set<std::string>{"inside"});
}

// The bitmap's name is free at the look and taken just before the library creates the file
// there: a planted link is refused and never written through, a planted file is replaced.
TEST(PlacementRace, NameTakenJustBeforeTheBitmapIsCreated) {
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "file");
        const std::string folder = freshFolder(link ? "race-bmp-link" : "race-bmp-file");
        const std::string out = folder + "/x.XML";
        const std::string target = freshFolder(link ? "race-bmp-link-target" : "race-bmp-file-target") + "/precious";
        fixture::writeFile(target, "precious bytes");
        bool planted = false;
        fixture::HookGuard hook([&](const std::string& destination) {
            if (destination == out + ".bmp" && !planted) {
                planted = true;
                if (link) fs::create_symlink(target, destination);
                else fixture::writeFile(destination, "planted");
            }
            return std::error_code();
        });
        Handle doc(fixture::newReceipt());
        const int code = issue(doc.h, out);
        EXPECT_TRUE(planted);
        EXPECT_EQ(tools::readFile(target), "precious bytes");
        if (link) {
            EXPECT_EQ(code, CFDIDOC_E_WRITE);
            EXPECT_NE(valueOf(doc.h, 2).find(cfdidoc::utf8ToCp1252("enlace simb\xC3\xB3lico")), std::string::npos)
                << valueOf(doc.h, 2);
            EXPECT_FALSE(fs::exists(out));
        } else {
            ASSERT_EQ(code, CFDIDOC_OK) << valueOf(doc.h, 2);
            EXPECT_EQ(tools::readFile(out + ".bmp").substr(0, 2), "BM");
            EXPECT_EQ(listing(folder), (std::set<std::string>{"x.XML", "x.XML.bmp"}));
        }
    }
}

// The same folder there from the start is refused before the older image is touched.
TEST(PlacementFailure, FolderAtTheXmlNameBeforehandKeepsTheOlderImage) {
    const std::string folder = freshFolder("placement-beforehand");
    const std::string out = folder + "/x.XML";
    fixture::writeFile(out + ".bmp", "older bmp");
    fs::create_directory(out);
    fixture::writeFile(out + "/inside", "kept");

    Handle doc(fixture::newReceipt());
    EXPECT_EQ(issue(doc.h, out), CFDIDOC_E_WRITE);
    EXPECT_EQ(tools::readFile(out + ".bmp"), "older bmp");
    EXPECT_EQ(listing(folder), (std::set<std::string>{"x.XML", "x.XML.bmp"}));
}

// ---------------------------------------------------------------------------------------
// With CfdiDoc_SetNoOverwrite nothing at an output name is ever replaced.

struct KeptCase {
    const char* name;
    const char* suffix;  // which output name holds an older file
};

class NoOverwrite : public ::testing::TestWithParam<KeptCase> {};

// The UUID a message says the receipt was stamped with; empty when it names none.
std::string stampedUuid(const std::string& message) {
    const std::size_t at = message.find("UUID ");
    return at == std::string::npos ? std::string() : message.substr(at + 5, 36);
}

TEST_P(NoOverwrite, AnExistingFileIsRefusedBeforeSealing) {
    const KeptCase& c = GetParam();
    const std::string folder = freshFolder(std::string("keep-") + c.name);
    const std::string out = folder + "/x.XML";
    const std::string taken = out + c.suffix;
    fixture::writeFile(taken, "older");
    const auto before = listing(folder);

    Handle doc(fixture::newReceipt());
    CfdiDoc_SetNoOverwrite(doc.h, 1);
    EXPECT_EQ(issue(doc.h, out), CFDIDOC_E_OUTPUT_EXISTS) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find(named(taken)), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_EQ(tools::readFile(taken), "older");
    EXPECT_EQ(listing(folder), before);

    // Turned off again, the document replaces the older file as before.
    CfdiDoc_SetNoOverwrite(doc.h, 0);
    ASSERT_EQ(issue(doc.h, out), CFDIDOC_OK) << valueOf(doc.h, 2);
    EXPECT_NE(tools::readFile(taken), "older");
}

// The name is free at the look before sealing and taken just before the file would take it.
TEST_P(NoOverwrite, AFileAppearingAfterStampingIsKeptAndTheReceiptSavedBesideIt) {
    const KeptCase& c = GetParam();
    const std::string folder = freshFolder(std::string("keep-late-") + c.name);
    const std::string out = folder + "/x.XML";
    const std::string taken = out + c.suffix;
    fixture::HookGuard hook([&](const std::string& destination) {
        if (destination == taken && !fs::exists(taken)) fixture::writeFile(taken, "planted");
        return std::error_code();
    });

    Handle doc(fixture::newReceipt());
    CfdiDoc_SetNoOverwrite(doc.h, 1);
    EXPECT_EQ(issue(doc.h, out), CFDIDOC_E_OUTPUT_EXISTS) << valueOf(doc.h, 2);
    const std::string message = valueOf(doc.h, 2);
    EXPECT_EQ(tools::readFile(taken), "planted");
    // The stamp is named in the message and its files sit beside, under the UUID.
    const std::string uuid = stampedUuid(message);
    ASSERT_FALSE(uuid.empty()) << message;
    const std::string kept = folder + "/x-" + uuid + ".XML";
    EXPECT_NE(message.find(named(kept)), std::string::npos) << message;
    EXPECT_NE(tools::readFile(kept).find("UUID=\"" + uuid + "\""), std::string::npos);
    EXPECT_EQ(tools::readFile(kept + ".bmp").substr(0, 2), "BM");
    for (const std::string& file : {kept, kept + ".bmp"}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    // Nothing else: what this call had placed at the other name is gone again.
    EXPECT_EQ(listing(folder), (std::set<std::string>{"x.XML" + std::string(c.suffix), "x-" + uuid + ".XML",
                                                      "x-" + uuid + ".XML.bmp"}));
}

const KeptCase kKept[] = {{"xml", ""}, {"bmp", ".bmp"}};

INSTANTIATE_TEST_SUITE_P(Names, NoOverwrite, ::testing::ValuesIn(kKept),
                         [](const auto& info) { return std::string(info.param.name); });

// Every name with the UUID taken as well but the third: the receipt still finds one.
TEST(NoOverwrite, ASavedNameTakenTooGivesTheNextOne) {
    const std::string folder = freshFolder("keep-next");
    const std::string out = folder + "/x.XML";
    fixture::HookGuard hook([&](const std::string& destination) {
        if (destination.find("-3.XML") == std::string::npos && !fs::exists(destination))
            fixture::writeFile(destination, "planted");
        return std::error_code();
    });
    Handle doc(fixture::newReceipt());
    CfdiDoc_SetNoOverwrite(doc.h, 1);
    EXPECT_EQ(issue(doc.h, out), CFDIDOC_E_OUTPUT_EXISTS) << valueOf(doc.h, 2);
    const std::string uuid = stampedUuid(valueOf(doc.h, 2));
    ASSERT_FALSE(uuid.empty()) << valueOf(doc.h, 2);
    EXPECT_NE(tools::readFile(folder + "/x-" + uuid + "-3.XML").find(uuid), std::string::npos);
    EXPECT_EQ(tools::readFile(out + ".bmp"), "planted");
}

// ---------------------------------------------------------------------------------------
// What a killed process left in the folder goes at the next receipt written there.

TEST(StrayTemporaries, OnlyTheLibrarysOwnOldOnesAreRemoved) {
    const std::string folder = freshFolder("strays");
    const std::string out = folder + "/x.XML";
    const std::string stray = folder + "/.cfdidoc-0123456789abcdef.tmp";
    const std::string young = folder + "/.cfdidoc-fedcba9876543210.tmp";
    fixture::writeFile(young, "a live call's");
    // Not the library's name, or not a regular file: never touched.
    const std::vector<std::string> others = {".cfdidoc-0123456789ABCDEF.tmp", ".cfdidoc-0123.tmp", "x.tmp",
                                             ".cfdidoc-0123456789abcdef.tmp.bak", "recibo.XML"};
    for (const std::string& name : others) fixture::writeFile(folder + "/" + name, "keep");
    fs::create_directory(folder + "/.cfdidoc-aaaaaaaaaaaaaaaa.tmp");
    fs::create_symlink(folder + "/recibo.XML", folder + "/.cfdidoc-bbbbbbbbbbbbbbbb.tmp");

    {
        Handle doc(fixture::newReceipt());
        ASSERT_EQ(issue(doc.h, out), CFDIDOC_OK) << valueOf(doc.h, 2);
    }
    // Within the grace period a temporary may be a live call's.
    EXPECT_TRUE(fs::exists(young));

    fixture::writeFile(stray, "left by a killed call");
    cfdidoc::testing::setStrayGraceSeconds(0);
    Handle doc(fixture::newReceipt());
    const int code = issue(doc.h, out);
    cfdidoc::testing::setStrayGraceSeconds(-1);
    ASSERT_EQ(code, CFDIDOC_OK) << valueOf(doc.h, 2);
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_FALSE(fs::exists(young));
    for (const std::string& name : others) EXPECT_EQ(tools::readFile(folder + "/" + name), "keep") << name;
    EXPECT_TRUE(fs::is_directory(folder + "/.cfdidoc-aaaaaaaaaaaaaaaa.tmp"));
    EXPECT_TRUE(fs::is_symlink(folder + "/.cfdidoc-bbbbbbbbbbbbbbbb.tmp"));
}

TEST(StrayTemporaries, TheNamesAreExactlyTheLibrarys) {
    using cfdidoc::testing::isTemporaryName;
    EXPECT_TRUE(isTemporaryName(".cfdidoc-0123456789abcdef.tmp"));
    for (const char* name : {".cfdidoc-0123456789abcde.tmp", ".cfdidoc-0123456789abcdef0.tmp",
                             ".cfdidoc-0123456789abcdeg.tmp", "cfdidoc-0123456789abcdef.tmp",
                             ".cfdidoc-0123456789abcdef.tm", ".cfdidoc-0123456789abcdef.tmpx", ""})
        EXPECT_FALSE(isTemporaryName(name)) << name;
}

// ---------------------------------------------------------------------------------------
// Forcing to the disk is left out only where it achieves nothing.

bool onMemoryFileSystem(const std::string& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

TEST(Forcing, LeftOutOnlyOnMemoryBackedOrSynchronousFileSystems) {
    const std::string folder = freshFolder("forcing");
    struct statfs info {};
    ASSERT_EQ(::statfs(folder.c_str(), &info), 0);
    const bool pointless = onMemoryFileSystem(folder) || (info.f_flags & ST_SYNCHRONOUS) != 0;
    EXPECT_EQ(cfdidoc::testing::forcesWritesIn(folder), !pointless);
    if (onMemoryFileSystem("/dev/shm")) {
        EXPECT_FALSE(cfdidoc::testing::forcesWritesIn("/dev/shm"));
    }
}

// Unforced, on a memory-backed file system, a receipt is still placed whole and private, never
// over a file there (with CfdiDoc_SetNoOverwrite), with no temporary left behind.
TEST(Forcing, AReceiptOnAMemoryFileSystemIsPlacedAsAnywhere) {
    if (!onMemoryFileSystem("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a memory-backed file system here";
    const std::string folder = "/dev/shm/zelqor-cfdidoc-" + std::to_string(static_cast<long>(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Cleanup {
        std::string folder;
        ~Cleanup() { fs::remove_all(folder); }
    } cleanup{folder};
    const std::string out = folder + "/x.XML";
    {
        Handle doc(fixture::newReceipt());
        ASSERT_EQ(issue(doc.h, out), CFDIDOC_OK) << valueOf(doc.h, 2);
        EXPECT_NE(tools::readFile(out).find("UUID=\"" + valueOf(doc.h, 1) + "\""), std::string::npos);
    }
    EXPECT_EQ(tools::readFile(out + ".bmp").substr(0, 2), "BM");
    for (const char* suffix : kOutputSuffixes) {
        struct stat info {};
        ASSERT_EQ(::stat((out + suffix).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
    EXPECT_EQ(listing(folder), (std::set<std::string>{"x.XML", "x.XML.bmp"}));

    const std::string first = tools::readFile(out);
    Handle again(fixture::newReceipt());
    CfdiDoc_SetNoOverwrite(again.h, 1);
    EXPECT_EQ(issue(again.h, out), CFDIDOC_E_OUTPUT_EXISTS) << valueOf(again.h, 2);
    EXPECT_EQ(tools::readFile(out), first);
    EXPECT_EQ(listing(folder), (std::set<std::string>{"x.XML", "x.XML.bmp"}));
}

}  // namespace
