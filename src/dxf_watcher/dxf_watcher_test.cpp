/*
 * Exercises how the converter's error lines, the settings, the output paths, the output records
 * and the watcher behave, on real files in temporary folders. The record tests share a fixture
 * that writes drawings and hands back their versions, which then go through settle_output in
 * successive runs, each run taking the record of the one before. The watcher tests start real
 * threads, so what they expect depends on file handles being closed and on pauses in the stated
 * order.
 */
#include <gmock/gmock.h>

#include "base/json.hpp"
#include "base/test_folder.hpp"
#include "dxf_watcher/converter.hpp"
#include "dxf_watcher/output_record.hpp"
#include "dxf_watcher/watcher.hpp"

namespace velka::dxf_watcher {
namespace {

TEST(Converter, TellsADamagedDrawingFromAnotherDamagedFile) {
    // The flag is true only for a failed file that is no drawing. A line that names no file at
    // all, such as the last one, counts as false, like a failed drawing.
    const std::pair<std::string_view, bool> cases[] = {
        {"[failed] 清单.txt: CRC error at offset 800", true},
        {"[failed] 门/门板.dxf: CRC error at offset 13596", false},
        {"[failed] 门板.DXF: not a binary DXF", false},
        // Windows writes these names as "门板.dxf".
        {"[failed] 门板.dxf.: CRC error at offset 20", false},
        {"[failed] 门板.dxf : CRC error at offset 20", false},
        {"[failed] 门板.dxf. . : CRC error at offset 20", false},
        {"unpack: cannot read the container", false},
    };
    for (const auto& [line, other] : cases) EXPECT_EQ(names_other_file(line), other) << line;
}

TEST(DxfConfig, TakesDefaultsForWhatIsAbsentAndRefusesWrongTypes) {
    // The unknown key "other" is passed over, and absent settings keep their defaults, among them
    // a trigger title that the next check relies on.
    const auto config = parse_dxf_config({{"watch_dir", "D:\\拆单"}, {"other", 1}}).value();
    EXPECT_EQ(config.watch_dir, "D:\\拆单");
    EXPECT_TRUE(title_matches_trigger("正在执行…", config.trigger_window_title));
    // Blank entries of the comma-separated list must not count, because an empty text is contained
    // in any title and would make each window a trigger.
    EXPECT_FALSE(title_matches_trigger("板件属性", " , ,执行"));
    // A value of the wrong type refuses the whole configuration instead of falling back to the
    // default for that one setting.
    EXPECT_FALSE(parse_dxf_config({{"enabled", "yes"}}));
    EXPECT_FALSE(parse_dxf_config(Json::array()));
}

TEST(DxfConfig, ComesFromTheTargetsSettings) {
    const TestFolder folder;
    // Without the settings file there is no folder to report, which is a normal answer and no
    // failure.
    EXPECT_FALSE(read_target_dxf_dir(folder.path()));
    ASSERT_TRUE(create_folders(folder / "Config"));
    // The file starts with a UTF-8 byte order mark, nests the element two levels deep, pads its
    // text with spaces and escapes the ampersand; the result must show none of this.
    ASSERT_TRUE(write_file(
        folder / "Config/SysSettings.xml",
        "\xEF\xBB\xBF<a><b><FileDataDxfLocation> D:\\甲&amp;乙 </FileDataDxfLocation></b></a>"));
    EXPECT_EQ(read_target_dxf_dir(folder.path()), "D:\\甲&乙");
}

// The cases cover a dot inside the name, mixed and trailing separators, containers outside the
// watched folder on the same and on another drive, a network path and an empty output folder. For
// "...dxfz" the stem is "..", which would climb out of the output folder, so "unknown" takes its
// place.
TEST(Exports, OutputMirrorsThePathBelowTheWatchedFolder) {
    const struct {
        std::string watch_dir, output_dir, container, expected;
    } cases[] = {
        {R"(D:\in)", R"(E:\out)", R"(D:\in\A1_柜\门.v2.dxfz)", R"(E:\out\A1_柜\门.v2)"},
        {"D:/in/", R"(E:\out\)", R"(D:\in\门.dxfz)", R"(E:\out\门)"},
        {R"(D:\in)", R"(E:\out)", R"(D:\elsewhere\门.dxfz)", R"(E:\out\门)"},
        {R"(D:\in)", R"(E:\out)", R"(C:\in\x\门.dxfz)", R"(E:\out\门)"},
        {R"(D:\in)", R"(E:\out)", R"(D:\in\...dxfz)", R"(E:\out\unknown)"},
        {R"(\\nas\in)", R"(\\nas\out)", R"(\\nas\in\A1\门.dxfz)", R"(\\nas\out\A1\门)"},
        {R"(D:\in)", "", R"(D:\in\A1\门.dxfz)", R"(D:\in\A1\_天工格式\门)"},
    };
    for (const auto& c : cases) {
        const DxfConfig config{.watch_dir = c.watch_dir, .output_dir = c.output_dir};
        EXPECT_EQ(path_text(output_folder(config, to_path(c.container))), c.expected);
    }
}

TEST(Exports, AnOrderFolderIsFoundWhereItIsMostLikely) {
    const TestFolder folder;
    ASSERT_TRUE(create_folders(folder / "XA1_柜"));
    // "XA1_柜" contains the wanted name but does not begin with it, so it is no match.
    EXPECT_FALSE(find_order_folder(folder / "A1_柜"));
    // The folders pile up from the weakest match to the best: a neighbour with a longer name, the
    // exact name one level deeper, then the expected path itself. Each round therefore also shows
    // that the new folder wins over those already there.
    for (const auto* better : {"A1_柜(2)", "十二月/A1_柜", "A1_柜"}) {
        ASSERT_TRUE(create_folders(folder / better));
        EXPECT_EQ(find_order_folder(folder / "A1_柜"), folder / better);
    }
}

class OutputRecords : public testing::Test {
protected:
    // Writes the drawings below the output folder and gives what was written.
    std::vector<FileVersion> write(std::initializer_list<std::string_view> drawings,
                                   std::string_view bytes = "drawing") const {
        std::vector<FileVersion> written;
        for (const auto drawing : drawings) {
            EXPECT_TRUE(create_folders(at(drawing).parent_path()));
            EXPECT_TRUE(write_file(at(drawing), bytes));
            // The version is read back from the disk after the write, since settle_output later
            // compares this size and time stamp with what it finds there.
            written.push_back(file_version(at(drawing)).value());
        }
        return written;
    }

    [[nodiscard]] fs::path at(std::string_view drawing) const {
        // Native separators make these paths agree with the ones that file_version gives.
        return (output_ / to_path(drawing)).make_preferred();
    }

    [[nodiscard]] std::vector<std::string> names(const OutputRecord& record) const {
        std::vector<std::string> names;
        names.reserve(record.drawings.size());
        for (const auto& drawing : record.drawings) names.push_back(path_text(drawing.name));
        return names;
    }

    // Must stay declared before output_, which is initialised from it.
    const TestFolder folder_;
    const fs::path output_ = folder_ / "开料/柜体";
};

TEST_F(OutputRecords, AFullRunRemovesOnlyWhatEarlierRunsWroteAndNobodyChangedSince) {
    // With no earlier record there is nothing to compare, so the first run removes nothing and
    // just records its four drawings.
    const auto first =
        settle_output(std::nullopt, output_, output_,
                      write({"侧板.dxf", "门/门板.dxf", "抽屉.dxf", "背板.dxf"}), true);
    EXPECT_EQ(first.removed, 0);
    // Neither of these is in the record. The second shares its file name with a recorded drawing
    // but lies under another relative path, so it must not be mistaken for it.
    write({"我的.dxf", "已切/门/门板.dxf"});
    // The new text has 23 bytes where the recorded drawing has 7, so the change shows in the size
    // even if both writes got the same time stamp.
    write({"抽屉.dxf"}, "changed by the operator");

    // Of the three recorded drawings that this run did not write, "抽屉.dxf" was changed and drops
    // out of the record; the other two stay on the disk and recorded, hence 2 left.
    auto partial = settle_output(first.record, output_, output_, write({"侧板.dxf"}), false);
    EXPECT_EQ(partial.removed, 0);
    EXPECT_EQ(partial.left, 2);
    EXPECT_EQ(names(partial.record),
              (std::vector<std::string>{"侧板.dxf", R"(门\门板.dxf)", "背板.dxf"}));

    // Another program has one open, so that it cannot be removed yet.
    auto opened = open_file(at("背板.dxf"));
    ASSERT_TRUE(opened);
    // Now all drawings count as converted, so both outdated ones are due: "门板.dxf" goes, while the
    // open "背板.dxf" becomes a problem and stays recorded.
    const auto blocked = settle_output(partial.record, output_, output_, write({"侧板.dxf"}), true);
    EXPECT_EQ(blocked.removed, 1);
    ASSERT_EQ(blocked.problems.size(), 1U);
    EXPECT_THAT(blocked.problems[0], testing::HasSubstr("背板.dxf"));
    EXPECT_FALSE(path_exists(at("门/门板.dxf")));
    // Closing the file lets the next run succeed with the removal that the record carried over.
    opened->reset();

    const auto full = settle_output(blocked.record, output_, output_, write({"侧板.dxf"}), true);
    EXPECT_EQ(full.removed, 1);
    EXPECT_TRUE(full.problems.empty());
    EXPECT_EQ(names(full.record), std::vector<std::string>{"侧板.dxf"});
    EXPECT_FALSE(path_exists(at("背板.dxf")));
    // In this order: written again, changed by the operator, never recorded, and of a recorded
    // file name in another folder.
    for (const auto* kept : {"侧板.dxf", "抽屉.dxf", "我的.dxf", "已切/门/门板.dxf"}) {
        EXPECT_TRUE(is_file(at(kept))) << kept;
    }
}

TEST_F(OutputRecords, ARecordOfAnotherFolderRemovesNothing) {
    auto earlier =
        settle_output(std::nullopt, output_, output_, write({"侧板.dxf", "门板.dxf"}), true);
    // Only the recorded folder is altered; the drawings still match the disk, so nothing but the
    // comparison of folders protects "门板.dxf".
    earlier.record.output = folder_ / "开料/柜体2";
    const auto settled = settle_output(earlier.record, output_, output_, write({"侧板.dxf"}), true);
    EXPECT_EQ(settled.removed, 0);
    EXPECT_TRUE(is_file(at("门板.dxf")));
    EXPECT_EQ(names(settled.record), std::vector<std::string>{"侧板.dxf"});
}

TEST_F(OutputRecords, ADamagedRecordCostsOnlyItsOwnContainer) {
    const auto config = folder_.path();
    const auto record =
        settle_output(std::nullopt, output_, output_, write({"门/门板.dxf"}), true).record;
    // A container without a record loads as nothing, even before the file exists.
    EXPECT_FALSE(load_output_record(config, folder_ / "拆单/柜体.dxfz"));
    ASSERT_TRUE(store_output_record(config, folder_ / "拆单/柜体.dxfz", record));
    ASSERT_TRUE(store_output_record(config, folder_ / "拆单/抽屉.dxfz", record));

    auto records = read_json_file(config / "dxf_outputs.json").value();
    ASSERT_EQ(records.size(), 2U);
    // The object keeps its entries in the order in which they were stored, so the first is that of
    // "柜体.dxfz".
    const auto damaged = records.begin().key();
    // A path that climbs out, an absolute path, a file that is no drawing and an empty name: each
    // must make the record unreadable.
    for (const auto* name : {"..\\..\\hotkeys.json", "C:\\门板.dxf", "门板.txt", ""}) {
        records[damaged]["drawings"][0]["name"] = name;
        ASSERT_TRUE(write_json_file(config / "dxf_outputs.json", records));
        EXPECT_FALSE(load_output_record(config, folder_ / "拆单/柜体.dxfz")) << name;
    }
    records[damaged]["drawings"][0]["size"] = -1;
    ASSERT_TRUE(write_json_file(config / "dxf_outputs.json", records));
    EXPECT_FALSE(load_output_record(config, folder_ / "拆单/柜体.dxfz"));

    // Windows takes these for the same name as the container's.
    const auto good = load_output_record(config, folder_ / "拆单/抽屉.DXFZ.");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->output, record.output);
    EXPECT_EQ(names(*good), names(record));
    EXPECT_EQ(good->drawings[0].changed, record.drawings[0].changed);
    // Storing for a third container rewrites the whole file, yet must carry over the good entry
    // and also leave the damaged one as it was.
    ASSERT_TRUE(store_output_record(config, folder_ / "拆单/背板.dxfz", record));
    EXPECT_TRUE(load_output_record(config, folder_ / "拆单/抽屉.dxfz"));
    EXPECT_EQ(read_json_file(config / "dxf_outputs.json").value()[damaged]["drawings"][0]["size"],
              -1);

    // With the file itself cut off, all records are gone; the next store begins a new file rather
    // than failing.
    ASSERT_TRUE(write_file(config / "dxf_outputs.json", "{\"cut off"));
    EXPECT_FALSE(load_output_record(config, folder_ / "拆单/抽屉.dxfz"));
    ASSERT_TRUE(store_output_record(config, folder_ / "拆单/抽屉.dxfz", record));
    EXPECT_TRUE(load_output_record(config, folder_ / "拆单/抽屉.dxfz"));
}

// No converter lies beside this program, so every conversion fails.
TEST(Watcher, TakesEachFinishedVersionOfAContainerOnce) {
    const TestFolder folder;
    const auto watcher = DxfWatcher::start(folder.path(), [](const auto&) {});
    // The automatic scans are not switched on here; scan_now works regardless of that setting.
    ASSERT_TRUE(watcher->set_config({.watch_dir = path_text(folder.path())}));
    ASSERT_TRUE(create_folders(folder / "A1_柜"));
    // While this handle is open for writing, the container counts as unfinished and is skipped
    // without being marked as processed.
    auto export_in_progress = open_to_write(folder / "A1_柜/门.DXFZ");
    EXPECT_TRUE(watcher->scan_now().empty());

    export_in_progress.reset();
    const auto results = watcher->scan_now();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_FALSE(results[0].ok());
    // The failed conversion is not repeated, because the version was marked as processed before it
    // began.
    EXPECT_TRUE(watcher->scan_now().empty());

    // The file grows from 0 to 5 bytes, which makes it another version whatever its time stamp
    // says.
    ASSERT_TRUE(write_file(folder / "A1_柜/门.DXFZ", "again"));
    EXPECT_EQ(watcher->scan_now().size(), 1U);
    watcher->clear_processed();
    EXPECT_EQ(watcher->scan_now().size(), 1U);
}

TEST(Watcher, KeepsAnExportWhoseWindowReturnsBehindItsProgressWindow) {
    // Longer than the watcher looks back from the appearance of a window.
    constexpr auto EXPORT_LENGTH = 2500ms;
    const TestFolder folder;
    const auto results = make_channel<DxfConvertResult>();
    // The notifier runs on a thread of the watcher, so the result travels back to the test through
    // a channel.
    const auto watcher = DxfWatcher::start(
        folder.path(), [sender = results.sender](const auto& result) { sender.send(result); });
    ASSERT_TRUE(watcher->set_config({.enabled = true, .watch_dir = path_text(folder.path())}));

    watcher->on_window_appeared("生成拆单数据");
    watcher->on_window_appeared("正在执行");
    auto export_in_progress = open_to_write(folder / "门.dxfz");
    sleep_for(EXPORT_LENGTH);
    // From here the close scan is pending, which must keep the trigger time of the first
    // appearance. Set anew, it would lie 2 s before now, about 0.5 s after the container was
    // stamped, and the container would be missed.
    watcher->on_window_closed("正在执行");
    watcher->on_window_appeared("生成拆单数据");
    sleep_for(100ms);  // a scan that began before the return must not be the one to take it
    export_in_progress.reset();
    // Returns as soon as a result arrives; the 30 s only limit how long a failing test waits.
    EXPECT_TRUE(results.receiver.receive_for(30s));
}

}  // namespace
}  // namespace velka::dxf_watcher
