// No member leads out of its folder, and none gives more bytes than it declares.

#include "archive/zip_archive.hpp"
#include "base/test_folder.hpp"
#include "fuzz.hpp"

using namespace velka;

constexpr std::uint64_t ENOUGH_BYTES = 1 << 20;

void try_input(std::string_view bytes) {
    static const TestFolder folder;
    const auto path = folder / "input.dxfz";
    require(write_file(path, bytes).has_value());

    auto archive =
        archive::ZipArchive::open(path, {.decode_name = to_valid_utf8, .inverted = true});
    if (!archive) return;
    for (const auto& member : archive->members()) {
        if (const auto target = archive::member_path("/out", member.name)) {
            require(target->lexically_normal().native().starts_with("/out"));
        }
        std::uint64_t count = 0;
        const auto read = archive->read(member, [&](std::string_view block) -> Result<> {
            count += block.size();
            if (count > ENOUGH_BYTES) return fail("enough");
            return {};
        });
        require(read ? count == member.size : count <= member.size);
    }
}
