#include "dxf/objects.hpp"

#include <algorithm>
#include <map>

#include <fmt/core.h>

#include "base/text.hpp"
#include "dxf/tables.hpp"

namespace velka::dxf {
namespace {

constexpr GroupCode ENTRY_KEY = 3;
constexpr GroupCode SOFT_ENTRY = 350;
constexpr GroupCode HARD_ENTRY = 360;
constexpr GroupCode DEFAULT_ENTRY = 340;
constexpr GroupCode LAYOUT_OF_BLOCK = 340;

// The object types supplied here that need an entry in CLASSES, with their class names.
constexpr std::pair<const char*, const char*> CLASSES[] = {
    {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault"},
    {"ACDBPLACEHOLDER", "AcDbPlaceHolder"},
    {"LAYOUT", "AcDbLayout"},
    {"MATERIAL", "AcDbMaterial"},
};

DxfRecord new_dictionary() {
    return {"DICTIONARY", {{SUBCLASS, "AcDbDictionary"}, {281, 1}}};
}

DxfRecord new_dictionary_with_default() {
    return {"ACDBDICTIONARYWDFLT",
            {{SUBCLASS, "AcDbDictionary"}, {281, 1}, {SUBCLASS, "AcDbDictionaryWithDefault"}}};
}

// An A3 sheet at 1:1, in millimetres.
DxfRecord new_layout(const std::string& name, std::int64_t tab, const std::string& block_record) {
    constexpr int MODEL_TYPE = 1024;
    // clang-format off
    return {"LAYOUT", {
        {SUBCLASS, "AcDbPlotSettings"}, {1, ""}, {2, "none_device"}, {4, ""}, {6, ""},
        {40, 0.0}, {41, 0.0}, {42, 0.0}, {43, 0.0}, {44, 420.0}, {45, 297.0}, {46, 0.0}, {47, 0.0},
        {48, 0.0}, {49, 0.0}, {140, 0.0}, {141, 0.0}, {142, 1.0}, {143, 1.0},
        {70, tab == 0 ? MODEL_TYPE : 0}, {72, 1}, {73, 0}, {74, 5}, {7, ""}, {75, 16},
        {147, 1.0}, {148, 0.0}, {149, 0.0},
        {SUBCLASS, "AcDbLayout"}, {1, name}, {70, 1}, {71, tab},
        {10, 0.0}, {20, 0.0}, {11, 420.0}, {21, 297.0}, {12, 0.0}, {22, 0.0}, {32, 0.0},
        {14, 1e20}, {24, 1e20}, {34, 1e20}, {15, -1e20}, {25, -1e20}, {35, -1e20}, {146, 0.0},
        {13, 0.0}, {23, 0.0}, {33, 0.0}, {16, 1.0}, {26, 0.0}, {36, 0.0},
        {17, 0.0}, {27, 1.0}, {37, 0.0}, {76, 0}, {330, block_record},
    }};
    // clang-format on
}

// Objects are addressed by their index, since adding one moves them all.
class Objects {
public:
    static constexpr std::size_t ROOT = 0;

    Objects(Records& objects, Handles& handles) : objects_(objects), handles_(handles) {
        if (objects_.empty() || objects_.front().type != "DICTIONARY") {
            objects_.insert(objects_.begin(), new_dictionary());
        }
        for (std::size_t index = 0; index < objects_.size(); ++index) {
            indexes_[to_upper(handle(index))] = index;
        }
        supply_owners();
    }

    DxfRecord& operator[](std::size_t index) { return objects_[index]; }
    std::string handle(std::size_t index) { return handles_.of(objects_[index]); }

    [[nodiscard]] std::optional<std::size_t> find(std::string_view handle) const {
        const auto found = indexes_.find(to_upper(handle));
        return found != indexes_.end() ? std::optional(found->second) : std::nullopt;
    }

    // The object under `key` in a dictionary; `fallback` becomes that when there is none.
    std::size_t entry(std::size_t dictionary, std::string_view key, DxfRecord fallback) {
        auto& groups = objects_[dictionary].groups;
        const auto listed = std::ranges::adjacent_find(groups, [&](const auto& first, const auto&) {
            return first.code == ENTRY_KEY && equals_ignore_case(first.text(), key);
        });
        if (listed != groups.end()) {
            if (const auto found = find(listed[1].text())) return *found;
            groups.erase(listed, listed + 2);
        }

        const auto handle = handles_.of(fallback);
        set_owner(fallback, this->handle(dictionary));
        groups.insert(end_of_entries(groups),
                      {{ENTRY_KEY, std::string(key)}, {SOFT_ENTRY, handle}});
        objects_.push_back(std::move(fallback));
        return indexes_[handle] = objects_.size() - 1;
    }

private:
    static Groups::iterator end_of_entries(Groups& groups) {
        return std::ranges::find_if(groups, [](const DxfGroup& group) {
            return group.code == EXTENDED_DATA ||
                   (group.code == SUBCLASS && group.text() != "AcDbDictionary");
        });
    }

    // R13 and R14 objects do not name their owner, but it lists them.
    void supply_owners() {
        std::map<std::size_t, std::string> owners;
        for (std::size_t index = 0; index < objects_.size(); ++index) {
            for (const auto& group : objects_[index].groups) {
                if (group.code != SOFT_ENTRY && group.code != HARD_ENTRY) continue;
                if (const auto owned = find(group.text())) {
                    owners[*owned] = text_of(objects_[index].groups, HANDLE);
                }
            }
        }
        for (std::size_t index = 0; index < objects_.size(); ++index) {
            if (!owner_of(objects_[index]).empty()) continue;
            set_owner(objects_[index], owners.contains(index) ? owners[index] : NO_HANDLE);
        }
    }

    Records& objects_;
    Handles& handles_;
    std::map<std::string, std::size_t> indexes_;
};

void supply_layouts(Objects& objects, Records& block_records, Handles& handles) {
    const auto layouts = objects.entry(Objects::ROOT, "ACAD_LAYOUT", new_dictionary());
    std::int64_t sheets = 0;
    for (auto& record : block_records) {
        const bool is_model = record.name() == MODEL_SPACE;
        if (!is_model && !to_upper(record.name()).starts_with(to_upper(PAPER_SPACE))) continue;
        const auto tab = is_model ? 0 : ++sheets;
        if (objects.find(text_of(record.groups, LAYOUT_OF_BLOCK))) continue;

        const auto name = is_model ? "Model" : fmt::format("Layout{}", tab);
        const auto layout = objects.entry(layouts, name, new_layout(name, tab, handles.of(record)));
        set_group(record.groups, {LAYOUT_OF_BLOCK, objects.handle(layout)});
    }
}

std::string normal_plot_style(Objects& objects) {
    const auto styles =
        objects.entry(Objects::ROOT, "ACAD_PLOTSTYLENAME", new_dictionary_with_default());
    auto normal = objects.handle(objects.entry(styles, "Normal", {"ACDBPLACEHOLDER", {}}));
    add_if_missing(objects[styles].groups, {DEFAULT_ENTRY, normal});
    return normal;
}

std::string global_material(Objects& objects) {
    const auto materials = objects.entry(Objects::ROOT, "ACAD_MATERIAL", new_dictionary());
    const auto material = [&](const char* name) {
        return objects.entry(materials, name,
                             {"MATERIAL", {{SUBCLASS, "AcDbMaterial"}, {1, name}}});
    };
    material("ByBlock");
    material("ByLayer");
    return objects.handle(material("Global"));
}

void complete_classes(Records& classes) {
    constexpr GroupCode TYPE_NAME = 1;
    constexpr GroupCode INSTANCE_COUNT = 91;  // since R2004, before the two flags
    constexpr GroupCode WAS_PROXY = 280;
    for (const auto& [type, class_name] : CLASSES) {
        const DxfGroup type_name{TYPE_NAME, type};
        if (std::ranges::none_of(classes, [&](const DxfRecord& record) {
                return text_of(record.groups, TYPE_NAME) == type_name.text();
            })) {
            classes.push_back({"CLASS",
                               {type_name,
                                {2, class_name},
                                {3, "ObjectDBX Classes"},
                                {90, 0},
                                {WAS_PROXY, 0},
                                {281, 0}}});
        }
    }
    for (auto& [type, groups] : classes) {
        if (find_group(groups, INSTANCE_COUNT) != nullptr) continue;
        groups.insert(std::ranges::find(groups, WAS_PROXY, &DxfGroup::code), {INSTANCE_COUNT, 0});
    }
}

}  // namespace

void complete_objects(Drawing& drawing, Handles& handles) {
    Objects objects(drawing.objects, handles);
    objects.entry(Objects::ROOT, "ACAD_GROUP", new_dictionary());
    supply_layouts(objects, table_entries(drawing, "BLOCK_RECORD"), handles);

    constexpr int DEFAULT_LINE_WEIGHT = -3;
    const Groups layer_defaults = {{370, DEFAULT_LINE_WEIGHT},
                                   {390, normal_plot_style(objects)},
                                   {347, global_material(objects)}};
    for (auto& layer : table_entries(drawing, "LAYER")) {
        for (const auto& group : layer_defaults) add_if_missing(layer.groups, group);
    }
    complete_classes(drawing.classes);
}

}  // namespace velka::dxf
