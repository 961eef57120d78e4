// The desktop program with its pages in Chromium, the target and the server beside it,
// and someone to use them.

import assert from 'node:assert/strict';
import { becomes, eventually, Installation, Operator, Target } from './rig.mjs';
import { Server } from '../standins/server/server.mjs';
import { Relay } from '../standins/webview2/relay.mjs';

export const TRAY = 'Velka助手';
export const TRAY_ITEM = { announcements: 1, coord: 2, hotkey: 3, quit: 5 };
/**
 * What each would do in the target: run the saved action bound to K, delete the selected part, open
 * the align box (which runs what it holds once its time is up), open a door.
 */
export const KEYS_FOR_THE_TARGET = ['K', 'Esc Esc', '+Shift Z -Shift H A O', '+Right 150ms C -Right'];
export const ACTION_ON_K = { name: '点', hotkey: 'k', actions: [{ type: 'click', x: 10, y: 20, window_title: '主窗口' }] };
const COORDINATES = { 菜单_板件: [40, 12], 板件_前板: [60, 18] };
/** With the points that those keys click. */
export const COORDINATES_FOR_THE_KEYS = {
  ...COORDINATES, 菜单_常用: [100, 21], 常用_删除: [100, 117], 常用_门: [100, 149], 箭头右: [300, 30], '左边-左面': [330, 30],
};
const RELOADED = '✅ [reload] 完成';

export class Desk {
  /**
   * `prepare` may fill the installation before the program starts. `server` holds the options of
   * Server.start, if there is to be one. Without `pages` no window can open, and none is needed.
   * With `unelevated`, the program runs as after a no to elevation; `env` adds to its environment.
   */
  static async start(t, { coordinates = COORDINATES, prepare = () => {}, server, pages = true, interactive, unelevated, env = {} } = {}) {
    const desk = new Desk();
    desk.velka = new Installation(t);
    desk.velka.addStandin('bridge64.exe', 'bin/bridge64.exe');
    if (pages) desk.velka.addStandin('WebView2Loader.dll');
    if (coordinates) desk.velka.writeJson('coordinates.json', { coordinates });
    desk.operator = new Operator(t);
    [desk.target, desk.relay, desk.server] = await Promise.all([
      Target.start(t), pages && Relay.start(t, { interactive }), server && Server.start(t, desk.operator, server),
    ]);
    await prepare(desk.velka, desk);
    desk.desktop = await desk.velka.startDesktop(env, { unelevated });
    await desk.desktop.prints('绑定窗口');
    return desk;
  }

  /** Quits and starts again with these general settings, some of which are read only at a start. */
  async restartWith(settings) {
    await this.operator.ask('use_tray', TRAY, TRAY_ITEM.quit);
    assert.equal(await this.desktop.exited, 0);
    const file = this.velka.readJson('hotkeys.json');
    Object.assign(file.全局设置, settings);
    this.velka.writeJson('hotkeys.json', file);
    this.desktop = await this.velka.startDesktop();
    await this.desktop.prints('绑定窗口');
  }

  async pointAt(x, y) {
    await this.operator.play(await this.target.ask('pointer_to', x, y));
  }

  /** Goes to the target, and waits until Velka has followed; it then switches Caps Lock on. */
  async turnToTarget() {
    await this.target.ask('front', '');
    await eventually(() => this.target.ask('caps_lock'), 'Velka to follow the target to the front, and switch Caps Lock on');
  }

  async showsToast(title, body) {
    const shown = async () => (await this.operator.ask('titles', 'VelkaToast')).some((text) => text.startsWith(`${title}\n${body}`));
    await eventually(shown, `the toast ${title}: ${body}`);
  }

  /** Opens a window by its hotkey. */
  async open(script, name) {
    await this.turnToTarget();
    await this.operator.play(script);
    return this.relay.page(name);
  }

  /** Does what closes a window, and waits until the configuration has been taken over. */
  async closing(page, action) {
    const reloads = this.desktop.count(RELOADED);
    await action().catch((error) => page.isClosed() || Promise.reject(error));
    await eventually(() => page.isClosed());
    await this.desktop.prints(RELOADED, reloads + 1);
  }

  /** Presses keys in the target, and checks the tagged input that it gets. */
  async expectInput(script, expected) {
    await this.turnToTarget();
    this.target.clear();
    await this.operator.play(script);
    await becomes(() => this.received(), expected);
  }

  /** Turns on the log lines of the debug switch, with which Velka says what it leaves alone. */
  async debugMode() {
    await this.turnToTarget();
    await this.operator.play('+Shift F3 -Shift');
    await this.showsToast('🔧 调试模式', '已开启');
  }

  /** Moves the pointer into a window of Velka's, which a button pressed there then stays in. */
  async pointInto(page) {
    const { x, y } = await page.evaluate(() => velka.window.outerPosition());
    await this.operator.play(`@${x + 100},${y + 100}`);
  }

  /**
   * Q in the target, which is to be all that it has got: the action queue runs in order, so what
   * anything before set going comes first.
   */
  async onlyWitnessArrives() {
    await this.turnToTarget();
    await this.operator.play('Q');
    await eventually(() => this.received().includes('Left(60,18)'), 'the witness Q in the target');
    assert.equal(this.received(), 'Left(40,12) Left(60,18)');
  }

  /** Target.received without Caps Lock and Num Lock, and with the keypad's digits as digits. */
  received() {
    return this.target.received().replace(/ ?\S*(CapsLock|0x90)/g, '').replace(/0x6(\d)/g, '$1').trim();
  }
}

export const click = (scope, name) => scope.getByRole('button', { name, exact: true }).click();
export const openTab = (page, name) => page.getByRole('tab', { name, exact: true }).click();
export const status = (page, text) => page.getByRole('status').getByText(text).waitFor();

/** Types into a field and leaves it, which is when a page takes the change. */
export async function enter(field, text) {
  await field.fill(text);
  await field.blur();
}
