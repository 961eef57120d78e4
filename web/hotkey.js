// The hotkey page. It collects edits, and on saving lays them over the file as it is by then, so
// that what it does not know, and what was changed elsewhere in the meantime, survives.

import { CATEGORIES, OTHER_FUNCTIONS, SETTINGS, WINDOW_LISTS } from './hotkey_settings.js';
import { canonicalHotkey, hotkeyInput } from './hotkey_text.js';
import {
  ask, button, byId, card, checkbox, choices, field, h, invoke, makeTabs, note, numberInput,
  rememberPlace, reporting, showStatus, start, textInput,
} from './ui.js';

const GLOBALS = '全局设置';
const LISTS = '窗口列表';

let defaults;
let loaded;
let selectTab;
const editedMembers = {}; // by section
const editedCategories = new Map(); // to their [hotkey, function] rows

const isObject = (value) => value?.constructor === Object;
const sectionOf = (settings, name) => (isObject(settings[name]) ? settings[name] : {});

// Numbers keep their spelling: 20.0 is not 20 to every reader, and long integers would be rounded.
function parseSettings(text) {
  const settings = JSON.parse(text, (_, value, context) =>
    typeof value === 'number' && context && context.source !== String(value) ? JSON.rawJSON(context.source) : value);
  if (!isObject(settings)) throw '内容不是 JSON 对象';
  return settings;
}

/** A member as the controls show it: the edit, else the file's if it has the default's type. */
function valueOf(section, key) {
  const stored = editedMembers[section]?.[key] ?? sectionOf(loaded, section)[key];
  const value = stored?.rawJSON ? Number(stored.rawJSON) : stored;
  return value?.constructor === defaults[section][key].constructor ? value : defaults[section][key];
}

const editor = (section, key) => (value) => ((editedMembers[section] ??= {})[key] = value);

const bindingsIn = (settings, category) =>
  Object.entries(sectionOf(settings, category)).filter(([, name]) => typeof name === 'string');

// --- The tabs

function settingControl(key, options) {
  const value = valueOf(GLOBALS, key);
  const edit = editor(GLOBALS, key);
  if (options) return choices(key, options, value, edit);
  return typeof value === 'boolean' ? checkbox(value, edit) : numberInput(value, edit);
}

function globalsTab() {
  const cards = Object.entries(SETTINGS).map(([group, rows]) =>
    card(group, rows.map(([key, meaning, options]) => field(key, meaning, settingControl(key, options)))));
  return [h('div', { className: 'columns' }, h('div', {}, cards.slice(0, 2)), h('div', {}, cards.slice(2)))];
}

function listsTab() {
  const listCard = ([section, key, meaning]) => card(key, note(`${meaning}。每行一项。`),
    h('div', { className: 'row' }, h('textarea', {
      rows: 5, spellcheck: false, 'aria-label': key, value: valueOf(section, key).join('\n'),
      onchange: ({ target }) => editor(section, key)(target.value.split('\n').map((line) => line.trim()).filter(Boolean)),
    })));
  return [h('div', { className: 'columns' }, WINDOW_LISTS.map(listCard))];
}

function categoryTab(category) {
  const rows = editedCategories.get(category) ?? bindingsIn(loaded, category);
  const list = h('div', { className: 'card bindings' });
  const change = (edit) => (value) => {
    edit(value);
    editedCategories.set(category, rows);
  };
  const addRow = (row) => {
    const remove = () => {
      rows.splice(rows.indexOf(row), 1);
      element.remove();
    };
    const element = h('div', { className: 'row binding' },
      hotkeyInput(row[0], change((hotkey) => (row[0] = hotkey))),
      textInput(row[1], change((name) => (row[1] = name.trim())),
        { className: 'grow', list: 'functions', placeholder: '功能', 'aria-label': '功能' }),
      button('删除', change(remove), 'small danger'));
    return list.appendChild(element);
  };
  const addEmpty = () => {
    rows.push(['', '']);
    addRow(rows.at(-1)).querySelector('input').focus();
  };
  rows.forEach(addRow);
  return [
    h('div', { className: 'bar above-list' },
      h('div', { className: 'grow' }, note('直接输入热键，如 ctrl+k、left+q（按住左键再按 Q），或点“按键”后按下它。')),
      button('添加热键', addEmpty)),
    list,
  ];
}

function showTab(name) {
  const tab = { [GLOBALS]: globalsTab, [LISTS]: listsTab }[name] ?? categoryTab;
  byId('content').replaceChildren(...tab(name));
}

// --- Saving

function problemsOf(rows) {
  const spellings = rows.map(([hotkey]) => canonicalHotkey(hotkey));
  return rows.map(([hotkey, name], at) => {
    if (!hotkey && !name) return null;
    if (!spellings[at]) return `无法识别热键“${hotkey}”`;
    if (spellings.indexOf(spellings[at]) !== spellings.lastIndexOf(spellings[at])) return `热键 ${hotkey} 重复`;
    return name ? null : `热键 ${hotkey} 没有功能`;
  });
}

/** Throws the first problem, after showing where it is. */
async function checkBindings() {
  for (const [category, rows] of editedCategories) {
    const problems = problemsOf(rows);
    const first = problems.findIndex(Boolean);
    if (first < 0) continue;
    await selectTab(category);
    const inputs = document.querySelectorAll('.hotkey-field');
    inputs.forEach((input, at) => (input.ariaInvalid = Boolean(problems[at])));
    inputs[first].focus();
    throw `${category}：${problems[first]}，未保存`;
  }
}

const readFile = async () => parseSettings(await invoke('get_hotkeys'));

async function editedText() {
  await checkBindings();
  const settings = await readFile().catch(() => loaded);
  for (const [section, members] of Object.entries(editedMembers)) {
    settings[section] = { ...sectionOf(settings, section), ...members };
  }
  for (const [category, rows] of editedCategories) {
    const unknown = Object.entries(sectionOf(settings, category)).filter(([, name]) => typeof name !== 'string');
    settings[category] = Object.fromEntries([...unknown, ...rows.filter(([hotkey]) => hotkey)]);
  }
  return JSON.stringify(settings, null, 2);
}

async function restoreDefaults() {
  if (!await ask('恢复默认？', h('div', {}, '全部设置、窗口列表和热键都换成默认值，保存后生效。'))) return;
  for (const [section, members] of Object.entries(defaults)) {
    if (CATEGORIES.includes(section)) editedCategories.set(section, bindingsIn(defaults, section));
    else editedMembers[section] = { ...members };
  }
  await selectTab(GLOBALS);
  showStatus('已换成默认值，尚未保存');
}

async function exportFile() {
  const path = await invoke('export_hotkeys', { content: await editedText() });
  if (path) showStatus(`已导出到 ${path}`);
}

start(async () => {
  const savePlace = rememberPlace('hotkey_config');
  const close = () => savePlace().then(() => invoke('close_hotkey_window'));
  byId('cancel').onclick = reporting(close);
  byId('defaults').onclick = reporting(restoreDefaults);
  byId('export').onclick = reporting(exportFile);
  byId('save').onclick = reporting(async () => {
    await invoke('save_hotkeys', { content: await editedText() });
    await close();
  });

  defaults = JSON.parse(await invoke('get_hotkeys_default'));
  loaded = await readFile().catch((error) => {
    showStatus(`hotkeys.json 无法使用（${error}）。这里是默认值，保存将覆盖原文件。`, true);
    return structuredClone(defaults);
  });
  const functions = CATEGORIES.flatMap((category) => Object.values(defaults[category]));
  byId('functions').append(...[...new Set([...functions, ...OTHER_FUNCTIONS])].map((value) => h('option', { value })));
  selectTab = makeTabs([GLOBALS, ...CATEGORIES, LISTS], showTab);
  await selectTab(GLOBALS);
});
