/*
 * Builds small zip archives in memory, byte by byte, and reads them back through `ZipArchive`.
 * `zip_of` writes exactly what an `Entry` claims, so a test can declare a size, checksum, method
 * or flag that doesn't fit the data. `unzip` in the fixture writes the archive to a temporary
 * folder, opens it and collects the members in maps, and its text says how it failed.
 */
#include "archive/zip_archive.hpp"

#include <zlib.h>

#include <map>
#include <set>

#include <gmock/gmock.h>

#include "base/test_folder.hpp"

namespace velka::archive {
namespace {

using testing::HasSubstr;

// Bits of the flags field in a zip header: bit 0 marks encryption, bit 11 a name in UTF-8.
constexpr std::uint16_t ENCRYPTED = 0x0001;
constexpr std::uint16_t UTF8_NAME = 0x0800;

// Longer than one block of the decoders.
std::string long_text() {
    // 12000 lines of 6 characters make exactly 72000 bytes, against a block of 65536.
    std::string text;
    while (text.size() < 72000) text += "panel\n";
    return text;
}

struct Method {
    const char* name;
    std::uint16_t number;
    std::string_view packed_long_text;  // in hexadecimal
};

// Each entry unpacks to `long_text`, so the two must change together. The second one is also used
// by its index further down.
const Method METHODS[] = {
    {"deflate", 8,
     "edc4a10d00000800a0ee97069b73fe9fac1e0181cda98eb56ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddb"
     "b66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66d"
     "dbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbb66ddbef03"},
    {"deflate64", 9, "2b48cc4bcde11aed522747af5d4800"},
    {"bzip2", 12,
     "425a68393141592653599a096764007530418000102205400020005426aa0c0a5419e054a980a9530152a602"
     "90b2aa10b2aa10b45dc914e1424268259d90"},
    {"LZMA with an end mark", 14,
     "1a0205005d008001000038184a210d72519ddc3a9d87f5736559c8e08a8c12c425d5608602e0df80dd8b1946"
     "3921929379ed2e034e2ae1c5cf5ccbd5fefba74bc44c46daa75e6265148a8e9edb0b95d0db5adf45d872aafc"
     "e2a1e4ab2a921bffff99100000"},
    {"LZMA without one", 14,
     "1a0205005d008001000038184a210d72519ddc3a9d87f5736559c8e08a8c12c425d5608602e0df80dd8b1946"
     "3921929379ed2e034e2ae1c5cf5ccbd5fefba74bc44c46daa75e6265148a8e9edb0b95d0db5adf45d872aafc"
     "e2a1e4a9250000"},
    {"XZ", 95,
     "fd377a585a0000016922de360200210109000000bd689fabe1193f00555d0038184a210d72519ddc3a9d87f5"
     "736559c8e08a8c12c425d5608602e0df80dd8b19463921929379ed2e034e2ae1c5cf5ccbd5fefba74bc44c46"
     "daa75e6265148a8e9edb0b95d0db5adf45d872aafce2a1e4a925000000000000039acd3c00016dc0b2040000"
     "4f0e582e3e300d8b020000000001595a"},
    {"Zstandard", 93, "28b52ffda0401901007500003070616e656c0a01003719c94b11"},
};

// `packed` follows `data` unless it is given, which makes a plain stored member. The order of the
// fields matters, since that default reads `data`.
struct Entry {
    std::string name;
    std::string data;  // what the size and the CRC describe
    std::string packed = data;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
};

Entry packed_with(const Method& method) {
    std::string packed;
    // Two hexadecimal digits make one byte.
    for (std::size_t at = 0; at < method.packed_long_text.size(); at += 2) {
        packed += static_cast<char>(
            std::stoi(std::string(method.packed_long_text.substr(at, 2)), nullptr, 16));
    }
    return {"a.txt", long_text(), packed, method.number};
}

// Zip numbers have their lowest byte first: 20 in two bytes is 14 00.
std::string number(std::size_t value, int width) {
    std::string bytes;
    for (int index = 0; index < width; ++index) bytes += static_cast<char>(value >> (8 * index));
    return bytes;
}

std::string zip_of(const std::vector<Entry>& entries) {
    std::string members;
    std::string directory;
    for (const auto& entry : entries) {
        // Taken over the plain data, not the packed bytes, as the format demands.
        const auto crc =
            crc32_z(0, reinterpret_cast<const Bytef*>(entry.data.data()), entry.data.size());
        // The part that a member's own header and its directory entry have in common. The name's
        // length is written four bytes wide, so that its upper half serves as the length of an
        // empty extra field.
        const auto fields = number(20, 2) + number(entry.flags, 2) + number(entry.method, 2) +
                            number(0, 4) + number(crc, 4) + number(entry.packed.size(), 4) +
                            number(entry.data.size(), 4) + number(entry.name.size(), 4);
        // The member's offset is the length of `members` so far, so this has to come before the
        // member is appended. The ten zeros are the comment length, the disk number and the
        // attributes.
        directory += "PK\1\2" + number(20, 2) + fields + std::string(10, '\0') +
                     number(members.size(), 4) + entry.name;
        members += "PK\3\4" + fields + entry.name + entry.packed;
    }
    // The directory starts right after the members, so their total length is also its offset.
    return members + directory + "PK\5\6" + number(0, 4) + number(entries.size(), 2) +
           number(entries.size(), 2) + number(directory.size(), 4) + number(members.size(), 4) +
           number(0, 2);
}

class ZipArchiveTest : public testing::Test {
protected:
    // The failure's text, or nothing. What the members hold lands in `files` and `folders`, each
    // member whole or not at all, up to the first failure.
    std::string unzip(std::string_view bytes, const ZipOptions& options = {}) {
        files.clear();
        folders.clear();
        fs::remove(folder / "包.zip");
        if (!write_file(folder / "包.zip", bytes)) return "the archive was not written";
        auto archive = ZipArchive::open(folder / "包.zip", options);
        if (!archive) return archive.error().text();
        for (const auto& member : archive->members()) {
            // Nothing is written to this path; an empty folder gives the relative name, with the
            // same checks.
            const auto target = member_path({}, member.name);
            if (!target) return fmt::format("{}: {}", member.name, target.error());
            const auto name = replace_all(path_text(*target), "\\", "/");
            if (member.is_folder()) {
                folders.insert(name);
                continue;
            }
            std::string data;
            const auto read = archive->read(member, [&](std::string_view part) {
                data += part;
                return Result<>();
            });
            if (!read) return fmt::format("{}: {}", member.name, read.error());
            // Reached only after a successful read, so half a member never shows up in the map.
            files[name] = std::move(data);
        }
        return "";
    }

    std::string unpacked(const std::string& name) const {
        const auto found = files.find(name);
        // Tells a member that is missing from one that is there and empty.
        return found == files.end() ? "<missing>" : found->second;
    }

    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    TestFolder folder;
};

TEST_F(ZipArchiveTest, DecodesEveryMethod) {
    for (const auto& method : METHODS) {
        EXPECT_EQ(unzip(zip_of({packed_with(method)})), "") << method.name;
        // Compared as a condition, so that a mismatch doesn't print 72000 bytes twice.
        EXPECT_TRUE(unpacked("a.txt") == long_text()) << method.name;
    }
}

TEST_F(ZipArchiveTest, ReadsAnInvertedArchiveWithFoldersAndNamesOfBothKinds) {
    auto bytes = zip_of({{"empty/", ""},
                         {.name = "柜体/侧板.dxf", .data = "flagged", .flags = UTF8_NAME},
                         {"sub\\\xB0\xE5.dxf", "legacy"},
                         {"nothing", ""}});
    // Inverts headers and names along with the data, as the whole file is inverted in a container.
    for (char& byte : bytes) byte = static_cast<char>(~byte);
    const auto decode_name = [](std::string_view name) {
        // Knows just the two bytes used here and leaves the rest of the name alone.
        return replace_all(name, "\xB0\xE5", "板");
    };

    // Without the option the same bytes hold no zip signature at all.
    EXPECT_THAT(unzip(bytes), HasSubstr("damaged or cut-off archive"));
    ASSERT_EQ(unzip(bytes, {.decode_name = decode_name, .inverted = true}), "");
    EXPECT_TRUE(folders.contains("empty"));
    EXPECT_EQ(unpacked("柜体/侧板.dxf"), "flagged");
    EXPECT_EQ(unpacked("sub/板.dxf"), "legacy");
    EXPECT_EQ(unpacked("nothing"), "");
}

TEST_F(ZipArchiveTest, RefusesNamesThatLeaveTheFolder) {
    // Climbing with either slash, absolute and network paths, drives, ".." with a space after it,
    // a named stream, a device name and the folder itself.
    for (const auto* name : {"../x", "a/../../x", "..\\x", "/x", "\\\\host\\x", "C:x", "C:/x",
                             "a/.. /x", "x:stream", "NUL", "."}) {
        EXPECT_THAT(unzip(zip_of({{name, "data"}})), HasSubstr("unsafe member name")) << name;
        EXPECT_TRUE(files.empty()) << name;
    }
}

TEST_F(ZipArchiveTest, AMemberThatIsNotWhatItDeclaresLeavesNoFile) {
    // Each of the three unpacks to the same 72000 bytes and declares something else: 5 bytes,
    // 72004 bytes, or the right length with another first letter, which only the CRC can notice.
    auto bomb = packed_with(METHODS[1]);
    bomb.data = "small";
    auto short_data = packed_with(METHODS[1]);
    short_data.data += "more";
    auto other_data = packed_with(METHODS[1]);
    other_data.data[0] = 'P';

    const std::pair<Entry, const char*> cases[] = {
        {bomb, "more data than the 5 bytes declared"},
        {short_data, "the data ends at offset 72000"},
        {other_data, "CRC error"},
        {{"a.txt", "right", "wrong"}, "CRC error"},
        {{.name = "a.txt", .data = "secret", .flags = ENCRYPTED}, "encrypted"},
        {{.name = "a.txt", .data = "unknown", .method = 98}, "not supported"},
    };
    for (const auto& [entry, reason] : cases) {
        EXPECT_THAT(unzip(zip_of({entry})), HasSubstr(reason));
        EXPECT_THAT(files, testing::IsEmpty()) << reason;
    }
}

#ifndef _WIN32  // this one is for the sanitizers, and slow under Wine
TEST_F(ZipArchiveTest, DamageAnywhereGivesAnErrorOrTheRightData) {
    for (const auto& method : METHODS) {
        const auto whole = zip_of({packed_with(method)});
        for (std::size_t at = 0; at < whole.size(); ++at) {
            // Every shorter piece must be refused, down to the empty file.
            EXPECT_NE(unzip(whole.substr(0, at)), "") << method.name << " cut at " << at;

            auto damaged = whole;
            // Flips four bits, so the byte is sure to change.
            damaged[at] ^= 0x55;
            // An error is a good outcome. Damage may also hit a field that doesn't matter for the
            // data, such as the time, and then the content must be right.
            if (!unzip(damaged).empty()) continue;
            ASSERT_EQ(files.size(), 1U) << method.name << " at " << at;
            EXPECT_TRUE(files.begin()->second == long_text()) << method.name << " at " << at;
        }
    }
}
#endif

}  // namespace
}  // namespace velka::archive
