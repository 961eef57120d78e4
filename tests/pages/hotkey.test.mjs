import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { becomes, driveC, eventually, windowsPath } from '../rig/rig.mjs';
import { ACTION_ON_K, click, COORDINATES_FOR_THE_KEYS, Desk, enter, KEYS_FOR_THE_TARGET, openTab, status, TRAY, TRAY_ITEM } from '../rig/desk.mjs';

const SETTINGS = `{
  "全局设置": {"用户偏好速度": 2.0, "自动切换大写": true},
  "系统控制": {"shift+2": "打开热键配置窗口"},
  "核心功能": {"q": "板件/前板", "shift+ctrl+k": "板件/顶板", "备注": ["留着"]},
  "别人的": {"编号": 12345678901234567890}
}`;

async function openPage(t) {
  const desk = await Desk.start(t, { prepare: (velka) => velka.write('hotkeys.json', SETTINGS) });
  const page = await desk.open('+Shift 2 -Shift', 'hotkey');
  return { desk, page, file: () => fs.readFileSync(desk.velka.path('hotkeys.json'), 'utf8') };
}

/** Binds the first core function to Shift+G on the hotkey page, saves and closes it. */
async function bindTheFirstToShiftG(desk) {
  const page = await desk.open('+Shift 2 -Shift', 'hotkey');
  await openTab(page, '核心功能');
  await click(page.locator('.binding').first(), '按键');
  await page.keyboard.press('Shift+G');
  await becomes(() => page.getByLabel('热键').first().inputValue(), 'shift+g');
  await desk.closing(page, () => click(page, '保存'));
}

test('a key is rebound by pressing it, works at once, and the rest of the file survives', async (t) => {
  const { desk, page, file } = await openPage(t);
  assert.equal(await page.locator('main .row').count(), 26);
  await page.getByLabel('启用右键回车功能').uncheck();
  await page.getByLabel('发送消息').check();
  await openTab(page, '窗口列表');
  await enter(page.getByLabel('速度窗口标题'), '更新孔槽\n\n 导出 ');
  await openTab(page, '核心功能');
  await click(page.locator('.binding').first(), '按键');
  await page.keyboard.press('Shift+G');
  await becomes(() => page.getByLabel('热键').first().inputValue(), 'shift+g');
  await desk.closing(page, () => click(page, '保存'));

  await desk.expectInput('Q +Shift G -Shift', 'Left(40,12) Left(60,18)');
  const saved = JSON.parse(file());
  assert.deepEqual(saved.全局设置, { 用户偏好速度: 2, 自动切换大写: true, 启用右键回车功能: false, 右键回车方式: '发送消息' });
  assert.deepEqual(saved.速度窗口配置, { 速度窗口标题: ['更新孔槽', '导出'] });
  assert.deepEqual(saved.核心功能.备注, ['留着']);
  assert.match(file(), /"用户偏好速度": 2\.0,[^]*"编号": 12345678901234567890/);
});

test('a doubled or unknown hotkey is named and nothing is saved; the defaults are', async (t) => {
  const { desk, page, file } = await openPage(t);
  await openTab(page, '核心功能');
  for (const [hotkey, problem] of [['Control+Shift+K', '热键 Control+Shift+K 重复'], ['hyper+q', '无法识别热键“hyper+q”']]) {
    await enter(page.getByLabel('热键').first(), hotkey);
    await click(page, '保存');
    await status(page, problem);
  }
  assert.equal(file(), SETTINGS);

  await click(page, '恢复默认');
  await click(page, '确定');
  await status(page, '尚未保存');
  await desk.closing(page, () => click(page, '保存'));
  assert.equal(JSON.parse(file()).核心功能['middle+a'], '柜体/宽度');
  assert.ok('别人的' in JSON.parse(file()));
});

test('keys pressed while the page records a hotkey are for the page alone', async (t) => {
  const desk = await Desk.start(t, {
    coordinates: COORDINATES_FOR_THE_KEYS, interactive: true, prepare: (velka) => velka.writeJson('actions/点.json', ACTION_ON_K),
  });
  const page = await desk.open('+Shift 2 -Shift', 'hotkey');
  await openTab(page, '核心功能');
  await eventually(async () => await desk.operator.ask('foreground') === 'Velka助手 · 热键配置', 'the page in front');
  await desk.pointInto(page);
  desk.target.clear();

  const record = page.locator('.binding').first().getByRole('button', { name: '按键' });
  // Esc ends the recording, and leaves the hotkey as it was.
  const recorded = ['k', 'k', 'shift+z', 'right+c'];
  for (const [at, script] of KEYS_FOR_THE_TARGET.entries()) {
    await record.click();
    await becomes(() => record.getAttribute('aria-pressed'), 'true');
    await desk.operator.play(script);
    await becomes(() => record.getAttribute('aria-pressed'), 'false');
    await becomes(() => page.getByLabel('热键').first().inputValue(), recorded[at]);
  }
  await desk.closing(page, () => desk.operator.ask('close_window', 'Velka助手 · 热键配置'));
  await desk.onlyWitnessArrives();
});

// CONFIG_DIR is a link to the operator's own folder, turned after the start to a folder that only
// an administrator may change (Wine gives a folder the permissions of its mode). Elevated, as every
// program is under Wine, the page and the engine go on in the folder chosen at the start, and
// nothing is written into the other.
test('a CONFIG_DIR link turned after the start leaves the page and the engine in the folder chosen', async (t) => {
  const outside = fs.mkdtempSync(path.join(driveC, '测试 '));
  const [link, own, locked] = ['配置', '我的', '只读'].map((name) => path.join(outside, name));
  t.after(() => {
    fs.chmodSync(locked, 0o755);
    fs.rmSync(outside, { recursive: true, force: true });
  });
  fs.mkdirSync(own);
  fs.mkdirSync(locked);
  fs.symlinkSync(own, link);
  const desk = await Desk.start(t, {
    env: { CONFIG_DIR: windowsPath(link) },
    prepare: (velka) => {
      fs.writeFileSync(path.join(own, 'hotkeys.json'), SETTINGS);
      fs.renameSync(velka.path('coordinates.json'), path.join(own, 'coordinates.json'));
    },
  });
  await desk.desktop.prints(`配置目录: ${windowsPath(link)}`);
  fs.rmSync(link);
  fs.symlinkSync(locked, link);
  fs.chmodSync(locked, 0o555);

  await bindTheFirstToShiftG(desk);

  assert.deepEqual(fs.readdirSync(locked), []);
  assert.ok(!fs.existsSync(desk.velka.path('hotkeys.json')), 'the page saved beside the program');
  await desk.expectInput('Q +Shift G -Shift', 'Left(40,12) Left(60,18)');
  assert.equal(JSON.parse(fs.readFileSync(path.join(own, 'hotkeys.json'), 'utf8')).核心功能['shift+g'], '板件/前板');
  assert.deepEqual(fs.readdirSync(locked), []);
});

// The same link, but held open by another program of the operator's while Velka starts, sharing
// nothing, so that Velka's open of it fails otherwise than as a link refused; let go and turned to
// a folder that only an administrator may change, which holds a profile of its own. Velka takes
// the fallback with a line, as for a folder that it may not write, and the hotkey page's save and
// the removal of a profile change nothing there.
test('a CONFIG_DIR link that cannot be opened at the start is not taken, and nothing goes where it is turned later', async (t) => {
  const outside = fs.mkdtempSync(path.join(driveC, '测试 '));
  const [link, own, locked] = ['配置', '我的', '只读'].map((name) => path.join(outside, name));
  t.after(() => {
    fs.chmodSync(locked, 0o755);
    fs.chmodSync(path.join(locked, 'config_profiles'), 0o755);
    fs.rmSync(outside, { recursive: true, force: true });
  });
  fs.mkdirSync(own);
  fs.mkdirSync(path.join(locked, 'config_profiles'), { recursive: true });
  const theirs = JSON.stringify({ coordinates: { 箭头左: [1, 2] } });
  fs.writeFileSync(path.join(locked, 'config_profiles', '大屏.json'), theirs);
  fs.symlinkSync(own, link);
  const desk = await Desk.start(t, {
    env: { CONFIG_DIR: windowsPath(link) },
    prepare: async (velka, { operator }) => {
      velka.write('hotkeys.json', SETTINGS);
      velka.writeJson('config_profiles/大屏.json', JSON.parse(theirs));
      assert.equal(await operator.ask('hold_unshared', windowsPath(link)), true);
    },
  });
  await desk.desktop.prints('配置目录: ');
  await desk.operator.ask('let_go');
  fs.rmSync(link);
  fs.symlinkSync(locked, link);
  fs.chmodSync(path.join(locked, 'config_profiles'), 0o555);
  fs.chmodSync(locked, 0o555);
  const unchanged = () => {
    assert.deepEqual(fs.readdirSync(locked), ['config_profiles']);
    assert.equal(fs.readFileSync(path.join(locked, 'config_profiles', '大屏.json'), 'utf8'), theirs);
  };

  await bindTheFirstToShiftG(desk);
  unchanged();
  assert.equal(desk.velka.readJson('hotkeys.json').核心功能['shift+g'], '板件/前板');

  await desk.operator.ask('use_tray', TRAY, TRAY_ITEM.coord);
  const coord = await desk.relay.page('coord');
  await openTab(coord, '设置');
  await click(coord.locator('.profile', { hasText: '大屏' }), '删除');
  await click(coord, '确定');
  await status(coord, '已删除 大屏');
  unchanged();
  assert.ok(!fs.existsSync(desk.velka.path('config_profiles/大屏.json')));
  assert.deepEqual(fs.readdirSync(own), []);
  assert.equal(desk.desktop.count(`配置目录: ${windowsPath(desk.velka.folder)}`), 1);
  assert.ok(desk.desktop.count(`CONFIG_DIR 指向的 ${windowsPath(link)} 无法打开，不提权时能否写入无从判断`) >= 1);
});
