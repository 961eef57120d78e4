#include "base/json.hpp"
#include "config/settings.hpp"

namespace velka::config {
namespace {

// In the order in which it is written. Times are in seconds.
constexpr std::string_view DEFAULT_SETTINGS = R"json({
  "全局设置": {
    "鼠标状态监听间隔": 0.04,
    "左键双击粘贴间隔": 0.2,
    "左键长按阈值": 0.3,
    "左键时间阈值": 0.1,
    "子窗口监控间隔": 0.2,
    "热键监控线程间隔": 0.2,
    "加速窗口速度倍率": 20,
    "右键回车延迟": 0.04,
    "右键回车方式": "模拟按键",
    "UIA控件检测器": "辅助库",
    "互动窗口输入点击": "内置",
    "启用右键回车功能": true,
    "拦截物理鼠标功能": false,
    "前板背板双功能": false,
    "自动切换大写": true,
    "窗口外大写状态": true,
    "搜索窗口下拉列表": true,
    "板件属性窗口居中": true,
    "启用中键模式功能": false,
    "中键时间阈值": 10,
    "中键模式按键阈值": 0.2,
    "X2长按阈值": 0.2,
    "X2按钮功能": "中键模式",
    "子窗口查找方式": "辅助库",
    "子窗口激活方式": "辅助库",
    "主窗口监控模式": "内置"
  },
  "特殊窗口配置": {
    "特殊窗口标题": [
      "XamlExplorerHostIslandWindow", "ForegroundStaging", "Qt51514QWindowToolSaveBits", "打开",
      "另存为"
    ]
  },
  "排除窗口配置": {
    "排除窗口标题": [
      "AutoCAD", "Autodesk", ".dxf", "板式家具生产软件", "Velka设计拆单软件", "系统设置",
      "生成缩略图"
    ]
  },
  "Capslock窗口配置": {
    "Capslock窗口标题": [
      "AfxMDIFrame140u", "家具库", "订单信息", "板件属性", "修改板件属性", "打开", "另存为"
    ]
  },
  "速度窗口配置": {
    "速度窗口标题": [
      "更新孔槽", "手机分享", "检查板件的尺寸是否有效", "导出 Excel 物料清单"
    ]
  },
  "主窗口配置": {
    "主窗口标题列表": [
      "Velka", "Zorvik"
    ]
  },
  "双功能热键": {
    "f1": "坐标捕获/快速执行",
    "=": "输入框自动计算(等号)",
    "`": "计算器/自动计算(反引号)",
    "f4": "打开坐标窗口"
  },
  "基础功能": {
    "esc": "关闭窗口/删除操作",
    "f2": "打开动作库",
    "f3": "打开动作窗口",
    "ctrl+~": "清空命令历史",
    "shift+z": "对齐对话框",
    "tab": "自动全选"
  },
  "系统控制": {
    "shift+f1": "文本编辑检测",
    "shift+f2": "切换大写检查",
    "shift+f3": "切换调试模式",
    "shift+f4": "切换文本调试",
    "shift+f12": "切换点击方式",
    "shift+f11": "检查系统状态",
    "shift+1": "切换监控模式",
    "shift+2": "打开热键配置窗口",
    "shift+3": "打开设置窗口",
    "shift+4": "切换窗口外大写状态",
    "shift+5": "清理计算器"
  },
  "核心功能": {
    "q": "板件/前板",
    "w": "板件/顶板",
    "e": "板件/背板",
    "s": "板件/底板",
    "a": "板件/左侧板",
    "d": "板件/右侧板",
    "z": "常用/加层板",
    "x": "常用/加立板",
    "c": "常用/自定义",
    "f": "常用/隐藏门",
    "r": "常用/衣通",
    "f10": "设置变速倍率",
    "f11": "切换自动大写功能",
    "f12": "切换左键双击/长按功能",
    "o": "抽屉开合",
    "p": "门板开合",
    "l": "同时开合",
    "left+q": "空间/前基准",
    "left+w": "空间/上空",
    "left+e": "空间/后基准",
    "left+s": "空间/下空",
    "left+a": "空间/左空",
    "left+d": "空间/右空",
    "left+z": "板件/左右侧板",
    "left+x": "板件/顶底板",
    "left+c": "常用/抽屉",
    "left+f": "板件/偏移",
    "left+alt": "板件/修改属性",
    "right+q": "板件/缩进",
    "right+w": "板件/上延",
    "right+e": "板件/后延",
    "right+s": "板件/下延",
    "right+a": "板件/左延",
    "right+d": "板件/右延",
    "right+z": "板件/批量修改属性",
    "right+x": "常用/更新",
    "right+c": "常用/门",
    "right+f": "板件/多选偏移",
    "right+alt": "板件/编辑形状",
    "middle+0": "文本0",
    "middle+1": "文本1",
    "middle+2": "文本2",
    "middle+3": "文本3",
    "middle+4": "文本4",
    "middle+5": "文本5",
    "middle+6": "文本6",
    "middle+7": "文本7",
    "middle+8": "文本8",
    "middle+9": "文本9",
    "middle+q": "柜体/板厚",
    "middle+w": "柜体/背厚",
    "middle+a": "柜体/宽度",
    "middle+s": "柜体/深度",
    "middle+d": "柜体/高度",
    "middle+f": "显示/隐蔽孔槽",
    "middle+z": "板件纹理",
    "middle+x": "柜体纹理",
    "middle+c": "场景纹理",
    "middle+alt": "预设文本",
    "win+q": "板件/缩进",
    "win+w": "板件/上延",
    "win+e": "板件/后延",
    "win+s": "板件/下延",
    "win+a": "板件/左延",
    "win+d": "板件/右延",
    "win+z": "板件/批量修改属性",
    "win+x": "常用/更新",
    "win+c": "常用/门",
    "win+f": "板件/多选偏移",
    "win+alt": "板件/编辑形状"
  }
})json";

}  // namespace

Json default_settings() {
    return parse_json(DEFAULT_SETTINGS).value();
}

}  // namespace velka::config
