// What the pages share. Text is only ever set as text, so nothing from a file becomes markup.

export const { invoke, listen } = velka;
export const byId = (id) => document.getElementById(id);

/** An element. Properties set the element's own; those with a hyphen, and `list`, attributes. */
export function h(tag, properties = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(properties)) {
    if (name.includes('-') || name === 'list') element.setAttribute(name, value);
    else element[name] = value;
  }
  element.append(...children.flat().filter((child) => child != null));
  return element;
}

export function showStatus(text, isError = false) {
  byId('status').textContent = text;
  byId('status').classList.toggle('error', isError);
}

/** Makes a handler of `action`, whose failure is shown in the status line. */
export const reporting = (action) => async (...args) => {
  try {
    await action(...args);
  } catch (error) {
    showStatus(error?.message ?? String(error), true);
  }
};

/** Fills the page; it counts as busy until then. */
export async function start(fill) {
  await reporting(fill)();
  document.body.removeAttribute('aria-busy');
}

export const button = (text, action, className = '') =>
  h('button', { type: 'button', className, onclick: reporting(action) }, text);

export const card = (title, ...rows) => h('section', { className: 'card' }, h('h2', {}, title), ...rows);

export const note = (text) => h('div', { className: 'note' }, text);

/** A setting: its name, what it means, and its control. */
export const field = (name, meaning, control) =>
  h(control.role === 'radiogroup' ? 'div' : 'label', { className: 'row' },
    h('span', { className: 'grow' }, name, meaning && note(meaning)), control);

export const textInput = (value, onChange, properties = {}) =>
  h('input', {
    type: 'text', value, spellcheck: false, autocomplete: 'off', ...properties,
    onchange: reporting(({ target }) => onChange(target.value)),
  });

export const checkbox = (checked, onChange) =>
  h('input', { type: 'checkbox', checked, onchange: reporting(({ target }) => onChange(target.checked)) });

/** What is no number in the range is refused, and the last good one comes back. */
export function numberInput(value, onChange, { min = 0, max, step = 'any' } = {}) {
  const onchange = reporting(({ target }) => {
    if (!target.checkValidity()) {
      const reason = target.validationMessage;
      target.value = value;
      throw reason;
    }
    value = target.valueAsNumber;
    return onChange(value);
  });
  return h('input', { type: 'number', required: true, min, max: max ?? '', step, value, onchange });
}

export function choices(name, options, chosen, onChange = () => {}) {
  const radio = (value) =>
    h('input', { type: 'radio', name, value, checked: value === chosen, onchange: () => onChange(value) });
  return h('div', { className: 'choices', role: 'radiogroup', 'aria-label': name },
    options.map((option) => h('label', {}, radio(option), option)));
}

/** Builds the tab bar from names; arrow keys move along it. Gives the function that selects one. */
export function makeTabs(names, onSelect) {
  const select = (index) => {
    tabs.forEach((tab, at) => {
      tab.ariaSelected = at === index;
      tab.tabIndex = at === index ? 0 : -1;
    });
    document.querySelector('main').scrollTop = 0;
    return reporting(onSelect)(names[index]);
  };
  const tabs = names.map((name, index) => h('button', {
    role: 'tab',
    onclick: () => select(index),
    onkeydown: ({ key }) => {
      const next = tabs[index + { ArrowLeft: -1, ArrowRight: 1 }[key]];
      next?.focus();
      next?.click();
    },
  }, name));
  byId('tabs').replaceChildren(...tabs);
  return (name) => select(names.indexOf(name));
}

/** A modal dialog. Gives the values of its named inputs, or null when it is dismissed. */
export function ask(title, content, { accept = '确定', dismiss = '取消' } = {}) {
  const form = h('form', { method: 'dialog' }, h('h2', {}, title), content,
    h('div', { className: 'bar' },
      h('button', { className: 'primary', value: 'yes' }, accept),
      dismiss && button(dismiss, () => dialog.close())));
  const dialog = document.body.appendChild(h('dialog', {}, form));
  dialog.showModal();
  return new Promise((resolve) => dialog.addEventListener('close', () => {
    dialog.remove();
    resolve(dialog.returnValue === 'yes' ? Object.fromEntries(new FormData(form)) : null);
  }));
}

/** Keeps the window's place under `label`. It is polled: a page hears of no move and no closing. */
export function rememberPlace(label) {
  const MINIMISED = -32000;
  let saved;
  const save = reporting(async () => {
    const { x, y } = await velka.window.outerPosition();
    const { width, height } = await velka.window.innerSize();
    const place = [x, y, width, height].join();
    const previous = saved ?? place;
    if (x === MINIMISED) return;
    saved = place;
    if (place !== previous) await invoke('save_window_position', { label, x, y, w: width, h: height });
  });
  save();
  setInterval(save, 1000);
  return save;
}
