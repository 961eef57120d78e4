/*
 * Looks into another process's memory from outside: it finds the words that equal a value, tells
 * which module's image an address lies in, and reads words from a known address. The search walks
 * the address space region by region, reads the writable ones in pieces and hands each hit to the
 * address lookup. Nothing here suspends the process, so its memory can change between two reads.
 */
#include "tests/rig/memory.hpp"

#include <psapi.h>

#include <algorithm>

#include "base/text.hpp"

namespace velka::rig {
namespace {

// Where a program keeps what it changes: neither its code nor its constants.
bool writable(const MEMORY_BASIC_INFORMATION& region) {
    constexpr DWORD WRITABLE =
        PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // Protect can carry modifier bits beside the basic protection, hence the bit tests. PAGE_GUARD
    // is such a modifier.
    return region.State == MEM_COMMIT && (region.Protect & WRITABLE) != 0 &&
           (region.Protect & PAGE_GUARD) == 0;
}

}  // namespace

Place place_of(const os::Process& process, std::uint64_t address) {
    Place place{.address = address};
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQueryEx(process.handle.get(), reinterpret_cast<void*>(address), &region,
                       sizeof(region)) == 0 ||
        region.Type != MEM_IMAGE) {
        // Heap and stack addresses end here, as do those that cannot be queried: module stays
        // empty and offset 0.
        return place;
    }
    std::wstring name(MAX_PATH, L'\0');
    name.resize(GetModuleBaseNameW(process.handle.get(),
                                   static_cast<HMODULE>(region.AllocationBase), name.data(),
                                   name.size()));
    place.module = to_utf8(name);
    // AllocationBase is the start of the whole image, BaseAddress only that of the region. An
    // image at 0x140000000 and the address 0x140003010 give 0x3010.
    place.offset = address - reinterpret_cast<std::uint64_t>(region.AllocationBase);
    return place;
}

std::vector<Place> places_holding(const os::Process& process, std::uint64_t value, int limit) {
    std::vector<Place> found;
    // 131072 words of 8 bytes: a region is read one mebibyte at a time.
    std::vector<std::uint64_t> words(1 << 17);
    MEMORY_BASIC_INFORMATION region{};
    for (auto* at = static_cast<char*>(nullptr);
         VirtualQueryEx(process.handle.get(), at, &region, sizeof(region)) != 0;
         at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
        if (!writable(region)) continue;
        for (SIZE_T done = 0; done < region.RegionSize; done += words.size() * sizeof(words[0])) {
            auto* const from = static_cast<char*>(region.BaseAddress) + done;
            SIZE_T size = std::min(region.RegionSize - done, words.size() * sizeof(words[0]));
            // `size` goes in as the bytes wanted and comes back as the bytes read. A failed read
            // gives up the rest of this region only.
            if (!ReadProcessMemory(process.handle.get(), from, words.data(), size, &size)) break;
            for (SIZE_T i = 0; i < size / sizeof(words[0]); ++i) {
                if (words[i] != value) continue;
                found.push_back(place_of(
                    process, reinterpret_cast<std::uint64_t>(from) + i * sizeof(words[0])));
                if (std::ssize(found) == limit) return found;
            }
        }
    }
    return found;
}

std::vector<std::uint64_t> read_words(const os::Process& process, std::uint64_t address,
                                      int count) {
    std::vector<std::uint64_t> words;
    for (int i = 0; i < count; ++i) {
        std::uint64_t word = 0;
        // Word by word, so that a range running into unreadable memory still yields the words
        // before it.
        if (!ReadProcessMemory(process.handle.get(),
                               reinterpret_cast<void*>(address + i * sizeof(word)), &word,
                               sizeof(word), nullptr)) {
            break;
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace velka::rig
