// What the server can order: a shutdown over the control channel, and an update.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { Desk } from '../rig/desk.mjs';
import { driveC, eventually, standinFile, windowsPath } from '../rig/rig.mjs';

const ID_YES = 6;
const ID_NO = 7;
const WINDOWS_TEMP = 'C:\\windows\\Temp';

async function start(t, options = {}) {
  const desk = await Desk.start(t, { pages: false, server: {}, ...options });
  await desk.server.reply('client_status_response');
  return desk;
}

/** A zip archive with the stand-in updater under each of these names. */
const packageOf = (...names) => execFileSync('/usr/bin/python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.stdout.buffer, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in sys.argv[2:]:
        archive.writestr(name, open(sys.argv[1], "rb").read())`, standinFile('updater2.exe'), ...names], { maxBuffer: 1 << 26 });

function offer({ server }, bytes, command = {}) {
  server.routes['/package.zip?v=2'] = bytes;
  const checksum = createHash('sha256').update(bytes).digest('hex').toUpperCase();
  server.push('update_command', { version: '2.0', download_url: 'https://localhost/package.zip?v=2', checksum, ...command });
}

/** Where a Windows path of the prefix lies here, whatever the case of its letters. */
function linuxPath(windows) {
  return windows.slice(3).split('\\').reduce((folder, name) =>
    path.join(folder, fs.readdirSync(folder).find((entry) => entry.toLowerCase() === name.toLowerCase()) ?? name), driveC);
}

async function answer({ operator }, title, button) {
  await eventually(() => operator.ask('answer_box', title, button));
  await eventually(async () => !await operator.ask('is_visible', title));
}

test('only a signed, fresh shutdown for this machine ends the program', async (t) => {
  const { server, desktop } = await start(t);
  const { client_id: machine } = await eventually(() => server.hellos[0]);
  assert.match(machine, /^[0-9a-f]{32}$/);
  server.push('set_debug_switches', { text_debug: true });
  await server.reply('client_status_response');

  for (const [command, note] of [[{ key: 'guessed' }, '签名无效'], [{ ts: 1000 }, '帧已过期'], [{ target: 'other' }, '非本机']]) {
    server.command(command);
    await desktop.prints(`[ctrl-backup] ${note}`);
  }
  assert.equal(desktop.count('收到强制关闭'), 0);
  server.command({ reason: '欠费', target: machine });
  await desktop.prints('收到强制关闭: 欠费');
  assert.equal(await desktop.exited, 0);
});

/** What the folders of the program's update attempts hold, one list for each folder. */
function attempts() {
  const temp = linuxPath(WINDOWS_TEMP);
  return fs.readdirSync(temp).filter((name) => /^velka-update-[0-9a-f]{16}$/.test(name))
    .map((name) => fs.readdirSync(path.join(temp, name)).sort());
}

test('a bad package never reaches the updater, and a good one does', async (t) => {
  const desk = await start(t);
  const { velka, desktop } = desk;
  const good = packageOf('updater2.exe', '资料/说明.txt');
  // Only what the program made itself is removed: not what others keep beside it.
  const temp = linuxPath(WINDOWS_TEMP);
  const others = ['velka-update-notes', 'velka-update-0123456789abcdef0', 'other-0123456789abcdef'];
  for (const name of others) fs.mkdirSync(path.join(temp, name, '资料'), { recursive: true });

  offer(desk, good);
  offer(desk, good, { version: '3.0' });
  await desktop.prints('已有更新在进行，忽略版本 3.0');
  await answer(desk, '发现新版本', ID_NO);
  const extracted = 'update_2.0_extracted';
  // Wine keeps no owner of a folder, so none can be shown to be the program's own: each stays, and
  // says so at every later attempt.
  const made = [];
  for (const [bytes, command, failure, left] of [
    [good, { checksum: '0'.repeat(64) }, '下载失败: 校验失败', ['update_2.0.zip']],
    [good, { version: '..\\x' }, '下载失败: 版本号无效', undefined],
    [good, { download_url: 'https://localhost/gone' }, '下载失败: HTTP 404 Not Found', ['update_2.0.zip']],
    [packageOf('other.exe'), {}, '缺少 updater2.exe 更新组件', ['update_2.0.zip', extracted]],
    [packageOf('left over.dll', 'updater2.exe', '../escaped.exe'), {}, '解压失败: ', ['update_2.0.zip', extracted]],
  ]) {
    const refusals = desktop.count('不能确认是本程序此前所建');
    offer(desk, bytes, command);
    await answer(desk, '发现新版本', ID_YES);
    await desktop.prints(`[更新失败] ${failure}`);
    // The last attempt's package stays after its failure.
    assert.equal(desktop.count('不能确认是本程序此前所建') - refusals, made.length, failure);
    if (left) made.push(left);
    assert.deepEqual(attempts().map(String).sort(), made.map(String).sort(), failure);
  }
  assert.ok(!fs.existsSync(velka.path('updater2.exe')));

  // Another program of the operator's tries to swap the checked package and add to what it holds.
  fs.writeFileSync(velka.path('evil.zip'), packageOf('updater2.exe', 'evil.txt'));
  await desk.operator.ask('spoil_update', '2.0', windowsPath(velka.path('evil.zip')));
  offer(desk, good, { force: true });
  assert.equal(await desktop.exited, 0);
  const [, pid, , source, , destination] = await eventually(() => velka.readJson('updater2.json'));
  assert.match(pid, /^\d+$/);
  assert.equal(destination, windowsPath(velka.folder));
  const unpacked = linuxPath(source);
  assert.deepEqual(fs.readdirSync(unpacked, { recursive: true }).sort(), ['updater2.exe', '资料', '资料/说明.txt']);
  assert.deepEqual(fs.readdirSync(`${unpacked}/..`).filter((name) => /update|escaped/.test(name)), ['update_2.0_extracted']);
  assert.equal(attempts().length, made.length + 1);
  for (const name of others) assert.ok(fs.existsSync(path.join(temp, name, '资料')), name);
});

test('a forced update that cannot be downloaded ends the program with 1', async (t) => {
  const desk = await start(t);
  offer(desk, Buffer.from('zip'), { force: true, checksum: '' });
  await eventually(() => desk.operator.ask('close_window', '强制更新失败'));
  assert.equal(await desk.desktop.exited, 1);
});

test('an operator who said no to elevation still gets the update', async (t) => {
  const desk = await start(t, { unelevated: true });
  await desk.desktop.prints('提权失败');
  // An earlier attempt's folder that this program may not remove: it stays, and says so.
  const kept = path.join(linuxPath(WINDOWS_TEMP), 'velka-update-00000000000000aa');
  fs.mkdirSync(kept);
  fs.writeFileSync(path.join(kept, 'update_1.0.zip'), 'zip', { mode: 0o444 });

  offer(desk, packageOf('updater2.exe'), { force: true });
  assert.equal(await desk.desktop.exited, 0);
  const [, , , source] = await eventually(() => desk.velka.readJson('updater2.json'));
  assert.match(source, /\\velka-update-[0-9a-f]{16}\\update_2\.0_extracted$/i);
  assert.ok(fs.existsSync(desk.velka.path('velka-desktop.exe')));
  assert.ok(fs.existsSync(path.join(kept, 'update_1.0.zip')));
  assert.equal(desk.desktop.lines.filter((line) => line.includes('删除旧的更新目录失败') && line.includes('velka-update-00000000000000aa')).length, 1);
});
