#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

// Strict reading of a file that holds a record: one faulty field rejects all of it.
namespace velka::config {

// Like read_file, but bytes that are not UTF-8 are a failure too.
Result<std::string> read_text_file(const std::filesystem::path& path);

// JSON in which none of `fields` is given twice. "a.b" is the field b of the member a.
Result<Json> parse_record(std::string_view text, std::initializer_list<std::string_view> fields);

// The failure of a file that was read but is no such record.
Failure fail_to_parse(const std::filesystem::path& path, const CommonError& error);

// Takes fields out of an object and remembers the first fault.
class RecordReader {
public:
    explicit RecordReader(const Json& object);

    // An absent field leaves `value` as it is. `convert` gives nothing for a value that it refuses.
    template <typename T, typename Convert>
    void read(std::string_view key, T& value, Convert convert) {
        if (!object_.contains(key)) return;
        if (auto converted = convert(member(object_, key))) {
            value = std::move(*converted);
        } else {
            reject("invalid value for field", key);
        }
    }
    void require(std::string_view key);

    template <typename Record>
    Result<Record> finish(Record record) const {
        if (fault_) return fail(*fault_);
        return record;
    }

private:
    void reject(std::string_view fault, std::string_view key);

    const Json& object_;
    std::optional<CommonError> fault_;
};

std::optional<bool> as_bool(const Json& value);
std::optional<int> as_int(const Json& value);
std::optional<double> as_number(const Json& value);
std::optional<std::string> as_text(const Json& value);
std::optional<Json> as_array(const Json& value);
std::optional<Json> as_object(const Json& value);

// An object all of whose values `Convert` accepts.
template <typename Map, auto Convert>
std::optional<Map> as_map(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    Map map;
    for (const auto& [key, value] : object.items()) {
        auto converted = Convert(value);
        if (!converted) return std::nullopt;
        map[key] = std::move(*converted);
    }
    return map;
}

}  // namespace velka::config
