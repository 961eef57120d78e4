// The coordinate page: one tab for each group of named coordinates, and two of settings.

import { settingsTab, textsTab } from './coord_settings.js';
import {
  button, byId, h, invoke, listen, makeTabs, note, reporting, showStatus, start, textInput,
} from './ui.js';

const SETTINGS_TABS = new Map([['文本', textsTab], ['设置', settingsTab]]);
const ON_TOP_INTERVAL_MS = 5000;
// For the target to come to the front, and then for the hint to appear.
const ACTIVATION_PAUSE_MS = 80;
const HINT_PAUSE_MS = 60;
const ECHO_MS = 700;

let rows = []; // of the tab in view
let current = null; // the row that F1 captures
let automatic = false;
// The list is drawn from the profile as it was when the tab was asked for. A capture or an edit made
// meanwhile, on a row of the list it replaces, goes to the row of that name once it is drawn.
let drawing = Promise.resolve();

async function drawn() {
  for (let last; last !== drawing;) {
    last = drawing;
    await last.catch(() => {});
  }
}

async function rowNamed(name) {
  await drawn();
  return rows.find((row) => row.name === name);
}

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

function setCurrent(row) {
  current = row;
  for (const other of rows) other.element.ariaCurrent = other === row;
  row?.element.scrollIntoView({ block: 'nearest' });
}

// --- Capturing

async function findTarget() {
  showStatus(`目标窗口：${await invoke('find_target')}`);
}

async function beginCapture(name) {
  const row = await rowNamed(name);
  if (!row) return;
  await findTarget();
  setCurrent(row);
  await invoke('activate_target');
  showStatus(`把鼠标移到${row.description}上，按 F1 捕获；Esc 取消`);
}

async function beginAutomatic() {
  await drawn();
  await beginCapture((current ?? rows[0]).name);
  automatic = true;
  try {
    await sleep(ACTIVATION_PAUSE_MS);
    // The operator may be quicker than these pauses.
    if (automatic) await invoke('show_hint', { text: current.name });
    await sleep(HINT_PAUSE_MS);
    if (automatic) await invoke('set_main_visible', { visible: false });
  } catch (error) {
    await endCapture('');
    throw error;
  }
}

async function endCapture(status) {
  setCurrent(null);
  showStatus(status);
  if (automatic) await leaveAutomatic();
}

async function leaveAutomatic() {
  automatic = false;
  await invoke('hide_hint');
  await invoke('set_main_visible', { visible: true });
}

async function onF1() {
  if (!current) throw '请先在一行上点“捕获”';
  const { name } = current;
  let point;
  try {
    point = await invoke('capture_coordinate', { name });
  } catch (error) {
    // The status line is hidden with the window.
    if (automatic) await invoke('show_hint', { text: `${name}：${error}` });
    throw error;
  }
  const row = await rowNamed(name);
  row?.show(point, true);
  const next = automatic && row && rows[rows.indexOf(row) + 1];
  if (!next) return endCapture(automatic ? '本页坐标已捕获完毕' : `已捕获 ${name}`);
  setCurrent(next);
  await invoke('show_hint', { text: next.name });
}

async function onEsc() {
  if (document.querySelector('dialog')) document.querySelector('dialog').close();
  else if (current) await endCapture('已结束捕获');
  else await invoke('close_coord_window');
}

// --- The rows

function parsePoint(text) {
  const match = /^\s*(-?\d{1,9})\s*[,，\s]\s*(-?\d{1,9})\s*$/.exec(text);
  if (!match) throw '坐标要写成两个整数，例如 120, 45';
  return [Number(match[1]), Number(match[2])];
}

function coordinateRow({ name, description }, point) {
  const row = { name, description };
  const clear = async () => {
    await invoke('clear_coordinate', { name });
    (await rowNamed(name))?.show(undefined);
    showStatus(`已清除 ${name}`);
  };
  const edit = async (text) => {
    if (!text.trim()) return clear();
    let shown = point;
    try {
      await invoke('set_coordinate', { name, coord: parsePoint(text) });
      shown = parsePoint(text);
      showStatus(`已修改 ${name}`);
    } finally {
      (await rowNamed(name))?.show(shown);
    }
  };
  const test = async () => {
    await invoke('test_coordinate', { name });
    showStatus(`已在目标窗口上标出 ${name}`);
  };
  const input = textInput('', edit, { className: 'mono', placeholder: '未设置', 'aria-label': name });
  input.onanimationend = () => input.classList.remove('captured');
  const needPoint = [button('测试', test, 'small'), button('清除', clear, 'small danger')];

  row.show = (shown, captured = false) => {
    point = shown;
    input.value = point?.join(', ') ?? '';
    input.classList.toggle('captured', captured);
    for (const control of needPoint) control.disabled = !point;
  };
  row.show(point);
  row.element = h('div', { className: 'row coordinate' },
    h('span', { className: 'name ellipsis' }, name),
    h('span', { className: 'note grow ellipsis', title: description }, description),
    input, button('捕获', () => beginCapture(name), 'small'), needPoint);
  return row;
}

function coordinatesTab(profile, coordinates) {
  rows = coordinates.map((coordinate) => coordinateRow(coordinate, profile.coordinates[coordinate.name]));
  return [
    h('div', { className: 'bar above-list' },
      h('div', { className: 'grow' }, note('点“捕获”后把鼠标移到目标上按 F1，也可以直接填写数值。修改立即保存。')),
      button('自动捕获本页', beginAutomatic, 'primary')),
    h('div', { className: 'card' }, rows.map((row) => row.element)),
  ];
}

// --- Start

async function stayOnTopOfTarget() {
  if (automatic) return;
  await invoke('set_always_on_top', { on: document.hasFocus() || await invoke('is_velka_foreground') });
}

// The hidden window has been brought back, by F4, the tray or Esc. The row stays current, so that
// the Esc, which follows as an event, does not close the window.
async function onFocusGained() {
  if (!automatic) return;
  showStatus(`已退出自动模式，停在 ${current.name}`);
  await leaveAutomatic();
}

// The program forwards the key while it takes the target to have the focus, and the page hears it
// while its own window has. Both can hold at once, and then the second report is an echo.
function listenToKey(key, eventName, action) {
  let last = null;
  const report = reporting((source) => {
    const isEcho = last && last.source !== source && performance.now() - last.time < ECHO_MS;
    last = isEcho ? null : { source, time: performance.now() };
    return isEcho || action();
  });
  listen(eventName, () => report('program'));
  window.addEventListener('keydown', (event) => {
    if (event.key !== key || event.isComposing) return;
    event.preventDefault();
    if (!event.repeat) report('page');
  });
}

start(async () => {
  const coordinates = await (await fetch('named_coordinates.json')).json();
  const groups = [...new Set(coordinates.map(({ group }) => group))];
  // Only the redraw asked for last draws, and the row being captured stays current if it is in it.
  const showTab = (name) => {
    const draw = (async () => {
      const profile = await invoke('get_profile');
      const settings = SETTINGS_TABS.has(name) && await SETTINGS_TABS.get(name)(profile, () => showTab(name));
      if (draw !== drawing) return;
      const capturing = current?.name;
      rows = [];
      current = null;
      const content = settings || coordinatesTab(profile, coordinates.filter(({ group }) => group === name));
      byId('content').replaceChildren(...content);
      setCurrent(rows.find((row) => row.name === capturing) ?? null);
    })();
    drawing = draw;
    return draw;
  };
  await makeTabs([...groups, ...SETTINGS_TABS.keys()], showTab)(groups[0]);

  listenToKey('F1', 'f1-pressed', onF1);
  listenToKey('Escape', 'esc-pressed', onEsc);
  listen('target-changed', ({ payload }) => current || showStatus(`目标窗口：${payload}`));
  velka.window.onFocusChanged(reporting(({ payload }) => payload && onFocusGained()));
  setInterval(reporting(stayOnTopOfTarget), ON_TOP_INTERVAL_MS);
  byId('find-target').onclick = reporting(findTarget);
  await findTarget();
});
