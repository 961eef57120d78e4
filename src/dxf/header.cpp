#include "dxf/header.hpp"

#include <algorithm>

#include "dxf/guid.hpp"

namespace velka::dxf {
namespace {

constexpr std::string_view VERSION_2018 = "AC1032";

// A variable without a value here is worked out for each drawing.
const DxfRecord VARIABLES[] = {
    {"$ACADVER"},
    {"$ACADMAINTVER"},
    {"$DWGCODEPAGE", {{3, "ANSI_936"}}},
    {"$INSBASE", {{10, 0.0}, {20, 0.0}, {30, 0.0}}},
    {"$EXTMIN", {{10, 1e20}, {20, 1e20}, {30, 1e20}}},  // with the next: "not known"
    {"$EXTMAX", {{10, -1e20}, {20, -1e20}, {30, -1e20}}},
    {"$LIMMIN", {{10, 0.0}, {20, 0.0}}},
    {"$LIMMAX", {{10, 420.0}, {20, 297.0}}},
    {"$ORTHOMODE", {{70, 0}}},
    {"$REGENMODE", {{70, 1}}},
    {"$FILLMODE", {{70, 1}}},
    {"$QTEXTMODE", {{70, 0}}},
    {"$MIRRTEXT", {{70, 0}}},
    {"$LTSCALE", {{40, 1.0}}},
    {"$ATTMODE", {{70, 1}}},
    {"$TEXTSIZE", {{40, 2.5}}},
    {"$TRACEWID", {{40, 1.0}}},
    {"$TEXTSTYLE", {{7, "Standard"}}},
    {"$CLAYER", {{8, "0"}}},
    {"$CELTYPE", {{6, "ByLayer"}}},
    {"$CECOLOR", {{62, 256}}},
    {"$CELTSCALE", {{40, 1.0}}},
    {"$DIMSCALE", {{40, 1.0}}},
    {"$DIMASZ", {{40, 2.5}}},
    {"$DIMTXT", {{40, 2.5}}},
    {"$DIMSTYLE", {{2, "Standard"}}},
    {"$LUNITS", {{70, 2}}},
    {"$LUPREC", {{70, 4}}},
    {"$AUNITS", {{70, 0}}},
    {"$AUPREC", {{70, 2}}},
    {"$ANGBASE", {{50, 0.0}}},
    {"$ANGDIR", {{70, 0}}},
    {"$PDMODE", {{70, 0}}},
    {"$PDSIZE", {{40, 0.0}}},
    {"$PLINEWID", {{40, 0.0}}},
    {"$SPLINESEGS", {{70, 8}}},
    {"$HANDSEED"},
    {"$TILEMODE", {{70, 1}}},
    {"$PSLTSCALE", {{70, 1}}},
    {"$MEASUREMENT", {{70, 1}}},
    {"$CELWEIGHT", {{370, -1}}},
    {"$LWDISPLAY", {{290, 0}}},
    {"$INSUNITS", {{70, 0}}},
    {"$FINGERPRINTGUID"},
    {"$VERSIONGUID"},
    {"$EXTNAMES"},
    {"$PSTYLEMODE", {{290, 1}}},
};

std::string output_version(const Drawing& input) {
    const auto* const variable = find_variable(input, "$ACADVER");
    const auto version = variable != nullptr ? text_of(variable->groups, 1) : "";
    return std::string(version.starts_with("AC1") ? std::max(version, VERSION_2007) : VERSION_2007);
}

// The input's value group by group, so that a flat point of an old drawing gets its Z.
DxfRecord carried_over(DxfRecord variable, const Drawing& input) {
    if (const auto* const given = find_variable(input, variable.type)) {
        for (auto& group : variable.groups) {
            if (const auto* const value = find_group(given->groups, group.code)) group = *value;
        }
    }
    return variable;
}

}  // namespace

Records tiangong_header(const Drawing& input, std::string_view drawing_name,
                        std::string_view handle_seed) {
    const auto version = output_version(input);
    const GroupCode maintenance_code = version < VERSION_2018 ? 70 : 90;
    const std::string name(drawing_name);
    const DxfRecord own_values[] = {
        {"$ACADVER", {{1, version}}},
        carried_over({"$ACADMAINTVER", {{maintenance_code, 0}}}, input),
        {"$HANDSEED", {{HANDLE, std::string(handle_seed)}}},
        {"$FINGERPRINTGUID", {{2, tiangong_guid(name + "-fp")}}},
        {"$VERSIONGUID", {{2, tiangong_guid(name + "-ver")}}},
        {"$EXTNAMES", {{290, 1}}},
    };

    Records header;
    for (const auto& variable : VARIABLES) {
        const auto* const own = std::ranges::find(own_values, variable.type, &DxfRecord::type);
        header.push_back(own != std::end(own_values) ? *own : carried_over(variable, input));
    }
    return header;
}

}  // namespace velka::dxf
