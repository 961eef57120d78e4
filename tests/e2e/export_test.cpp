// What the target exports is converted when its export window closes.

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "os/test_link.hpp"
#include "os/window_info.hpp"
#include "tests/rig/rig.hpp"

namespace velka {
namespace {

constexpr auto EXPORT_WINDOW = "生成拆单数据";

// Whether a toast is up whose title and body hold all the parts.
bool shows_toast(std::initializer_list<std::string_view> parts) {
    return std::ranges::any_of(os::top_level_windows(), [&](HWND window) {
        const auto text = os::window_title(window);
        return IsWindowVisible(window) && os::window_class(window) == "VelkaToast" &&
               std::ranges::all_of(parts, [&](auto part) { return contains(text, part); });
    });
}

class Export : public testing::Test {
protected:
    // Leaves the export window open, and the watcher aware of it and of the order. Without the
    // order's folder the watcher looks into the watched folder and each folder in it.
    void begin_export(const Json& settings, bool with_order_folder = true) {
        velka_.write_json("dxf_config.json",
                          {{"enabled", true}, {"watch_dir", path_text(velka_ / "拆单")}});
        velka_.patch_json("dxf_config.json", settings);
        velka_.write_json("coordinates.json", {{"coordinates", {{"菜单_板件", {1, 1}}}}});
        fs::create_directories(velka_ / (with_order_folder ? "拆单/A123_衣柜" : "拆单"));
        ASSERT_NO_FATAL_FAILURE(start_exporting(with_order_folder));
    }

    // Starts the program anew, and opens the export window once the program follows the target.
    void start_exporting(bool with_order_folder = true) {
        desktop_.reset();
        desktop_.emplace(velka_.start_desktop());
        ASSERT_TRUE(desktop_->prints("绑定窗口"));
        rig::play("+Shift F4 -Shift");
        ASSERT_TRUE(desktop_->prints("文本调试已开启"));
        target_.open_dialog(EXPORT_WINDOW);
        ASSERT_TRUE(desktop_->prints("出现 → 启动监听"));
        if (with_order_folder) {
            ASSERT_TRUE(desktop_->prints("[DXF] 当前订单切换: "));
        }
    }

    rig::Installation velka_;
    rig::Target target_;
    std::optional<rig::Program> desktop_;
};

TEST_F(Export, ConvertsTheOrdersNewContainerAndNothingElse) {
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/昨天.dxfz");
    fs::last_write_time(velka_ / "拆单/A123_衣柜/昨天.dxfz",
                        fs::file_time_type::clock::now() - 24h);
    velka_.write("拆单/A123_衣柜/_中间DXF/旧.dxf", "left over");
    ASSERT_NO_FATAL_FAILURE(begin_export({{"output_dir", path_text(velka_ / "开料")}}));
    velka_.add_standin("export.dxfz", "拆单/B7_书柜/别的.dxfz");
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/-柜体 1.dxfz");
    target_.close_dialog(EXPORT_WINDOW);

    ASSERT_TRUE(desktop_->prints("（2 个文件）"));
    EXPECT_TRUE(contains(velka_.read("开料/A123_衣柜/-柜体 1/门/门板.dxf"), "侧板 3"));
    EXPECT_EQ(list_folder(velka_ / "开料").value().size(), 1U);
    EXPECT_EQ(list_folder(velka_ / "开料/A123_衣柜").value().size(), 1U);
    EXPECT_FALSE(path_exists(velka_ / "拆单/A123_衣柜/_中间DXF"));
    EXPECT_EQ(velka_.read("拆单/A123_衣柜/-柜体 1.dxfz"),
              read_file(rig::standin_file("export.dxfz")).value());
}

TEST_F(Export, ReportsADamagedContainerOnceAndTakesItsLateSuccessor) {
    ASSERT_NO_FATAL_FAILURE(begin_export({{"keep_intermediate_dxf", true}}));
    velka_.write("拆单/A123_衣柜/柜体.dxfz", "cut off");
    ASSERT_TRUE(desktop_->prints("[DXF] ❌"));
    target_.close_dialog(EXPORT_WINDOW);
    ASSERT_TRUE(desktop_->prints("[DXF] 进入追赶模式"));

    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    EXPECT_EQ(desktop_->count("[DXF] ❌"), 1);
    EXPECT_TRUE(is_file(velka_ / "拆单/A123_衣柜/_天工格式/柜体/侧板.dxf"));
    EXPECT_TRUE(is_file(velka_ / "拆单/A123_衣柜/_中间DXF/侧板.dxf"));
}

// The export window stays open, so that each new version is taken by the watcher's quick look.
TEST_F(Export, ADamagedDrawingCostsOnlyItselfAndADeletedPanelLeavesNoDrawing) {
    ASSERT_NO_FATAL_FAILURE(begin_export({{"output_dir", path_text(velka_ / "开料")}}));
    const auto output = [&](std::string_view drawing) {
        return "开料/A123_衣柜/柜体/" + std::string(drawing);
    };
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    const auto first_door = velka_.read(output("门/门板.dxf"));

    velka_.add_standin("export-damaged.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("（只转换了 1 个文件）"));
    EXPECT_EQ(desktop_->count("门/门板.dxf: CRC error"), 1);
    EXPECT_EQ(desktop_->count("抽屉.dxf: not a binary DXF"), 1);
    EXPECT_SOON(
        shows_toast({"DXF 部分转换失败：柜体.dxfz（已转换 1 个文件）", "门/门板.dxf: CRC error",
                     "抽屉.dxf: not a binary DXF", "\n输出目录中的 1 个旧图纸未清理"}));
    EXPECT_EQ(velka_.read(output("门/门板.dxf")), first_door);
    EXPECT_FALSE(path_exists(velka_ / output("抽屉.dxf")));

    // A damaged file of another kind costs no drawing, so the output is made whole.
    velka_.add_standin("export-one-panel-damaged-list.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(
        desktop_->prints("（1 个文件，图纸齐全）: unpack 失败（退出码 1）: 清单.txt: CRC error"));
    EXPECT_SOON(
        shows_toast({"DXF 转换完成，有文件损坏：柜体.dxfz\n图纸齐全：1 个文件，删除 1 个旧图纸\n",
                     "清单.txt: CRC error"}));
    EXPECT_TRUE(is_file(velka_ / output("侧板.dxf")));
    EXPECT_FALSE(path_exists(velka_ / output("门/门板.dxf")));

    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅", 2));
    velka_.add_standin("export-one-panel.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅", 3));
    EXPECT_SOON(shows_toast({"DXF 转换完成", "柜体.dxfz：1 个文件，删除 1 个旧图纸"}));
    EXPECT_TRUE(is_file(velka_ / output("侧板.dxf")));
    EXPECT_FALSE(path_exists(velka_ / output("门/门板.dxf")));
    EXPECT_EQ(desktop_->count("[DXF] ❌"), 1);
}

// The output folder holds drawings of other origin: some that were there before the first export,
// the operator's own, and a folder of those already cut. Only the drawing of the panel that the
// export dropped goes, though the program was started anew in between.
TEST_F(Export, AReExportRemovesOnlyTheDrawingsThatItsOwnEarlierRunsWrote) {
    const auto output = [](std::string_view drawing) {
        return "开料/A123_衣柜/柜体/" + std::string(drawing);
    };
    const auto drawn_by_hand = [&](std::string_view drawing) {
        velka_.write(output(drawing), "drawn by hand: " + std::string(drawing));
    };
    std::vector<std::string> kept = {"门板.dxf", "门/旧门板.dxf"};
    for (const auto& drawing : kept) drawn_by_hand(drawing);
    ASSERT_NO_FATAL_FAILURE(begin_export({{"output_dir", path_text(velka_ / "开料")}}));
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    EXPECT_SOON(shows_toast({"DXF 转换完成", "柜体.dxfz：2 个文件"}));
    EXPECT_EQ(desktop_->count("已删除"), 0);

    for (const auto* drawing : {"我的.dxf", "已切/侧板.dxf", "已切/门/门板.dxf"}) {
        drawn_by_hand(drawing);
        kept.emplace_back(drawing);
    }
    target_.close_dialog(EXPORT_WINDOW);
    ASSERT_TRUE(desktop_->prints("[DXF] 进入追赶模式"));
    ASSERT_NO_FATAL_FAILURE(start_exporting());
    velka_.add_standin("export-one-panel.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    EXPECT_SOON(shows_toast({"DXF 转换完成", "柜体.dxfz：1 个文件，删除 1 个旧图纸"}));
    EXPECT_FALSE(path_exists(velka_ / output("门/门板.dxf")));
    EXPECT_TRUE(contains(velka_.read(output("侧板.dxf")), "侧板 3"));
    for (const auto& drawing : kept) {
        EXPECT_EQ(velka_.read(output(drawing)), "drawn by hand: " + drawing) << drawing;
    }
}

// With the output folder set to the watched one, the whole order's container "B9_书柜.dxfz" has
// its output in the order's folder, where each cabinet's container has its own.
TEST_F(Export, AContainerLeavesTheOutputOfAnotherWithinItsOwnAlone) {
    ASSERT_NO_FATAL_FAILURE(begin_export({{"output_dir", path_text(velka_ / "拆单")}}, false));
    velka_.add_standin("export.dxfz", "拆单/B9_书柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    velka_.add_standin("export.dxfz", "拆单/B9_书柜.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅", 2));
    velka_.add_standin("export-one-panel.dxfz", "拆单/B9_书柜.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅", 3));
    EXPECT_SOON(shows_toast({"DXF 转换完成", "B9_书柜.dxfz：1 个文件，删除 1 个旧图纸"}));
    EXPECT_FALSE(path_exists(velka_ / "拆单/B9_书柜/门/门板.dxf"));
    EXPECT_TRUE(is_file(velka_ / "拆单/B9_书柜/侧板.dxf"));
    EXPECT_TRUE(is_file(velka_ / "拆单/B9_书柜/柜体/侧板.dxf"));
    EXPECT_TRUE(is_file(velka_ / "拆单/B9_书柜/柜体/门/门板.dxf"));
    EXPECT_TRUE(is_file(velka_ / "拆单/B9_书柜/柜体.dxfz"));
}

// Another program of the operator's swaps a link in place of the container's output folder while a
// conversion is under way, after the folders on the way were checked. The drawings that the export
// dropped are removed from the output folder that the operator chose, down through the folders of
// the order and the container, and a link on the way is refused: the drawing behind it, which has
// the name, size and time of the one recorded, stays.
TEST_F(Export, ALinkSwappedInPlaceOfTheOutputDuringAConversionAimsNoRemoval) {
    ASSERT_NO_FATAL_FAILURE(begin_export({{"output_dir", path_text(velka_ / "开料")}}));
    const auto output = velka_ / "开料/A123_衣柜/柜体";
    const auto elsewhere = velka_ / "别处";
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    fs::create_directories(elsewhere / to_path("门"));
    const auto door = to_path("门/门板.dxf");
    ASSERT_TRUE(CopyFileW((output / door).c_str(), (elsewhere / door).c_str(), FALSE));
    const auto victim = read_file(elsewhere / door).value();

    velka_.add_standin("export-one-panel.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_SOON(path_exists(velka_ / "拆单/A123_衣柜/_中间DXF"));
    ASSERT_TRUE(MoveFileW(output.c_str(), (velka_ / "开料/A123_衣柜/换走").c_str()));
    const os::TestLink swapped(output, elsewhere);
    ASSERT_TRUE(swapped.made());
    ASSERT_SOON(desktop_->count("[DXF] ✅") + desktop_->count("[DXF] ⚠️") +
                    desktop_->count("[DXF] ❌") ==
                2);

    EXPECT_TRUE(read_file(elsewhere / door).value_or("") == victim)
        << "the drawing behind the link";
    EXPECT_EQ(desktop_->count("已删除导出中已没有的图纸"), 0);
    EXPECT_GE(desktop_->count(path_text(output) + " 是链接，不经它写入或删除"), 1);
}

// Another program of the operator's puts a link where the cabinet's drawings go. What the operator
// chose as the output folder may be one, as for a folder on another drive.
TEST_F(Export, ALinkBelowTheChosenFoldersLeadsNoDrawingElsewhere) {
    fs::create_directories(velka_ / "别处");
    fs::create_directories(velka_ / "拆单/A123_衣柜/_天工格式");
    const os::TestLink planted(velka_ / "拆单/A123_衣柜/_天工格式/柜体", velka_ / "别处");
    ASSERT_TRUE(planted.made());
    ASSERT_NO_FATAL_FAILURE(begin_export({{"keep_intermediate_dxf", false}}));
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ❌"));
    const auto line =
        "输出目录经过链接，不经它写入: " + path_text(velka_ / "拆单/A123_衣柜/_天工格式/柜体");
    EXPECT_EQ(desktop_->count(line), 1);
    EXPECT_SOON(shows_toast({"DXF 转换失败：柜体.dxfz", line}));
    EXPECT_TRUE(list_folder(velka_ / "别处").value().empty());

    fs::create_directories(velka_ / "D盘/开料");
    const os::TestLink chosen(velka_ / "开料", velka_ / "D盘/开料");
    ASSERT_TRUE(chosen.made());
    velka_.patch_json("dxf_config.json", {{"output_dir", path_text(velka_ / "开料")}});
    target_.close_dialog(EXPORT_WINDOW);
    ASSERT_TRUE(desktop_->prints("[DXF] 进入追赶模式"));
    ASSERT_NO_FATAL_FAILURE(start_exporting());
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    EXPECT_TRUE(is_file(velka_ / "D盘/开料/A123_衣柜/柜体/门/门板.dxf"));
    // It lies in the configuration folder, which is held; the drawing that the export dropped
    // goes all the same.
    velka_.add_standin("export-one-panel.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅", 2));
    EXPECT_SOON(shows_toast({"DXF 转换完成", "柜体.dxfz：1 个文件，删除 1 个旧图纸"}));
    EXPECT_FALSE(path_exists(velka_ / "D盘/开料/A123_衣柜/柜体/门/门板.dxf"));
    EXPECT_TRUE(list_folder(velka_ / "别处").value().empty());
}

// CONFIG_DIR is a link that the operator chose, turned after the start to a folder that only an
// administrator may change. Elevated, as every program is under Wine, each conversion keeps its
// record in the folder chosen at the start, and the next one goes by it.
TEST_F(Export, AConfigDirTurnedToAFolderOnlyAdministratorsChangeGetsNoRecord) {
    const TestFolder outside;
    const auto chosen = outside / "配置";
    const auto locked = outside / "只读";
    fs::create_directories(locked);
    std::optional<os::TestLink> link(std::in_place, chosen, velka_.folder());
    ASSERT_TRUE(link->made());
    const ScopeExit restore([] { SetEnvironmentVariableW(L"CONFIG_DIR", nullptr); });
    SetEnvironmentVariableW(L"CONFIG_DIR", chosen.c_str());
    ASSERT_NO_FATAL_FAILURE(begin_export({{"output_dir", path_text(velka_ / "开料")}}));
    link.reset();
    link.emplace(chosen, locked);
    ASSERT_TRUE(link->made());
    const os::LockedFolder locked_config(locked);
    ASSERT_TRUE(locked_config.locked());

    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    EXPECT_EQ(names_in(locked), "");
    EXPECT_TRUE(velka_.read_json("dxf_outputs.json").is_object());
    velka_.add_standin("export-one-panel.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅", 2));
    EXPECT_SOON(shows_toast({"DXF 转换完成", "柜体.dxfz：1 个文件，删除 1 个旧图纸"}));
    EXPECT_FALSE(path_exists(velka_ / "开料/A123_衣柜/柜体/门/门板.dxf"));
    EXPECT_EQ(names_in(locked), "");
}

// Where users may add drawings but not delete those of others, as in a shared folder, another
// program of the operator's adds another user's drawing, of its size and time, to the record of
// the container's output. The next conversion removes only what the operator could have removed
// without elevation: the drawing that the export dropped goes, the other user's stays.
TEST_F(Export, AnOutputRecordRemovesOnlyWhatTheOperatorCouldHaveRemoved) {
    ASSERT_NO_FATAL_FAILURE(begin_export({{"output_dir", path_text(velka_ / "开料")}}));
    velka_.add_standin("export.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints("[DXF] ✅"));
    const auto theirs = velka_ / "开料/A123_衣柜/柜体/别人";
    const auto drawing = theirs / to_path("门板.dxf");
    fs::create_directories(theirs);
    ASSERT_TRUE(write_file(drawing, "another user's"));
    const ScopeExit restore([&] {
        if (os::take_back(theirs, velka_.folder())) {
            EXPECT_SOON(os::operator_may_write(theirs));
        }
    });
    ASSERT_TRUE(os::give_away(theirs));
    ASSERT_SOON(!os::operator_may_write(theirs));

    auto records = velka_.read_json("dxf_outputs.json");
    ASSERT_EQ(records.size(), 1U);
    WIN32_FILE_ATTRIBUTE_DATA found{};
    ASSERT_TRUE(GetFileAttributesExW(drawing.c_str(), GetFileExInfoStandard, &found));
    const auto changed = (std::int64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                         found.ftLastWriteTime.dwLowDateTime;
    records.begin().value()["drawings"].push_back(
        {{"name", "别人\\门板.dxf"}, {"size", found.nFileSizeLow}, {"changed", changed}});
    velka_.write_json("dxf_outputs.json", records);

    velka_.add_standin("export-one-panel.dxfz", "拆单/A123_衣柜/柜体.dxfz");
    ASSERT_TRUE(desktop_->prints(fmt::format("无法删除旧图纸 {}: {} 不提权时不可删除",
                                             path_text(drawing), path_text(drawing))));
    EXPECT_EQ(read_file(drawing).value_or(""), "another user's");
    EXPECT_FALSE(path_exists(velka_ / "开料/A123_衣柜/柜体/门/门板.dxf"));
    EXPECT_EQ(desktop_->count("已删除导出中已没有的图纸"), 1);
}

}  // namespace
}  // namespace velka
