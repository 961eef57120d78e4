import assert from 'node:assert/strict';
import test from 'node:test';
import { click, Desk, status, TRAY, TRAY_ITEM } from '../rig/desk.mjs';
import { becomes, eventually } from '../rig/rig.mjs';

const TITLE = 'Velka助手 · 登录';
const PIXEL = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
const MESSAGE = '<img src=x onerror=alert(1)>\n板材九折';
const WITNESS = { name: '点', hotkey: 'f7', actions: [{ type: 'click', x: 10, y: 20, window_title: '主窗口' }] };

test('the pane shows text and media, and falls back to the old endpoint and the cache', async (t) => {
  const routes = {
    '/api/get_announcement': { message: MESSAGE, version: 3, updated_at: '2026-12-01T08:30:59', items: ['/a.gif', { url: 'b.mp4', title: '<b>演示</b>' }] },
    '/a.gif': PIXEL,
  };
  const desk = await Desk.start(t, { server: { routes } });
  await desk.operator.ask('use_tray', TRAY, 0);
  const page = await desk.relay.page('login');
  const message = () => page.locator('#promo-msg').textContent();

  await status(page, '更新于 2026-12-01 08:30');
  assert.equal(await message(), MESSAGE);
  await becomes(() => page.locator('#promo-img').evaluate((image) => image.naturalWidth), 1);
  await click(page, '<b>演示</b>');
  assert.equal(await page.locator('#promo-video:visible').getAttribute('src'), 'https://localhost/b.mp4');

  // While the silent endpoint is waited for, other commands are answered.
  Object.assign(routes, { '/api/get_announcement': () => {}, '/api/get_promotion': { message: '旧版消息' } });
  const first = await page.evaluate(() => Promise.race([velka.invoke('get_announcement'), velka.invoke('get_default_api_url')]));
  assert.equal(first, 'https://localhost/api');
  await click(page, '↻ 刷新');
  await becomes(message, '旧版消息');
  // A reply too long to be an announcement is refused, and the old endpoint stands in.
  Object.assign(routes, { '/api/get_announcement': { message: '长'.repeat(3 << 20) }, '/api/get_promotion': { message: '另一条旧版消息' } });
  await click(page, '↻ 刷新');
  await becomes(message, '另一条旧版消息');
  // Nor is a redirect followed away from the addresses of the whitelist.
  const lure = (_, response) => response.writeHead(307, { Location: 'http://localhost:3155/lured' }).end();
  Object.assign(routes, { '/api/get_announcement': lure, '/lured': { message: '被引走' }, '/api/get_promotion': { message: '又一条旧版消息' } });
  await click(page, '↻ 刷新');
  await becomes(message, '又一条旧版消息');

  desk.server.kill();
  await click(page, '↻ 刷新');
  await status(page, '离线内容（网络不可用）');
  desk.velka.write('announcement_cache.json', '{"message": null}');
  await click(page, '↻ 刷新');
  await status(page, '加载失败：公告获取失败（网络与缓存都不可用）');
  assert.equal(await message(), '又一条旧版消息');
});

test('the pane takes every payload that may come, and ignores what says nothing', async (t) => {
  const desk = await Desk.start(t, { server: { routes: { '/api/get_announcement': { message: '初始' } } } });
  await desk.operator.ask('use_tray', TRAY, 0);
  const page = await desk.relay.page('login');
  await status(page, '暂无公告');
  const send = (event, payload) => page.evaluate((data) => window.chrome.webview.dispatchEvent(new MessageEvent('message', { data })), { event, payload });
  await page.evaluate(() => {
    window.pauses = 0;
    const pause = HTMLMediaElement.prototype.pause;
    HTMLMediaElement.prototype.pause = function counted() { window.pauses += 1; return pause.call(this); };
  });
  const shown = () => page.evaluate(() => {
    const [video, image] = ['promo-video', 'promo-img'].map((id) => document.getElementById(id));
    return [video.hidden ? null : video.getAttribute('src'), image.hidden ? null : image.getAttribute('src')];
  });
  const pauses = () => page.evaluate(() => window.pauses);
  const message = () => page.locator('#promo-msg').textContent();

  await send('announcement-update', { message: '视频', items: null, media: [{ url: 'https://localhost/c.mp4', type: 'VIDEO' }, 7] });
  await becomes(shown, ['https://localhost/c.mp4', null]);
  assert.equal(await page.locator('#promo-video').evaluate((video) => video.loop), true);
  await status(page, '点击画面开始播放');
  await send('announcement-update', { message: '图片', items: [{ url: 'https://localhost/d.gif' }, { url: 'e.gif', kind: '', type: 'image' }] });
  await becomes(shown, [null, 'https://localhost/d.gif']);
  assert.equal(await page.locator('#promo-status').textContent(), '已更新');
  assert.deepEqual(await page.locator('.promo-thumb').allTextContents(), ['图片 1', '图片 2']);

  // Events are handled as they are dispatched, so what they did shows at once.
  const before = await pauses();
  for (const empty of [null, {}, '']) await send('announcement-update', empty);
  await send('switch-tab', '');
  assert.deepEqual([await message(), await pauses()], ['图片', before]);
  await send('announcement-update', { message: '最后' });
  assert.equal(await message(), '最后');
});

test('a pushed announcement pops up, and hides again if nobody turns to it', async (t) => {
  const desk = await Desk.start(t, { server: { routes: { '/api/get_announcement': { message: '第一条' } } } });
  await desk.server.reply('client_status_response');
  desk.server.push('announcement_update', { message: '第一条' });
  const page = await desk.relay.page('login');
  await page.getByText('第一条').waitFor();

  await desk.turnToTarget();
  desk.server.push('announcement_update', { message: '第二条' });
  await page.getByText('第二条').waitFor();
  await eventually(async () => !await desk.operator.ask('is_visible', TITLE));
  await desk.expectInput('Q', 'Left(40,12) Left(60,18)');
});

test('the first pop-up leaves the focus, the buttons and the hotkeys with the target, and hiding keeps the coordinate window\'s pause', async (t) => {
  const desk = await Desk.start(t, {
    server: { routes: { '/api/get_announcement': { message: '第一条' } } },
    prepare: (velka) => velka.writeJson('actions/点.json', WITNESS),
  });
  await desk.server.reply('client_status_response');
  await desk.turnToTarget();
  await desk.pointAt(100, 100);
  desk.target.clear();
  await desk.operator.play('+Left');
  desk.server.push('announcement_update', { message: '第一条' });
  const page = await desk.relay.page('login');
  await page.getByText('第一条').waitFor();
  await desk.pointAt(150, 120);
  await desk.operator.play('-Left');
  await eventually(() => desk.target.lines.some((line) => line.includes('"summary":"to(150,120)"')), 'the drag to end where the operator let go');
  const lefts = desk.target.lines.filter((line) => line.includes('"key":"Left"')).map((line) => JSON.parse(line));
  assert.deepEqual(lefts.map(({ down, tag }) => ({ down, tag })), [{ down: true, tag: 0 }, { down: false, tag: 0 }]);
  desk.target.clear();
  await desk.operator.play('F7');
  await eventually(() => desk.received().includes('Left(10,20)'), 'F7 to act while the pop-up is shown');
  assert.ok(await desk.operator.ask('is_visible', TITLE));

  await desk.operator.ask('use_tray', TRAY, TRAY_ITEM.coord);
  const coord = await desk.relay.page('coord');
  await eventually(async () => !await desk.operator.ask('is_visible', TITLE));
  await desk.turnToTarget();
  desk.target.clear();
  await desk.operator.play('Q');
  await desk.closing(coord, () => desk.operator.play('Esc'));
  // What the action queue ran before the witness's click ran while the hotkeys were paused.
  await desk.turnToTarget();
  await desk.operator.play('F7');
  await eventually(() => desk.received().includes('Left(10,20)'));
  assert.equal(desk.received(), 'Left(10,20)');
});

test('a pop-up whose page cannot be built lets go of nothing that the operator holds', async (t) => {
  const desk = await Desk.start(t, { server: { routes: { '/api/get_announcement': { message: '第一条' } } } });
  await desk.server.reply('client_status_response');
  await desk.turnToTarget();
  await desk.pointAt(100, 100);
  desk.target.clear();
  desk.relay.refuse();
  await desk.operator.play('+Left');
  desk.server.push('announcement_update', { message: '第一条' });
  await desk.desktop.prints('login 窗口创建失败');
  await desk.pointAt(150, 120);
  await desk.operator.play('-Left');
  await eventually(() => desk.target.lines.some((line) => line.includes('"summary":"to(150,120)"')), 'the drag to end where the operator let go');
  const lefts = desk.target.lines.filter((line) => line.includes('"key":"Left"')).map((line) => JSON.parse(line));
  assert.deepEqual(lefts.map(({ down, tag }) => ({ down, tag })), [{ down: true, tag: 0 }, { down: false, tag: 0 }]);
});

test('the announcements opened from the tray pause the hotkeys while they are in sight', async (t) => {
  const desk = await Desk.start(t, { prepare: (velka) => velka.writeJson('actions/点.json', WITNESS) });
  await desk.operator.ask('use_tray', TRAY, TRAY_ITEM.announcements);
  await desk.relay.page('login');
  await desk.turnToTarget();
  desk.target.clear();
  await desk.operator.play('F7');
  await eventually(() => desk.target.lines.some((line) => line.includes('"key":"F7"')), 'F7 in the target');
  assert.equal(desk.received().includes('Left(10,20)'), false);
});

test('a pane that cannot load says so, and no longer that it is loading', async (t) => {
  const desk = await Desk.start(t);
  await desk.operator.ask('use_tray', TRAY, 0);
  const page = await desk.relay.page('login');
  await status(page, '加载失败：公告获取失败（网络与缓存都不可用）');
  assert.equal(await page.locator('#promo-msg').textContent(), '暂无公告');
});
