// The coordinate page's two tabs of settings. Every change is saved at once.

import {
  ask, button, card, checkbox, field, h, invoke, note, numberInput, showStatus, textInput,
} from './ui.js';

const DEFAULT_PROFILE = '默认配置';
const CYCLE_KEYS = ['z', 'x', 'c', 'f'];
const CLICK_PAUSES = [
  ['delay', '点击间隔', '每次点击之前等待的秒数'],
  ['post_delay', '点击后延迟', '每次点击之后等待的秒数'],
  ['restore_delay', '归位延迟', '鼠标归位之前等待的秒数'],
];

async function save(command, args) {
  await invoke(command, args);
  showStatus('已保存');
}

const keyRow = (key, input) => h('label', { className: 'row' }, h('span', { className: 'key mono' }, key), input);

async function presetsCard() {
  const presets = {};
  let problem = null;
  try {
    Object.assign(presets, JSON.parse(await invoke('get_preset_texts')));
  } catch (error) {
    problem = h('div', { className: 'note error' }, `${error}；修改后将重写这个文件`);
  }
  const change = (digit) => (text) => {
    presets[digit] = text;
    return save('set_preset_texts', { content: JSON.stringify(presets, null, 2) });
  };
  return card('预设文本（中键 + 数字）', problem, [...'0123456789'].map((digit) =>
    keyRow(digit, textInput(presets[digit] ?? '', change(digit), { className: 'grow' }))));
}

function cyclesCard({ cycle_patterns: patterns }) {
  const change = (key) => (text) => {
    patterns[key] = text.split(/[,，]/).map((value) => value.trim()).filter(Boolean);
    return save('set_cycle_patterns', { patterns });
  };
  return card('循环数值',
    CYCLE_KEYS.map((key) =>
      keyRow(key.toUpperCase(), textInput(patterns[key]?.join(', ') ?? '', change(key), { className: 'grow mono' }))),
    note('在尺寸输入框里反复按这个键，依次填入这些数值。用逗号隔开。'));
}

export async function textsTab(profile) {
  const tabCount = numberInput(profile.preset_text_tab_count,
    (n) => save('set_preset_text_tab_count', { n }), { max: 10, step: 1 });
  return [h('div', { className: 'columns' },
    await presetsCard(),
    h('div', {}, cyclesCard(profile), card('输入预设文本时', field('Tab 次数', '按几次 Tab 到达名称栏', tabCount))))];
}

function clicksCard({ click_settings: settings }) {
  const change = (key) => (value) => save('set_click_settings', { settings: Object.assign(settings, { [key]: value }) });
  return card('点击',
    field('点击后鼠标归位', '把鼠标放回原来的位置', checkbox(settings.restore, change('restore'))),
    CLICK_PAUSES.map(([key, name, meaning]) => field(name, meaning, numberInput(settings[key], change(key)))));
}

const looksCard = (profile) => card('外观',
  field('输入框不透明度', '0.1 至 1',
    numberInput(profile.dialog_alpha, (alpha) => save('set_dialog_alpha', { alpha }), { min: 0.1, max: 1 })),
  field('标记大小', '捕获和测试时的标记，5 至 50 像素',
    numberInput(profile.marker_size, (size) => save('set_marker_size', { size }), { min: 5, max: 50, step: 1 })));

async function profilesCard(refresh) {
  const names = await invoke('list_profiles');
  const run = async (question, command, name, done) => {
    if (question && !await ask(question[0], h('div', {}, question[1]))) return;
    await invoke(command, { name });
    showStatus(done);
    await refresh();
  };
  const load = (name) => run(name !== DEFAULT_PROFILE && [`加载“${name}”？`, '当前的坐标和设置将被它替换。'],
    'load_profile', name, `已加载 ${name}`);
  const remove = (name) => run([`删除“${name}”？`, '删除后无法恢复。'], 'delete_profile', name, `已删除 ${name}`);
  const newName = textInput('', () => {}, { className: 'grow', placeholder: '新配置的名称', 'aria-label': '新配置的名称' });
  const saveAs = () => {
    const name = newName.value.trim();
    const taken = names.slice(1).some((other) => other.toLowerCase() === name.toLowerCase());
    return run(taken && [`覆盖“${name}”？`, '已有同名的配置。'], 'save_as_profile', name, `已另存为 ${name}`);
  };
  const clearAll = () => run(['清除全部坐标？', '所有坐标都需要重新捕获。'], 'clear_all_coordinates', undefined, '已清除全部坐标');

  return card('配置',
    names.map((name) => h('div', { className: 'row profile' },
      h('span', { className: 'grow ellipsis' }, name),
      button('加载', () => load(name), 'small'),
      name === DEFAULT_PROFILE
        ? button('保存', () => save('save_profile'), 'small')
        : button('删除', () => remove(name), 'small danger'))),
    h('div', { className: 'row' }, newName, button('另存为', saveAs)),
    h('div', { className: 'row' }, button('清除全部坐标', clearAll, 'danger')));
}

export async function settingsTab(profile, refresh) {
  return [h('div', { className: 'columns' },
    h('div', {}, clicksCard(profile), looksCard(profile)),
    await profilesCard(refresh))];
}
