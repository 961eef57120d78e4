// The link's life: signing in, what is pushed, losing the server, and servers not to be trusted.

import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import test from 'node:test';
import { Desk, TRAY, TRAY_ITEM } from '../rig/desk.mjs';
import { becomes, eventually } from '../rig/rig.mjs';
import { TOKEN } from '../standins/server/server.mjs';

const start = (t, server, prepare) => Desk.start(t, { pages: false, server, prepare });
const sawToken = (server) => JSON.stringify([server.frames, server.hellos, server.requests]).includes(TOKEN);

async function turnDebugOn(desk) {
  await desk.turnToTarget();
  await desk.operator.play('+Shift F4 -Shift');
}

test('it signs in, reports its status, shows what it missed, and comes back after a crash', async (t) => {
  const desk = await start(t, { routes: { '/api/get_pending_notices': { notices: [7, { message: '昨天的通知' }] } } });
  const { server, desktop } = desk;
  assert.deepEqual(await server.reply('client_status_response'), { log_mode: 'disabled', debug: false, text_debug: false });
  assert.deepEqual(server.frames[0], { type: 'auth', token: TOKEN, version: '2026.12.02' });
  await desk.showsToast('离线消息', '昨天的通知');
  assert.equal(server.requests[0].headers.authorization, TOKEN);

  server.push('set_debug_switches', { text_debug: true });
  assert.equal((await server.reply('client_status_response')).text_debug, true);
  server.kill();
  await desktop.prints('[WS] 断开: connect: ');
  await server.listen();
  await desktop.prints('[WS] 重连成功 | SID=s2');

  server.push('force_shutdown', { sid: 's1' });
  await desktop.prints('非本机 (target=s1 mine=s2)');
  server.push('force_shutdown', { sid: 's2' });
  assert.equal(await desktop.exited, 0);
  assert.equal(desktop.count(TOKEN), 0);
});

test('pushed notices are shown, and pushed configuration takes effect', async (t) => {
  const desk = await start(t, {}, (velka) => velka.writeJson('log_config.json', { ctrl_ws_url: 'ws://127.0.0.1:3155/x' }));
  const { server, velka } = desk;
  await server.reply('client_status_response');

  server.client.send(Buffer.from('binary'));
  server.client.send('no JSON');
  for (const [event, data, title, body] of [
    ['new_feedback', { username: '李', content: '板'.repeat(1_000_000) }, '新反馈通知', `用户 李: ${'板'.repeat(50)}...`],
    ['system_notice', { message: '今晚维护' }, '系统通知', '今晚维护'],
    ['server_notice', { type: 'update', message: '新版' }, '版本更新', '新版'],
    ['promotion_update', { message: '甲' }, '促销信息', '甲'],
    ['promotion_message', { message: '乙' }, '促销信息', '乙'],
    ['force_disconnect', { reason: 7 }, '连接断开', '被管理员断开'],
  ]) {
    server.push(event, data);
    await desk.showsToast(title, body);
  }

  server.push('apply_config', { request_id: 'r1', category: '核心功能', config: { g: '板件/前板' } });
  assert.deepEqual(await server.reply('config_apply_result'), { request_id: 'r1', success: true, message: '已应用分类「核心功能」(1 项)' });
  await desk.expectInput('Q G', 'Left(40,12) Left(60,18)');
  server.push('fetch_config', { category: '核心功能' });
  assert.deepEqual((await server.reply('client_config_response')).config, { g: '板件/前板' });

  velka.write('hotkeys.json', '{"damaged');
  server.push('apply_config', { config: { 自动切换大写: false } });
  assert.equal((await server.reply('config_apply_result')).success, false);
  assert.equal(fs.readFileSync(velka.path('hotkeys.json'), 'utf8'), '{"damaged');

  server.push('log_config_update', { server_addr: ' 127.0.0.1:3154 ' });
  assert.equal((await server.reply('client_status_response')).log_mode, 'local');
  assert.deepEqual(velka.readJson('log_config.json'), { enabled: true, server_addr: '127.0.0.1:3154', ctrl_ws_url: 'ws://127.0.0.1:3155/x' });

  const lastSpeed = () => fs.readFileSync(velka.path('bin/bridge64.log'), 'utf8').match(/SETSPEED .*/g)?.at(-1);
  await desk.target.ask('open', '更新孔槽');
  await becomes(lastSpeed, 'SETSPEED 20');
  server.push('speed_toggle', { enable: false });
  await becomes(lastSpeed, 'SETSPEED 1');

  server.push('shutdown_command', { reason: '到期' });
  await desk.showsToast('强制关闭', '到期');
  assert.equal(await desk.desktop.exited, 0);
});

for (const [refusal, toast] of [['banned', 'WebSocket 认证失败: auth failed: banned'], ['a version mismatch', '令牌版本不匹配']]) {
  test(`the refusal "${refusal}" ends the program`, async (t) => {
    const desk = await start(t, { refusal });
    await desk.showsToast('连接错误', toast);
    assert.equal(await desk.desktop.exited, 0);
    assert.equal(desk.server.frames.length, 1);
  });
}

test('a server with a bad certificate never sees the token', async (t) => {
  const desk = await start(t, { trusted: false });
  await turnDebugOn(desk);
  await desk.desktop.prints('[WS] 断开: connect: ');
  assert.ok(!sawToken(desk.server));
});

test('the token follows a redirect only to an address of the whitelist', async (t) => {
  const lure = (_, response) => response.writeHead(307, { Location: 'http://localhost:3155/lured' }).end();
  const desk = await start(t, { redirect: 'ws://localhost:3155/', routes: { '/api/get_pending_notices': lure } });
  await turnDebugOn(desk);
  await desk.desktop.prints('拒绝重定向到 ws://localhost:3155/');
  assert.ok(!sawToken(desk.server));

  desk.server.redirect = '/moved';
  await eventually(() => desk.server.requests.length);
  desk.server.push('force_shutdown', { all_clients: true });
  await desk.desktop.exited;
  assert.deepEqual(desk.server.requests.map(({ url }) => url), ['/api/get_pending_notices']);
});

test('with a server that accepts and stays silent, hotkeys work and the program quits', async (t) => {
  const sockets = [];
  for (const port of [443, 3155]) {
    const silent = net.createServer((socket) => sockets.push(socket.on('error', () => {}).resume()));
    await once(silent.listen(port, '127.0.0.1'), 'listening');
    t.after(() => silent.close());
  }
  const desk = await start(t, null, (_, { operator }) => operator.ask('sign_in', '张工', TOKEN));
  await becomes(() => sockets.length, 2);
  await desk.expectInput('Q', 'Left(40,12) Left(60,18)');
  await desk.operator.ask('use_tray', TRAY, TRAY_ITEM.quit);
  await becomes(() => desk.desktop.child.exitCode, 0);
});

test('a line longer than the log server takes is cut, and the lines after it all arrive', async (t) => {
  const desk = await start(t, {}, async (velka, { operator }) => {
    velka.writeJson('log_config.json', { enabled: true, server_addr: '127.0.0.1:3154' });
    // The log server of an earlier test outlives it, and would keep this one's from starting.
    await operator.ask('kill', 'velka-log-server.exe');
  });
  const { server, desktop, velka } = desk;
  await server.reply('client_status_response');
  server.push('set_debug_switches', { text_debug: true });
  await server.reply('client_status_response');
  const log = () => (fs.existsSync(velka.path('log-server.log')) ? fs.readFileSync(velka.path('log-server.log'), 'utf8') : '');
  // The log server starts beside the program, so the first attempt to reach it may come too early.
  await eventually(() => log().includes('客户端连接'));
  server.push('system_notice', { message: '长'.repeat(500_000) });
  server.push('system_notice', { message: '之后' });
  for (let i = 0; i < 5; i += 1) server.push('system_notice', { message: `再之后 ${i}` });
  await desktop.prints('再之后 4');
  await eventually(() => log().includes('再之后 4'));
  const printed = desktop.lines.filter((line) => line.startsWith('['));
  const after = printed.slice(printed.findIndex((line) => line.includes('长长长')) + 1);
  const last = after.findIndex((line) => line.includes('再之后 4'));
  const received = log();
  assert.deepEqual(after.slice(0, last + 1).filter((line) => !received.includes(line)), []);
  assert.match(received, /长…（已截断，原长 \d+ 字节）\n/);
});
