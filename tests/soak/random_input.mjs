// Random input, focus changes and reloads, while the program's neighbours are killed around it.
// Arguments: the mouse mode (polling, hook), the focus mode (polling, events) and the number of
// events (25,000 if not given).

import assert from 'node:assert/strict';
import test from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { furnish } from '../demo/samples.mjs';
import { Desk } from '../rig/desk.mjs';
import { backtraces, eventually, symbolAt, Target } from '../rig/rig.mjs';
import { Random } from './random.mjs';

const CHECKPOINTS = 5;
// From the first checkpoint, by which everything has been used once, to the last.
const ALLOWED_GROWTH = { threads: 4, windows: 2 };
// A long run must end steady: its last three checkpoints lie this close together. A short one
// ends while first uses still add a little, so it is held to a bound only.
const LONG_RUN = 100_000;
const STEADY_SPREAD = { handles: 2, megabytes: 1 };
const SHORT_RUN_GROWTH = { handles: 12, megabytes: 6 };
// Lines of the log that show what the input really set off.
const TALLIES = {
  jobs: '[action_queue] ✓', 'saved actions': '动作热键: ', chords: '组合键 ', rings: '菜单已显示',
  reloads: '[reload] 完成', bindings: '目标窗口已绑定', reconnections: '重连成功',
};
const KEYS = [...'QWESADZXCFROPLJ0123', 'F1', 'F2', 'F7', 'F10', 'Esc', 'Enter', 'Tab', 'Space', '`'];
const BUTTONS = ['Left', 'Right', 'Middle', 'X1', 'X2'];
const DIALOGS = ['更新孔槽', '板件属性', '生成拆单数据', '添加层板'];
const BYSTANDER_TITLE = '记事本';
const HEARTBEAT = '[主循环] 输入框';
const BOX_OPENED = /弹(纹理)?输入框|对话框: \w+ 已打开/;
const PROGRAM = 'velka-desktop.exe';

const [mouseMode, focusMode, events = '25000'] = process.argv.slice(2);
const EVENTS = Number(events);
const random = new Random(mouseMode + focusMode);

const slowClick = (button) => `+${button} 50ms -${button}`;

/** How the handles of each kind changed from one checkpoint to another: "+2 Event, -1 Key". */
function kindsChanged(before, after) {
  const kinds = new Set([...Object.keys(before), ...Object.keys(after)]);
  const changes = [...kinds].map((kind) => [(after[kind]?.length ?? 0) - (before[kind]?.length ?? 0), kind]).filter(([change]) => change);
  return changes.map(([change, kind]) => `${change > 0 ? '+' : ''}${change} ${kind}`).join(', ') || 'none';
}

const hex = (number) => `0x${number.toString(16)}`;

/** What holds a value in Velka's memory: a variable, or the blocks that lead to one. */
async function whereKept(operator, value, depth = 3) {
  const describe = async (place, depth) => {
    if (place.module) return `${place.module} ${symbolAt(place.module, place.offset) ?? hex(place.offset)}`;
    if (!depth) return hex(place.address);
    // An object that holds it may begin with the table of its class's functions.
    const before = (await operator.ask('words', PROGRAM, place.address - 8 * 16, 16)).reverse();
    const table = before.map((word) => word.module && symbolAt(word.module, word.offset)).find((name) => name?.startsWith('vtable for'));
    // Or it lies a few words into a block to which something else points.
    for (let words = 0; words < 4; words++) {
      const owners = await operator.ask('places_holding', PROGRAM, place.address - 8 * words, 3);
      if (!owners.length) continue;
      const held = await Promise.all(owners.map((owner) => describe(owner, depth - 1)));
      return `word ${words} of a block${table ? ` (after a ${table.split('+')[0]})` : ''} at ${hex(place.address - 8 * words)}, kept by ${held.join(' and ')}`;
    }
    return `${hex(place.address)}${table ? ` (after a ${table.split('+')[0]})` : ''}`;
  };
  // The thread library gives a lock an event when two threads first meet at it, and keeps it in the
  // lock's block until the lock is destroyed. The block holds the lock's state and kind (each 0 to
  // 2), the event, and a recursive lock's count and owner; the lock itself points to the block.
  const lockOf = async (place) => {
    const [head, , tail] = (await operator.ask('words', PROGRAM, place.address - 8, 3)).map((word) => BigInt(word.address));
    const small = (word) => word <= 2n;
    if (place.module || !small(head & 0xffffffffn) || !small(head >> 32n) || (tail & 0xffffffffn) > 1000n) return null;
    const locks = await operator.ask('places_holding', PROGRAM, place.address - 8, 3);
    return locks.length ? `the lock ${(await Promise.all(locks.map((lock) => describe(lock, 1)))).join(' and ')}` : null;
  };
  const places = await operator.ask('places_holding', PROGRAM, value, 3);
  const described = await Promise.all(places.map(async (place) => (await lockOf(place)) ?? describe(place, depth)));
  return described.join('; or ') || 'nowhere';
}

class Soak {
  events = 0;
  dialog = null;
  kills = { target: 0, dialpop: 0, bridge: 0, server: 0 };

  constructor(t, desk, bystander) {
    Object.assign(this, { t, desk, bystander });
  }

  // Presses and releases count as one event, pauses and moves as none.
  async play(script) {
    this.events += script.split(' ').filter((step) => !/^[-@]|ms$/.test(step)).length;
    await this.desk.operator.play(script);
  }

  point = () => `@${40 + random.below(860)},${70 + random.below(580)}`;
  hold = (held, script) => this.play(`+${held} ${random.below(60)}ms ${script} ${random.below(60)}ms -${held}`);

  /** A key pressed in one window and let go in another, as when the operator turns away. */
  async holdWhileTurning(key) {
    await this.play(`+${key}`);
    this.events++;
    await random.pick([this.desk.target, this.bystander]).ask('front', '');
    await this.play(`${random.below(60)}ms -${key}`);
    await this.nothingStaysHeld();
  }

  /** Waits until nothing is held. Velka's own work may hold a key for a moment, never for good. */
  async nothingStaysHeld() {
    let held;
    const free = async () => (held = await this.desk.operator.ask('held_keys')) === '';
    await eventually(free).catch(() => assert.equal(held, '', 'held for good'));
  }

  async toggleDialog() {
    const open = this.dialog;
    this.dialog = open ? null : random.pick(DIALOGS);
    // Velka may have closed it.
    await this.desk.target.ask(open ? 'close' : 'open', open ?? this.dialog).catch(() => {});
  }

  async restartTarget() {
    await this.desk.target.kill();
    this.dialog = null;
    this.desk.target = await Target.start(this.t);
    this.kills.target++;
  }

  async restartServer() {
    this.desk.server.kill();
    await this.desk.server.listen();
    this.kills.server++;
  }

  step() {
    const { desk } = this;
    const other = (action) => () => (this.events++, action());
    return random.weighted([
      [500, () => this.play(`${Array.from({ length: 1 + random.below(8) }, () => random.pick(KEYS)).join(' ')} 5ms`)],
      [150, () => this.play(`${this.point()} ${random.pick(BUTTONS)}`)],
      [50, () => this.hold(random.pick(BUTTONS), random.pick(KEYS))],
      [25, () => this.hold(random.pick([...BUTTONS, 'Alt']), slowClick(random.pick(BUTTONS)))],
      [20, () => this.hold(random.pick(['Ctrl', 'Alt', 'Win']), random.pick(KEYS))],
      [15, () => this.holdWhileTurning(random.pick(['Win', 'Win', 'Alt', 'Ctrl', 'Shift', '3', 'Q']))],
      [80, other(() => desk.target.ask('front', ''))],
      [60, other(() => desk.target.ask('focus', random.pick(['', '', '', 'width'])))],
      [10, other(() => this.bystander.ask('front', ''))],
      [15, other(() => this.toggleDialog())],
      [15, other(() => desk.server.push('apply_config', { config: { 左键时间阈值: 0.01 * (1 + random.below(5)) } }))],
      [6, other(async () => (this.kills.dialpop += await desk.operator.ask('kill', 'Velkadial.exe')))],
      [2, other(async () => (this.kills.bridge += await desk.operator.ask('kill', 'bridge64.exe')))],
      [2, other(() => this.restartTarget())],
      [1, other(() => this.restartServer())],
    ])();
  }

  /** Whether the thread of an input box that stays open takes messages, and where it is. */
  async explainOpenBox() {
    const { operator } = this.desk;
    const box = 'VelkaFloatingInput';
    const [titles, answers, owner] = await Promise.all(['titles', 'answers', 'owner'].map((command) => operator.ask(command, box)));
    const [program, thread] = owner ?? [];
    const stack = (await backtraces(program)).get(thread) ?? `(no backtrace of thread ${thread})`;
    const heartbeat = this.desk.desktop.lines.findLast((line) => line.includes(HEARTBEAT)) ?? 'none';
    return `The thread of the box ${JSON.stringify(titles)} ${answers ? 'takes' : 'takes no'} messages; the main loop's last heartbeat: ${heartbeat}; the thread is at\n${stack}`;
  }

  /** What Velka did since it last opened a box, and where the threads of it and its neighbours are. */
  async showState() {
    const { lines } = this.desk.desktop;
    const opened = lines.findLastIndex((line) => BOX_OPENED.test(line));
    console.log(`Velka since it last opened a box:\n${lines.slice(Math.max(opened, lines.length - 500, 0)).join('\n')}`);
    const programs = ['velka-desktop.exe', 'Panelorix.exe', 'Bystander.exe', 'Velkadial.exe'];
    const ids = await Promise.all(programs.map((name) => this.desk.operator.ask('process_id', name)));
    const stacks = await backtraces(...ids.filter(Boolean));
    console.log(`The threads of ${programs.join(', ')}:\n${[...stacks.values()].join('\n\n')}`);
  }

  /** Puts the desk in order as an operator would, and sees that all is well. Gives the usage. */
  async checkpoint() {
    const { operator, desktop } = this.desk;
    await this.nothingStaysHeld();
    // An input box waits for its answer as long as it takes, so the operator closes what is open.
    await eventually(async () => !(await operator.ask('close_window', 'VelkaFloatingInput')), 'the input boxes to close',
      () => this.explainOpenBox());
    await this.bystander.ask('front', '');
    await operator.ask('kill', 'Velkadial.exe');
    await this.restartTarget();
    await eventually(async () => {
      this.desk.target.clear();
      // A gesture still on its way may have brought the ring back, whose window would take the click.
      await operator.ask('kill', 'Velkadial.exe');
      await this.desk.target.ask('front', '');
      await operator.play('@500,400 Left 200ms Q');
      await sleep(600);
      return this.desk.target.received().includes('Left(280,53)');
    }, 'Q to work');
    await this.nothingStaysHeld();
    await eventually(() => operator.ask('mouse_is_free'));
    await eventually(async () => !(await operator.ask('titles', 'VelkaToast')).length);
    await sleep(12_000); // for timers, such as that of the search for a late export
    // A program ended by a signal has no exit code.
    assert.ok(desktop.child.exitCode === null && desktop.child.signalCode === null, `velka-desktop.exe ended: ${desktop.child.exitCode ?? desktop.child.signalCode}`);
    assert.deepEqual(desktop.lines.filter((line) => line.includes('未处理的异常')), []);
    const usage = await operator.ask('usage', 'velka-desktop.exe');
    return {
      ...usage,
      classes: await operator.ask('window_classes', 'velka-desktop.exe'),
      kinds: await operator.ask('handles', PROGRAM),
    };
  }
}

test(`${EVENTS} events, seed ${process.env.SEED}`, async (t) => {
  const prepare = (velka) => {
    furnish(velka);
    velka.writeJson('actions/左+右.json', velka.readJson('actions/标准宽度.json'));
  };
  const desk = await Desk.start(t, { coordinates: null, pages: false, server: {}, prepare });
  await desk.server.reply('client_status_response');
  desk.server.push('apply_config', {
    config: { 鼠标状态监听间隔: mouseMode === 'hook' ? 0.01 : 0.04, 热键监控线程间隔: focusMode === 'events' ? 0.05 : 0.2, 拦截物理鼠标功能: true },
  });
  await desk.server.reply('config_apply_result');
  // The mouse mode is chosen at start.
  await desk.desktop.kill();
  desk.desktop = await desk.velka.startDesktop();
  await desk.server.reply('client_status_response');
  // The most detailed lines, such as the main loop's heartbeat while an input box is open.
  desk.server.push('set_debug_switches', { debug: true, text_debug: true });

  const soak = new Soak(t, desk, await Target.start(t, BYSTANDER_TITLE));
  const usages = [];
  try {
    while (usages.length < CHECKPOINTS) {
      while (soak.events < (EVENTS * (usages.length + 1)) / CHECKPOINTS) await soak.step();
      usages.push(await soak.checkpoint());
      const { kinds, ...usage } = usages.at(-1);
      console.log(`after ${soak.events} events: ${JSON.stringify(usage)}`);
      console.log(usages.length === 1 ? `handles: ${JSON.stringify(Object.fromEntries(Object.entries(kinds).map(([kind, values]) => [kind, values.length])))}`
        : `handles changed: ${kindsChanged(usages.at(-2).kinds, kinds)}`);
    }
  } catch (error) {
    await soak.showState().catch((failed) => console.log(`The state could not be shown: ${failed.message}`));
    throw error;
  }
  // The handles of the kinds that grew, and only now, for reading the memory makes it grow too.
  for (const [kind, values] of Object.entries(usages.at(-1).kinds)) {
    const before = usages[0].kinds[kind] ?? [];
    if (values.length <= before.length) continue;
    for (const value of values.filter((value) => !before.includes(value))) {
      console.log(`new since the first checkpoint: ${kind} ${hex(value)}, held by ${await whereKept(desk.operator, value)}`);
    }
  }
  console.log(Object.entries(TALLIES).map(([name, text]) => `${desk.desktop.count(text)} ${name}`).join(', '));
  console.log(`kills: ${JSON.stringify(soak.kills)}`);
  const long = EVENTS >= LONG_RUN;
  for (const [what, allowed] of Object.entries({ ...ALLOWED_GROWTH, ...(long ? {} : SHORT_RUN_GROWTH) })) {
    const seen = usages.map((usage) => usage[what]).join(', ');
    assert.ok(usages.at(-1)[what] - usages[0][what] <= allowed,
      `${what} grew: ${seen}; windows at the end: ${usages.at(-1).classes.join(' ')}; handles changed: ${kindsChanged(usages[0].kinds, usages.at(-1).kinds)}`);
  }
  for (const [what, spread] of Object.entries(long ? STEADY_SPREAD : {})) {
    const last = usages.slice(-3).map((usage) => usage[what]);
    const kinds = what === 'handles' ? `; from the first of them to the last: ${kindsChanged(usages.at(-3).kinds, usages.at(-1).kinds)}` : '';
    assert.ok(Math.max(...last) - Math.min(...last) <= spread, `${what} kept growing: ${last.join(', ')}${kinds}`);
  }
});
