// The action creator. The sequence lives in the program; this shows each state that it sends.

import { hotkeyInput } from './hotkey_text.js';
import {
  ask, button, byId, choices, h, invoke, listen, makeTabs, note, rememberPlace, reporting,
  showStatus, start, textInput,
} from './ui.js';

const EDITOR = '编辑';
const LIBRARY = '已保存的动作';

const text = (placeholder) => h('input', { type: 'text', name: 'text', placeholder, required: true, autocomplete: 'off' });
const oneOf = (name, ...options) => choices(name, options, options[0]);

// The button, its command, and the inputs of the dialog that asks for the command's arguments.
const ADDERS = [
  ['点击', 'creator_add_click'],
  ['Ctrl+点击', 'creator_add_ctrl_click'],
  ['拖拽', 'creator_add_drag_start'],
  ['输入', 'creator_add_input', () => [text('要输入的内容'), oneOf('mode', '先清空再输入', '在数字前输入', '在数字后输入')]],
  ['输入并计算', 'creator_add_calc_input', () => [text('例如 -18'), oneOf('mode', '在数字后输入', '在数字前输入', '先清空再输入')]],
  ['粘贴', 'creator_add_paste', () => [oneOf('pasteType', '先清空再粘贴', '在数字前粘贴', '在数字后粘贴')]],
  ['Ctrl+V', 'creator_add_paste_direct'],
  ['编辑', 'creator_add_edit', () => [oneOf('action', '全选并清空', '全选并复制', '全选并剪切')]],
  ['全选', 'creator_add_select_all'],
  ['自动计算', 'creator_add_auto_calc'],
  ['箭头左', 'creator_add_arrow_left'],
  ['箭头右', 'creator_add_arrow_right'],
  ['延时', 'creator_add_delay', () => [h('label', {}, '等待 ',
    h('input', { type: 'number', name: 'seconds', min: 0, step: 'any', value: 0.5, required: true }), ' 秒')]],
];

let state;
let selectTab;
let savedAs = null; // the name under which this sequence was loaded or last saved

const confirmed = (title, warning) => ask(title, h('div', {}, warning));
const describe = (step) => String(step?.description ?? step?.type ?? '?');

const nameInput = textInput('', (name) => invoke('creator_set_name', { name: name.trim() }), {
  className: 'grow', placeholder: '动作名称', 'aria-label': '动作名称',
});
const [hotkeyField, recordButton] = hotkeyInput('', (hotkey) => invoke('creator_set_hotkey', { hotkey }));

const edits = {
  up: button('上移', () => invoke('creator_move_up'), 'small'),
  down: button('下移', () => invoke('creator_move_down'), 'small'),
  insert: button('插入', () => invoke('creator_toggle_insert'), 'small'),
  remove: button('删除', () => invoke('creator_delete'), 'small'),
  undo: button('撤销', () => invoke('creator_undo'), 'small'),
  clear: button('清空', async () => await confirmed('清空所有步骤？', '清空后无法撤销。') && invoke('creator_clear'), 'small danger'),
};

async function addStep([title, command, inputs]) {
  const args = inputs ? await ask(title, inputs()) : {};
  if (args) await invoke(command, 'seconds' in args ? { seconds: Number(args.seconds) } : args);
}

// --- The sequence

const stepRow = (step, index) => h('div', {
  className: index === state.insert_after ? 'row insert-here' : 'row',
  role: 'option',
  ariaCurrent: index === state.selected,
  title: describe(step),
  onclick: reporting(() => invoke('creator_select', { index })),
}, h('span', { className: 'key mono' }, String(index + 1)), h('span', { className: 'grow ellipsis' }, describe(step)));

function show(next) {
  const grew = next.actions.length > state?.actions.length;
  state = next;
  const { actions, selected, insert_after: insertAfter } = state;
  for (const [input, value] of [[nameInput, state.name], [hotkeyField, state.hotkey ?? '']]) {
    if (input !== document.activeElement) input.value = value;
  }
  const rows = actions.map(stepRow);
  byId('steps').replaceChildren(...(rows.length ? rows : [h('div', { className: 'empty' }, '还没有步骤，用上面的按钮添加')]));
  rows[grew ? insertAfter ?? rows.length - 1 : selected]?.scrollIntoView({ block: 'nearest' });

  edits.up.disabled = !selected;
  edits.down.disabled = selected === null || selected === actions.length - 1;
  edits.remove.disabled = selected === null;
  edits.undo.disabled = edits.clear.disabled = !actions.length;
  edits.insert.ariaPressed = insertAfter !== null;
  byId('cancel-capture').hidden = !state.capturing;
  document.body.classList.toggle('capturing', state.capturing);
  showStatus(state.status || '填写名称，然后添加步骤', state.status.startsWith('执行失败'));
}

async function onStepKey(event) {
  const move = { ArrowUp: -1, ArrowDown: 1 }[event.key];
  if (event.key === 'Delete') await invoke('creator_delete');
  if (!move) return;
  event.preventDefault();
  const index = state.selected === null ? 0 : state.selected + move;
  if (index in state.actions) await invoke('creator_select', { index });
}

const mayReplaceSequence = async () =>
  !state.actions.length || state.status.startsWith('已保存') || state.status.startsWith('已加载') ||
  confirmed('放弃当前的步骤？', '尚未保存的修改将丢失。');

async function startNew() {
  if (!await mayReplaceSequence()) return;
  const answer = await ask('新建动作', [text('动作名称')]);
  if (!answer) return;
  await invoke('creator_new', { name: answer.text.trim() });
  savedAs = null;
  await selectTab(EDITOR);
}

async function save() {
  const { name } = await invoke('creator_get_state');
  const taken = (await invoke('creator_list_actions')).some((other) => other.toLowerCase() === name.toLowerCase());
  if (taken && name !== savedAs && !await confirmed(`覆盖“${name}”？`, '已有同名的动作。')) return;
  await invoke('creator_save');
  savedAs = name;
  await showLibrary();
}

// --- The saved actions

async function load(name) {
  if (!await mayReplaceSequence()) return;
  await invoke('creator_load', { name });
  savedAs = name;
  await selectTab(EDITOR);
}

async function inform(name) {
  const { actions, hotkey, username, created_time: created } = await invoke('load_action', { name });
  const when = created ? new Date(created * 1000).toLocaleString('zh-CN') : '未知';
  await ask(name, [
    note(`热键：${hotkey || '无'}　作者：${username || '未知'}　创建于 ${when}`),
    h('ol', {}, (Array.isArray(actions) ? actions : []).map((step) => h('li', {}, describe(step)))),
  ], { accept: '关闭', dismiss: null });
}

async function remove(name) {
  if (!await confirmed(`删除“${name}”？`, '删除后无法恢复。')) return;
  await invoke('delete_action_with_hotkey', { name });
  showStatus(`已删除 ${name}`);
  await showLibrary();
}

async function showLibrary() {
  const rows = (await invoke('creator_list_actions')).map((name) => h('div', { className: 'row' },
    h('span', { className: 'grow ellipsis' }, name),
    button('加载', () => load(name), 'small'),
    button('信息', () => inform(name), 'small'),
    button('删除', () => remove(name), 'small danger')));
  byId('library').replaceChildren(...(rows.length ? rows : [h('div', { className: 'empty' }, '还没有保存过动作')]));
}

async function showTab(name) {
  byId('editor').hidden = name !== EDITOR;
  byId('library').hidden = name !== LIBRARY;
  if (name === LIBRARY) await showLibrary();
}

start(async () => {
  byId('identity').append(nameInput, hotkeyField, recordButton);
  byId('adders').append(...ADDERS.map((adder) => button(adder[0], () => addStep(adder))));
  byId('edits').append(edits.up, edits.down, edits.insert, edits.remove, h('span', { className: 'grow' }), edits.undo, edits.clear);
  byId('steps').onkeydown = reporting(onStepKey);
  byId('new').onclick = reporting(startNew);
  byId('cancel-capture').onclick = reporting(() => invoke('creator_cancel_capture'));
  byId('execute').onclick = reporting(() => invoke('creator_execute'));
  byId('save').onclick = reporting(save);
  rememberPlace('action_creator');

  selectTab = makeTabs([EDITOR, LIBRARY], showTab);
  await selectTab(EDITOR);
  listen('creator-updated', ({ payload }) => show(payload));
  listen('action-capture-cancelled', () => showStatus('已取消捕获'));
  show(await invoke('creator_get_state'));
});
