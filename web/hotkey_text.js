// Hotkey texts such as "ctrl+shift+r" and "left+q". The grammar is that of src/hotkey/binding.cpp.

import { h, showStatus, textInput } from './ui.js';

const MODIFIERS = ['ctrl', 'shift', 'alt', 'win'];
const BUTTONS = ['left', 'right', 'middle']; // in the order of MouseEvent.buttons' bits
const ALIASES = new Map(Object.entries({
  control: 'ctrl', escape: 'esc', return: 'enter', delete: 'del', _: '-', '~': '`',
}));
const KEYS_BY_CODE = {
  Escape: 'esc', Enter: 'enter', Tab: 'tab', Space: 'space', Backspace: 'backspace', Delete: 'del',
  Semicolon: ';', Equal: '=', Comma: ',', Minus: '-', Period: '.', Slash: '/', Backquote: '`',
  BracketLeft: '[', Backslash: '\\', BracketRight: ']',
};

const isKey = (name) =>
  /^([a-z0-9]|f[1-9]|f1[0-2])$/.test(name) || [...MODIFIERS, ...Object.values(KEYS_BY_CODE)].includes(name);

/** The one spelling of a hotkey, or null for a text that is none. */
export function canonicalHotkey(text) {
  const words = text.toLowerCase().split('+');
  const [key, ...qualifiers] = [words.pop().trim(), ...words].map((word) => ALIASES.get(word) ?? word);
  if (!isKey(key) || !qualifiers.every((word) => [...MODIFIERS, ...BUTTONS].includes(word))) return null;
  const mouse = qualifiers.filter((word) => BUTTONS.includes(word)).slice(-1);
  return [...mouse, ...MODIFIERS.filter((word) => qualifiers.includes(word)), key].join('+');
}

/** Takes the next key, with the modifiers and the mouse button held. Esc gives null. */
function nextHotkey() {
  const listening = new AbortController();
  const on = (type, handler) => window.addEventListener(type, (event) => {
    event.preventDefault();
    event.stopPropagation();
    handler(event);
  }, { capture: true, signal: listening.signal });

  return new Promise((resolve) => {
    let mouse;
    const followMouse = ({ buttons }) => (mouse = BUTTONS.find((_, bit) => buttons & (1 << bit)));
    for (const type of ['mousedown', 'mouseup', 'click', 'contextmenu']) on(type, followMouse);
    on('keydown', ({ code, ctrlKey, shiftKey, altKey, metaKey }) => {
      const held = [mouse, ...MODIFIERS.filter((_, at) => [ctrlKey, shiftKey, altKey, metaKey][at])].filter(Boolean);
      if (code === 'Escape' && !held.length) return resolve(null);
      if (mouse && code.startsWith('Alt')) return resolve(held.join('+'));
      const key = KEYS_BY_CODE[code] ?? code.replace(/^(Key|Digit)/, '').toLowerCase();
      if (isKey(key)) resolve([...held, key].join('+'));
    });
  }).finally(() => listening.abort());
}

/** A field into which a hotkey is typed, and the button with which it is pressed instead. */
export function hotkeyInput(value, onChange) {
  const input = textInput(value, (text) => onChange(text.trim()), {
    className: 'hotkey-field mono', placeholder: '热键', 'aria-label': '热键',
  });
  const record = async ({ target }) => {
    target.ariaPressed = true;
    showStatus('请按下热键，可同时按住鼠标键；Esc 取消');
    const hotkey = await nextHotkey();
    target.ariaPressed = false;
    showStatus('');
    if (hotkey === null) return;
    input.value = hotkey;
    input.dispatchEvent(new Event('change'));
  };
  return [input, h('button', { className: 'small', onclick: record }, '按键')];
}
