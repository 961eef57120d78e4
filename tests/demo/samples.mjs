// A configuration that fits the stand-in target.

/** Buttons for its canvas: the coordinate's name, then the button's left and top. */
export const BUTTONS = [
  ['菜单_常用', 20, 8], ['菜单_板件', 200, 8], ['属性栏_柜体', 700, 8],
  ['板件_前板', 200, 40], ['板件_顶板', 200, 72], ['板件_背板', 200, 104], ['板件_底板', 200, 136],
  ['板件_左侧板', 200, 168], ['板件_右侧板', 200, 200],
  ['常用_加层板', 20, 40], ['常用_加立板', 20, 72], ['常用_删除', 20, 104],
];

export const COORDINATES = {
  ...Object.fromEntries(BUTTONS.map(([name, x, y]) => [name, [x + 80, y + 13]])),
  尺寸宽度: [780, 53], 尺寸高度: [780, 93], 尺寸深度: [780, 133], 柜体_应用: [780, 213],
};

const step = (type, description, members) => ({ type, ...members, window_title: '主窗口', description });
const click = (name) => step('click', `点击 ${name}`, { x: COORDINATES[name][0], y: COORDINATES[name][1] });
const input = (text) => step('input', `输入 ${text}`, { input_type: '先清空再输入', text });

const ACTIONS = [
  { name: '两块侧板', actions: ['菜单_板件', '板件_左侧板', '板件_右侧板'].map(click) },
  { name: '标准宽度', hotkey: 'f7', actions: [click('尺寸宽度'), input('800'), click('柜体_应用')] },
];

export function furnish(velka) {
  velka.writeJson('coordinates.json', { coordinates: COORDINATES });
  for (const action of ACTIONS) velka.writeJson(`actions/${action.name}.json`, action);
}
