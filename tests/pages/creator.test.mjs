import assert from 'node:assert/strict';
import test from 'node:test';
import { becomes, eventually } from '../rig/rig.mjs';
import { ACTION_ON_K, click, COORDINATES_FOR_THE_KEYS, Desk, enter, KEYS_FOR_THE_TARGET, openTab, status, TRAY, TRAY_ITEM } from '../rig/desk.mjs';
import { TOKEN } from '../standins/server/server.mjs';

const TITLE = '动作序列创建器';
const steps = (page) => page.getByRole('option').locator('.grow').allTextContents();

test('an action with a click and an input is recorded, saved and replayed by its hotkey', async (t) => {
  const desk = await Desk.start(t, { server: { routes: { '/api/action_saved': {} } } });
  const page = await desk.open('F3', 'action_creator');
  const record = async (prompt, x, y, count) => {
    await status(page, prompt);
    await desk.pointAt(x, y);
    await desk.operator.play('Left');
    await becomes(async () => (await steps(page)).length, count);
  };

  await click(page, '保存');
  await status(page, '动作名称为空');
  await enter(page.getByLabel('动作名称'), '封边');
  await click(page, '点击');
  await record('请在Velka窗口点击目标位置', 30, 500, 1);
  // The operator's own click is swallowed, and the step runs in its place.
  await becomes(() => desk.target.received().includes('Left(30,500)'), true);
  assert.equal(desk.target.lines.filter((line) => /"key":"Left".*"tag":0,/.test(line)).length, 0);

  await click(page, '输入');
  await page.getByPlaceholder('要输入的内容').fill('左侧板');
  await click(page, '确定');
  await record('请点击要输入的目标位置', 820, 53, 3);
  await becomes(() => desk.target.ask('text', 'width'), '左侧板');

  await enter(page.getByLabel('热键'), 'ctrl+nothing');
  await click(page, '保存');
  await status(page, '无法解析热键');
  await enter(page.getByLabel('热键'), 'ctrl+g');
  await click(page, '保存');
  await status(page, '已保存 "封边" (热键 ctrl+g)');
  await desk.showsToast('保存成功', "动作 '封边' 已保存并同步");
  const { action_id: id, username, synced } = desk.velka.readJson('actions/封边.json');
  const { headers, body } = desk.server.requests.at(-1);
  assert.deepEqual([username, synced, headers.authorization], ['张工', true, TOKEN]);
  assert.deepEqual(JSON.parse(body), { action_id: id, action_name: '封边' });

  await desk.target.ask('set_text', 'width', '旧');
  await click(page, '立即执行');
  await status(page, '立即执行完成（3 步）');
  assert.equal(await desk.target.ask('text', 'width'), '左侧板');

  await desk.operator.ask('close_window', TITLE);
  await desk.desktop.prints('action_creator 窗口销毁');
  await desk.target.ask('set_text', 'width', '旧');
  await desk.expectInput('+Ctrl G -Ctrl', 'Left(30,500) Left(820,53) Ctrl+A Delete Ctrl+V');
  await becomes(() => desk.target.ask('text', 'width'), '左侧板');
  await becomes(() => desk.operator.ask('held_keys'), '');
});

test('a saved action is inspected, loaded, rearranged and deleted', async (t) => {
  const actions = [{ type: 'delay', seconds: 1, description: '<i>甲</i>' }, { type: 'jiantouzuo', description: '乙' }];
  const desk = await Desk.start(t, {
    server: {},
    prepare: (velka) => velka.writeJson('actions/旧.json', { name: '旧', action_id: 'id7', hotkey: 'f7', actions }),
  });
  const page = await desk.open('F3', 'action_creator');

  await openTab(page, '已保存的动作');
  await click(page, '信息');
  await page.getByRole('dialog').getByText('热键：f7').waitFor();
  await click(page, '关闭');
  await click(page, '加载');
  await becomes(() => steps(page), ['<i>甲</i>', '乙']);

  await page.getByRole('option').last().click();
  await click(page, '上移');
  await click(page, '插入');
  await click(page, '延时');
  await click(page, '确定');
  await becomes(() => steps(page), ['乙', '等待延迟: 0.5秒', '<i>甲</i>']);
  await page.getByRole('listbox').press('Delete');
  await click(page, '撤销');
  await becomes(() => steps(page), ['等待延迟: 0.5秒']);

  await click(page, '拖拽');
  await status(page, '请点击拖拽的起始位置');
  await desk.operator.play('Esc');
  await status(page, '已取消捕获');
  await enter(page.getByLabel('动作名称'), 'a/b');
  await click(page, '保存');
  await page.locator('#status.error').waitFor();

  await openTab(page, '已保存的动作');
  await click(page, '删除');
  await click(page, '确定');
  await page.getByText('还没有保存过动作').waitFor();
  assert.equal(desk.velka.readJson('actions/旧.json'), null);
  // The notices fetched after each sign-in may come later than the deletion's report.
  const deleted = () => desk.server.requests.filter(({ url }) => url === '/api/action_deleted').map(({ body }) => body);
  await becomes(deleted, ['{"action_id":"id7"}']);
});

/** Has the server answer no save, or nothing at `route`. Gives each request it holds, and whether the program gave up on it. */
function holdSaves(desk, route = '/api/action_saved') {
  const held = [];
  desk.server.routes[route] = (request, response) => {
    const waiting = { abandoned: false };
    held.push(waiting);
    response.on('close', () => { waiting.abandoned = true; });
  };
  return held;
}

test('the pages go on answering while the server keeps a save waiting', async (t) => {
  const desk = await Desk.start(t, { server: {} });
  const held = holdSaves(desk);
  const page = await desk.open('F3', 'action_creator');
  const answeredWhileHeld = async (count, command) => {
    await becomes(() => held.length, count);
    await page.evaluate((name) => velka.invoke(name), command);
    return !held[count - 1].abandoned;
  };

  await enter(page.getByLabel('动作名称'), '静');
  await click(page, '全选');
  await click(page, '保存');
  await status(page, '已保存 "静"');
  assert.equal(await answeredWhileHeld(1, 'creator_get_state'), true);
  await desk.showsToast('已本地保存', "动作 '静' 已保存（同步失败：");

  const saving = page.evaluate(() => velka.invoke('save_action_with_hotkey', {
    name: '静二', actions: [{ type: 'key', key: 'ctrl+a', description: '全选' }], hotkey: 'ctrl+h',
  }));
  assert.equal(await answeredWhileHeld(2, 'get_hotkeys'), true);
  assert.equal(await saving, null);
  assert.equal(desk.velka.readJson('hotkeys.json').核心功能['ctrl+h'], 'action:静二');
  assert.equal(desk.velka.readJson('actions/静.json').hotkey, undefined);
});

test('an action deleted and saved again while the server keeps a notice waiting stays saved', async (t) => {
  const desk = await Desk.start(t, { server: {} });
  const held = holdSaves(desk);
  const page = await desk.open('F3', 'action_creator');
  await enter(page.getByLabel('动作名称'), '静');
  await click(page, '全选');
  await click(page, '保存');
  await becomes(() => held.length, 1);

  // As the library's 删除 and then the editor's 保存 send them.
  await page.evaluate(() => {
    velka.invoke('delete_action_with_hotkey', { name: '静' });
    return velka.invoke('creator_save');
  });
  await becomes(() => held.length, 2);
  await eventually(() => held[1].abandoned, 'the worker to give up on the second save');
  assert.equal(desk.velka.readJson('actions/静.json')?.name, '静');
  assert.equal(desk.server.requests.filter(({ url }) => url === '/api/action_deleted').length, 1);

  // And the other way round, while the worker waits for the server once more.
  await page.evaluate(() => {
    velka.invoke('creator_save');
    velka.invoke('save_action_with_hotkey', { name: '动', actions: [], hotkey: null });
    return velka.invoke('delete_action_with_hotkey', { name: '动' });
  });
  await becomes(() => held.length, 4);
  assert.equal(desk.velka.readJson('actions/动.json'), null);
});

test('hotkey capture reports a key, a button and Esc to the pages, and then lets keys through', async (t) => {
  const desk = await Desk.start(t);
  const page = await desk.open('F3', 'action_creator');
  await page.evaluate(() => {
    window.heard = [];
    for (const name of ['hotkey-captured', 'hotkey-mouse-captured', 'hotkey-capture-cancelled']) {
      velka.listen(name, ({ payload }) => window.heard.push([name, payload]));
    }
    return velka.invoke('start_hotkey_capture');
  });
  await desk.turnToTarget();
  await desk.operator.play('+Ctrl G -Ctrl');
  await desk.pointAt(30, 500);
  await desk.operator.play('Middle Esc');
  await becomes(() => page.evaluate(() => window.heard), [
    ['hotkey-captured', 'ctrl+g'], ['hotkey-mouse-captured', { button: 'middle' }], ['hotkey-capture-cancelled', null],
  ]);
  await desk.desktop.prints('[hotkey_capture] 退出捕获模式');
  await desk.expectInput('Q', 'Left(40,12) Left(60,18)');
});

test('the creator and the hotkey window open where they were left', async (t) => {
  const place = { x: 100, y: 80, width: 900, height: 700 };
  const desk = await Desk.start(t, {
    prepare: (velka) => velka.writeJson('coordinates.json', {
      coordinates: { 菜单_板件: [40, 12] }, window_positions: { action_creator: place, hotkey_config: place },
    }),
  });
  const where = (page) => page.evaluate(async () => ({ ...await velka.window.outerPosition(), ...await velka.window.innerSize() }));
  assert.deepEqual(await where(await desk.open('F3', 'action_creator')), place);
  assert.deepEqual(await where(await desk.open('+Shift 2 -Shift', 'hotkey')), { ...place, width: 950, height: 650 });
});

test('a save that the server refuses, misreads or never hears of stays unsynced', async (t) => {
  const routes = {};
  const desk = await Desk.start(t, { server: { routes } });
  await desk.server.reply('client_status_response');
  desk.server.push('set_debug_switches', { text_debug: true });
  await desk.server.reply('client_status_response');
  const page = await desk.open('F3', 'action_creator');
  const answer = (code, body) => (_, response) => response.writeHead(code).end(body);

  for (const [route, failure] of [
    [answer(404, '{}'), '服务器拒绝: HTTP 404 Not Found'],
    [answer(201, 'no JSON'), '响应格式错误: '],
    [(request) => request.socket.destroy(), '网络错误: '],
    [answer(201, '{"message": 7}'), null],
  ]) {
    routes['/api/action_saved'] = route;
    const saves = desk.server.requests.length;
    await page.evaluate(() => velka.invoke('save_action_with_hotkey', { name: '封边', actions: [], hotkey: null }));
    await becomes(() => desk.server.requests.length, saves + 1);
    if (failure) {
      await desk.desktop.prints(`[save_with_hotkey] 同步失败（本地已保存）: ${failure}`);
      assert.equal(desk.velka.readJson('actions/封边.json').synced, false, failure);
    } else {
      await becomes(() => desk.velka.readJson('actions/封边.json').synced, true);
    }
  }
  const { headers } = desk.server.requests.at(-1);
  assert.deepEqual([headers.authorization, headers['x-client-version'], headers['x-client-type']], [TOKEN, '2026.12.02', 'rust']);
});

test('a command in the background ends while a dialog holds the windows, and is answered after it', async (t) => {
  const desk = await Desk.start(t, { server: {} });
  const held = holdSaves(desk, '/api/get_announcement');
  const page = await desk.open('+Shift 2 -Shift', 'hotkey');
  await page.evaluate(() => {
    window.fetching = 'waiting';
    velka.invoke('get_announcement').catch(() => { window.fetching = 'answered'; });
  });
  await becomes(() => held.length, 1);
  await click(page, '导出');
  const dialog = async () => (await desk.operator.ask('titles', '#32770'))[0];
  const title = await eventually(dialog, 'the file dialog');
  await eventually(() => held[0].abandoned, 'the worker to give up on the server');
  await becomes(() => desk.server.requests.at(-1).url, '/api/get_promotion');
  assert.equal(await page.evaluate(() => window.fetching), 'waiting');
  await desk.operator.ask('answer_box', title, 2);
  await becomes(() => page.evaluate(() => window.fetching), 'answered');
});

// Velka's own windows keep the target's focus, so that F1 and Esc reach the coordinate window; the
// keys pressed there are for Velka all the same.
for (const [tracking, interval, switched] of [['polled', 0.2], ['followed by window events', 0.05, '切换到事件模式']]) {
  test(`keys typed into the creator's name stay there, and the target gets nothing, with the focus ${tracking}`, async (t) => {
    const desk = await Desk.start(t, {
      coordinates: COORDINATES_FOR_THE_KEYS, interactive: true, prepare: (velka) => velka.writeJson('actions/点.json', ACTION_ON_K),
    });
    if (switched) {
      const settings = desk.velka.readJson('hotkeys.json');
      settings.全局设置.热键监控线程间隔 = interval;
      desk.velka.writeJson('hotkeys.json', settings);
      await desk.operator.ask('use_tray', TRAY, TRAY_ITEM.hotkey);
      const hotkey = await desk.relay.page('hotkey');
      await desk.closing(hotkey, () => desk.operator.ask('close_window', 'Velka助手 · 热键配置'));
      await desk.desktop.prints(switched);
    }
    await desk.debugMode();
    const page = await desk.open('F3', 'action_creator');
    const name = page.getByLabel('动作名称');
    await name.focus();
    await eventually(async () => await desk.operator.ask('foreground') === TITLE, 'the creator in front');
    await desk.pointInto(page);
    desk.target.clear();
    await desk.operator.play('Q W E R O');
    await becomes(async () => (await name.inputValue()).toLowerCase(), 'qwero');

    for (const script of KEYS_FOR_THE_TARGET) {
      await desk.operator.play(script);
      // Had the align box opened, it would have taken the letters after Z, and run them by now.
      const leftAlone = async () => desk.desktop.count('忽略 shift+z') && (await name.inputValue()).toLowerCase() === 'qwerokzhao';
      if (script.includes('Shift Z')) {
        await eventually(async () => await leftAlone() || desk.desktop.count('⏰ 超时自动执行'),
          'Shift+Z to be left alone and the letters after it to reach the name, or else the align box to run out of time');
      }
    }
    await desk.onlyWitnessArrives();
  });
}

// The same for mouse chords: over the creator they are for Velka, over the target they run the saved
// action of their name. The creator is left open beside the target, whose points lie outside it.
const CHORDS = [['左+右', '+Left 150ms +Right 150ms -Right -Left', 150], ['右+左', '+Right 150ms +Left 150ms -Left -Right', 170]];
const CHORD_LEFT_ALONE = '[鼠标] 前台是助手自己的窗口，忽略';
/** Velka with an action on K and on each chord, the creator in front, and the pointer in it. */
async function inTheCreator(t, interval) {
  const desk = await Desk.start(t, {
    coordinates: COORDINATES_FOR_THE_KEYS,
    interactive: true,
    prepare: (velka) => {
      velka.writeJson('actions/点.json', ACTION_ON_K);
      for (const [name, , x] of CHORDS) velka.writeJson(`actions/${name}.json`, { name, actions: [{ type: 'click', x, y: 300, window_title: '主窗口' }] });
    },
  });
  if (interval) await desk.restartWith({ 鼠标状态监听间隔: interval });
  await desk.debugMode();
  const page = await desk.open('F3', 'action_creator');
  await eventually(async () => await desk.operator.ask('foreground') === TITLE, 'the creator in front');
  await desk.pointInto(page);
  desk.target.clear();
  return desk;
}

for (const [buttons, interval] of [['polled'], ['taken from the hooks', 0.01]]) {
  test(`mouse chords over the creator give the target nothing, and over the target run their actions, with the buttons ${buttons}`, async (t) => {
    const desk = await inTheCreator(t, interval);
    for (const [name, script, x] of CHORDS) {
      const leftAlone = desk.desktop.count(CHORD_LEFT_ALONE);
      await desk.operator.play(script);
      await eventually(() => desk.desktop.count(CHORD_LEFT_ALONE) > leftAlone || desk.received().includes(`Left(${x},300)`),
        `${name} to be left alone, or else its action to click in the target`);
    }
    await desk.onlyWitnessArrives();

    for (const [, script, x] of CHORDS) {
      await desk.pointAt(100, 300);
      await desk.expectInput(script, `Left(${x},300)`);
    }
  });

  // A press is meant for the window under the pointer, which it brings to the front: an Alt+click on
  // the target acts at once, though the creator was still in front as the button went down.
  test(`an Alt+click on the target with the creator in front acts once, and over the creator gives the target nothing, with the buttons ${buttons}`, async (t) => {
    const desk = await inTheCreator(t, interval);
    await desk.turnToTarget();
    await desk.operator.play('+Shift F4 -Shift');
    await desk.showsToast('🔧 文本调试', '已开启');
    const page = await desk.open('F3', 'action_creator');
    await eventually(async () => await desk.operator.ask('foreground') === TITLE, 'the creator in front');
    await desk.pointInto(page);
    desk.target.clear();
    const done = () => desk.desktop.count('[action_queue] ✓ ALT+左');
    const leftAlone = desk.desktop.count(CHORD_LEFT_ALONE);
    await desk.operator.play('+Alt 150ms +Left 150ms -Left -Alt');
    await eventually(() => desk.desktop.count(CHORD_LEFT_ALONE) > leftAlone, 'the Alt+click over the creator to be left alone');
    assert.equal(done(), 0);

    await eventually(async () => await desk.operator.ask('foreground') === TITLE, 'the creator in front');
    await desk.pointAt(100, 300);
    await desk.operator.play('+Alt 150ms +Left 150ms -Left -Alt');
    await eventually(() => done() === 1, 'the Alt+click on the target to act');
    await desk.onlyWitnessArrives();
    assert.equal(done(), 1);
  });

  // What is pressed belongs to the window that was in front as it was pressed, however late Velka
  // comes to take it: here the target comes to the front while the engine is held.
  test(`keys and chords pressed in the creator give the target nothing when Velka takes them after the target came to the front, with the buttons ${buttons}`, async (t) => {
    const desk = await inTheCreator(t, interval);
    assert.equal(await desk.operator.ask('hold_thread', 'velka-desktop.exe', 'velka-engine'), true);
    try {
      await desk.operator.play(`K +Right 150ms C -Right ${CHORDS[0][1]}`);
      await desk.target.ask('front', '');
      await eventually(async () => await desk.operator.ask('foreground') !== TITLE, 'the target in front');
    } finally {
      await desk.operator.ask('release_threads');
    }
    await desk.onlyWitnessArrives();
  });
}
