// The speed factor, and below it the settings of the export watcher, which are saved as they change.

import {
  button, byId, card, checkbox, field, h, invoke, reporting, showStatus, start, textInput,
} from './ui.js';

const fileName = (path) => path.split(/[\\/]/).at(-1);

async function confirmFactor(event) {
  event.preventDefault();
  const factor = byId('factor').valueAsNumber;
  if (Number.isNaN(factor)) throw '请输入一个数字';
  await invoke('set_user_speed_factor', { factor });
  await velka.window.close();
}

async function scanNow(list) {
  showStatus('正在扫描…');
  const results = await invoke('dxf_scan_now');
  const done = results.filter(({ ok }) => ok).length;
  // A failed export may still have given some drawings.
  const outcome = ({ ok, error, file_count: count }) =>
    [count || ok ? `${count} 个文件` : '', ok ? '' : error].filter(Boolean).join('；');
  list.replaceChildren(...results.map((result) =>
    h('div', { className: result.ok ? 'note' : 'note error', title: result.dst_dir },
      `${fileName(result.src)}：${outcome(result)}`)));
  list.lastChild?.scrollIntoView();
  showStatus(results.length ? `转换完成：${done}/${results.length} 成功` : '没有新的 .dxfz 文件', done < results.length);
}

async function dxfPanel() {
  const config = await invoke('get_dxf_config');
  const change = (key) => async (value) => {
    config[key] = typeof value === 'string' ? value.trim() : value;
    await invoke('set_dxf_config', { config });
    showStatus('DXF 设置已保存');
  };
  // Each source is a button that fills the field.
  const textRow = (caption, key, placeholder, sources = {}) => {
    const input = textInput(config[key], change(key), { className: 'grow', placeholder, 'aria-label': caption });
    const fillFrom = (source) => async () => {
      const value = await source(config[key] || null);
      if (value !== null) await change(key)(input.value = value);
    };
    return h('div', { className: 'row' }, h('span', { className: 'caption' }, caption), input,
      Object.entries(sources).map(([text, source]) => button(text, fillFrom(source), 'small')));
  };
  const browse = (initialDir) => invoke('dxf_pick_dir', { initialDir });
  const results = h('div', { className: 'note' });

  return card('DXF 转换',
    field('自动转换', '导出窗口关闭后转换新的 .dxfz', checkbox(config.enabled, change('enabled'))),
    textRow('监听目录', 'watch_dir', '拆单目录', { 读取: () => invoke('get_target_dxf_dir'), 浏览: browse }),
    textRow('输出目录', 'output_dir', '留空则放在 .dxfz 旁边', { 浏览: browse }),
    textRow('触发窗口', 'trigger_window_title', '标题片段，用英文逗号隔开'),
    field('保留中间文件', null, checkbox(config.keep_intermediate_dxf, change('keep_intermediate_dxf'))),
    h('div', { className: 'row' }, button('立即扫描', () => scanNow(results))),
    results);
}

async function toggleAdvanced() {
  const expanded = byId('advanced').hidden;
  if (expanded) byId('advanced').replaceChildren(await dxfPanel());
  await invoke('set_speed_input_expanded', { expanded });
  byId('advanced').hidden = !expanded;
  byId('expander').ariaExpanded = expanded;
  byId('expander').textContent = expanded ? '▼ 高级设置' : '▶ 高级设置';
}

start(async () => {
  byId('speed').onsubmit = reporting(confirmFactor);
  byId('cancel').onclick = reporting(velka.window.close);
  byId('expander').onclick = reporting(toggleAdvanced);
  window.addEventListener('keydown', ({ key, isComposing }) => key === 'Escape' && !isComposing && byId('cancel').click());
  byId('factor').value = await invoke('get_user_speed_factor');
  byId('factor').select();
});
