import assert from 'node:assert/strict';
import fs from 'node:fs';
import test from 'node:test';
import { becomes, eventually } from '../rig/rig.mjs';
import { click, Desk, enter, openTab, status, TRAY, TRAY_ITEM } from '../rig/desk.mjs';

const TITLE = 'Velka助手 · 坐标配置';
const NEW_USER = { coordinates: null };
const row = (page, name) => page.locator('.coordinate', { has: page.getByLabel(name, { exact: true }) });

/** The page still captures a point with F1; the field is emptied again for the next time. */
async function capturesWithF1(desk, page) {
  await openTab(page, '菜单');
  await click(row(page, '菜单_板件'), '捕获');
  await status(page, '按 F1 捕获');
  await desk.turnToTarget();
  await desk.pointAt(40, 12);
  await desk.operator.play('F1');
  await becomes(() => page.getByLabel('菜单_板件', { exact: true }).inputValue(), '40, 12');
  await page.getByLabel('菜单_板件', { exact: true }).fill('');
}

test('a new user captures two coordinates, and Q clicks them', async (t) => {
  const desk = await Desk.start(t, NEW_USER);
  const page = await desk.relay.page('coord');
  await status(page, '订单号(A123)');

  for (const [tab, name, x, y] of [['菜单', '菜单_板件', 40, 12], ['板件', '板件_前板', 60, 18]]) {
    await openTab(page, tab);
    await click(row(page, name), '捕获');
    await status(page, '按 F1 捕获');
    await desk.turnToTarget();
    await desk.pointAt(x, y);
    await desk.operator.play('F1');
    await becomes(() => page.getByLabel(name, { exact: true }).inputValue(), `${x}, ${y}`);
  }
  await desk.closing(page, () => desk.operator.play('Esc'));
  await desk.expectInput('Q', 'Left(40,12) Left(60,18)');

  await desk.operator.ask('use_tray', TRAY, TRAY_ITEM.quit);
  assert.equal(await desk.desktop.exited, 0);
});

// The window's thread serves every page. A press on its frame whose release went to another window,
// as it does while the thread is busy, must leave it free: the page still captures with F1.
test('a press on the frame released elsewhere leaves the pages free', async (t) => {
  const desk = await Desk.start(t, NEW_USER);
  const page = await desk.relay.page('coord');
  await status(page, '订单号(A123)');
  const { x, y } = await page.evaluate(() => velka.window.outerPosition());
  const { width } = await page.evaluate(() => velka.window.innerSize());
  // The caption, and the close box at its right end; the release goes to the desktop above.
  for (const [name, press, release, at] of [
    ['right on the caption', '+Right 300ms', '-Right', x + 100],
    ['left on the close box', '+Left 300ms', '-Left', x + width - 6],
  ]) {
    await desk.operator.ask('play_while_held', TITLE, `@${at},${y + 12} ${press} @${at},${Math.max(y - 20, 2)} ${release}`);
    await capturesWithF1(desk, page);
    t.diagnostic(`${name}: free`);
  }
  // A click on the close box that reaches it closes the window.
  await desk.closing(page, () => desk.operator.play(`@${x + width - 6},${y + 12} Left`));
});

// A press on a box of the frame whose release went elsewhere is forgotten: a release alone over that
// box later, of a press on the target or in the page, is no click on it, though the frame's thread
// may take the first press only once the second is down.
test('a release alone over a box of the frame, its press released elsewhere, does nothing', async (t) => {
  const desk = await Desk.start(t, NEW_USER);
  const page = await desk.relay.page('coord');
  await status(page, '订单号(A123)');
  const { x, y } = await page.evaluate(() => velka.window.outerPosition());
  const { width } = await page.evaluate(() => velka.window.innerSize());
  const on = (at) => `@${at},${y + 12}`;
  const inTarget = await desk.target.ask('pointer_to', 40, 12);
  for (const [name, at, from] of [
    ['close, pressed on the target', x + width - 6, inTarget],
    ['close, pressed in the page', x + width - 6, `@${x + 100},${y + 200}`],
    ['minimise, pressed on the target', x + width - 42, inTarget],
    ['minimise, pressed in the page', x + width - 42, `@${x + 100},${y + 200}`],
  ]) {
    await desk.operator.ask('play_while_held', TITLE, `${on(at)} +Left 300ms @${at},${Math.max(y - 20, 2)} -Left`);
    await desk.operator.play(`${from} +Left 150ms ${on(at)} 150ms -Left`);
    await capturesWithF1(desk, page);
    assert.deepEqual(await page.evaluate(() => velka.window.outerPosition()), { x, y }, name);
    t.diagnostic(`${name}: kept`);
  }
});

// A click on a tab draws its list again once the profile has come. A capture begun, or an edit made,
// on a row of the list still in view goes to the row of that name in the list drawn.
test('a capture or an edit made while the list is drawn again is kept', async (t) => {
  const desk = await Desk.start(t, NEW_USER);
  const page = await desk.relay.page('coord');
  await status(page, '订单号(A123)');
  // Both in one turn of the page, before the profile comes.
  const withTabClicked = (act, ...args) => page.evaluate(([act, args]) => {
    [...document.querySelectorAll('[role=tab]')].find((tab) => tab.textContent === '菜单').click();
    const row = (name) => document.querySelector(`.coordinate:has(input[aria-label="${name}"])`);
    ({
      capture: (name) => [...row(name).querySelectorAll('button')].find((b) => b.textContent === '捕获').click(),
      edit: (name, text) => {
        const input = row(name).querySelector('input');
        input.value = text;
        input.dispatchEvent(new Event('change'));
      },
    })[act](...args);
  }, [act, args]);
  const value = (name) => page.getByLabel(name, { exact: true }).inputValue();

  await withTabClicked('capture', '菜单_板件');
  await status(page, '按 F1 捕获');
  await desk.turnToTarget();
  await desk.pointAt(40, 12);
  await desk.operator.play('F1');
  await status(page, '已捕获 菜单_板件');
  await becomes(() => value('菜单_板件'), '40, 12');

  await withTabClicked('edit', '菜单_常用', '7, 8');
  await status(page, '已修改 菜单_常用');
  await becomes(() => value('菜单_常用'), '7, 8');
  assert.deepEqual(desk.velka.readJson('coordinates.json').coordinates, { 菜单_板件: [40, 12], 菜单_常用: [7, 8] });
});

// The hooks keep digits from the target while the batch window is up, for their preset texts. While
// a page pauses the hotkeys a digit stands for nothing, so it reaches the target as typed.
test('while the window pauses the hotkeys, a digit reaches the target though the batch window captures digits', async (t) => {
  const desk = await Desk.start(t, { coordinates: { 菜单_板件: [40, 12], 属性栏_板件: [20, 40], 板件_批量属性: [20, 80] } });
  await desk.restartWith({ 鼠标状态监听间隔: 0.01 });
  const typed = () => desk.target.lines.map(JSON.parse).filter((event) => !event.tag && event.summary).map((event) => event.summary);
  await desk.target.ask('open', '批量修改');
  await desk.operator.play('@500,120 +Middle 150ms Alt');
  await desk.desktop.prints('已拦截数字键');
  await desk.operator.play('-Middle');
  await desk.open('F4', 'coord');
  await desk.turnToTarget();
  await desk.operator.play('3');
  await eventually(() => typed().includes('3'), 'the digit in the target');
});

test('the automatic mode hides the window and leads from one coordinate to the next', async (t) => {
  const desk = await Desk.start(t, NEW_USER);
  const [page, hint] = [await desk.relay.page('coord'), await desk.relay.page('hint')];
  const visible = (title) => desk.operator.ask('is_visible', title);
  const hintText = () => hint.locator('#hint-name').textContent();

  await click(page, '自动捕获本页');
  await eventually(async () => await visible('hint') && !await visible(TITLE));
  await becomes(hintText, '菜单_常用');
  await desk.turnToTarget();
  await desk.operator.play('@5,5 F1');
  await becomes(hintText, '菜单_常用：坐标 (-25, -55) 超出窗口范围');
  await desk.pointAt(7, 8);
  await desk.operator.play('F1');
  await becomes(hintText, '菜单_板件');

  await desk.operator.play('Esc');
  await status(page, '已结束捕获');
  await eventually(async () => !await visible('hint') && await visible(TITLE));
  assert.deepEqual(desk.velka.readJson('coordinates.json').coordinates, { 菜单_常用: [7, 8] });
});

test('edits, texts, settings and profiles reach the files; a damaged file is kept', async (t) => {
  const desk = await Desk.start(t, { ...NEW_USER, prepare: (velka) => velka.write('coordinates.json', `{"coordinates": ${' '.repeat(100)}`) });
  const page = await desk.relay.page('coord');
  const saved = (read, expected) => becomes(() => read(desk.velka.readJson('coordinates.json')), expected);

  await enter(page.getByLabel('箭头左', { exact: true }), '12; x');
  await status(page, '坐标要写成两个整数');
  await enter(page.getByLabel('箭头左', { exact: true }), '12，34');
  await status(page, '已修改');
  await saved((file) => file.coordinates, { 箭头左: [12, 34] });
  assert.ok(fs.existsSync(desk.velka.path('coordinates.json.bad')));

  await openTab(page, '文本');
  await enter(page.getByLabel('3', { exact: true }), '<b>抽脸</b>');
  await enter(page.getByLabel('X', { exact: true }), '-5, 5，10');
  await enter(page.getByLabel('Tab 次数'), '4');
  await saved((file) => [file.cycle_patterns.x, file.preset_text_tab_count], [['-5', '5', '10'], 4]);
  assert.equal(desk.velka.readJson('key_presets.json')[3], '<b>抽脸</b>');

  await openTab(page, '设置');
  await page.getByLabel('点击后鼠标归位').uncheck();
  await enter(page.getByLabel('标记大小'), '30');
  await saved((file) => [file.click_settings.restore, file.marker_size], [false, 30]);
  for (const [name, answer] of [['..\\逃逸', '名称'], ['默认配置', '不能另存为默认配置'], ['大屏', '已另存为 大屏']]) {
    await enter(page.getByLabel('新配置的名称'), name);
    await click(page, '另存为');
    await status(page, answer);
  }
  assert.deepEqual(fs.readdirSync(desk.velka.path('config_profiles')), ['大屏.json']);

  await click(page, '清除全部坐标');
  await click(page, '确定');
  await saved((file) => file.coordinates, {});
  await click(page.locator('.profile', { hasText: '大屏' }), '加载');
  await click(page, '确定');
  await saved((file) => file.coordinates, { 箭头左: [12, 34] });
});

test('a window goes to no other site, and opens no other window', async (t) => {
  const desk = await Desk.start(t, NEW_USER);
  const page = await desk.relay.page('coord');
  const refused = page.context().waitForEvent('requestfailed');
  await page.evaluate(() => void (location.href = 'http://velka.localhost.evil.test/'));
  assert.equal((await refused).failure().errorText, 'net::ERR_ABORTED');

  const [popup] = await Promise.all([page.waitForEvent('popup'), page.evaluate(() => void window.open())]);
  await eventually(() => popup.isClosed());
  assert.equal(await page.evaluate(() => velka.invoke('nothing').catch(String)), '命令 nothing 不存在');
});

test('closing any other window keeps the coordinate window\'s pause, hidden or not, until it closes', async (t) => {
  const witness = { name: '点', hotkey: 'f7', actions: [{ type: 'click', x: 10, y: 20, window_title: '主窗口' }] };
  const desk = await Desk.start(t, { prepare: (velka) => velka.writeJson('actions/点.json', witness) });
  const visible = () => desk.operator.ask('is_visible', TITLE);
  // Each window is opened and closed, and then Q is pressed in the target.
  const closeAnother = async (open, name, title) => {
    const closed = desk.desktop.count(`${name} 窗口销毁`);
    await open();
    const other = await desk.relay.page(name);
    await desk.operator.ask('close_window', title);
    await eventually(() => other.isClosed());
    await desk.desktop.prints(`${name} 窗口销毁`, closed + 1);
    await desk.turnToTarget();
    await desk.operator.play('Q');
  };
  const fromTray = (item) => () => desk.operator.ask('use_tray', TRAY, item);

  await desk.open('+Shift 3 -Shift', 'settings');
  const page = await desk.open('F4', 'coord');
  desk.target.clear();
  await closeAnother(() => {}, 'settings', 'Velka助手 · 设置');
  await closeAnother(fromTray(TRAY_ITEM.hotkey), 'hotkey', 'Velka助手 · 热键配置');
  await click(page, '自动捕获本页');
  await eventually(async () => !await visible());
  await closeAnother(fromTray(TRAY_ITEM.announcements), 'login', 'Velka助手 · 登录');
  await closeAnother(fromTray(TRAY_ITEM.hotkey), 'hotkey', 'Velka助手 · 热键配置');

  await desk.operator.play('Esc');
  await status(page, '已结束捕获');
  await desk.closing(page, () => desk.operator.play('Esc'));
  // The action queue runs in order: what a Q set going while paused would come before this.
  await desk.turnToTarget();
  await desk.operator.play('F7');
  await eventually(() => desk.received().includes('Left(10,20)'));
  assert.equal(desk.received(), 'Left(10,20)');
  await desk.expectInput('Q', 'Left(40,12) Left(60,18)');
});

test('a request of the pages that no response can be made for is still answered, not sent out', async (t) => {
  const desk = await Desk.start(t, { ...NEW_USER, env: { VELKA_STANDIN_REFUSE_BODIES: '1' } });
  const page = await eventually(() => desk.relay.requests.find(({ url }) => url.endsWith('/coord.html')), 'the coordinate page to be asked for');
  assert.equal(page.status, 500);
});
